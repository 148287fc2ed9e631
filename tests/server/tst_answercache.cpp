// Whole-comune answers are reused only within the archive's generation they were built in, and
// the cache never holds more than its budget.
#include "storage/AnswerCache.h"
#include "storage/SqliteDatabase.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tafserver;

namespace {

struct Step
{
    std::string key;
    long long generation;
    std::size_t size;
};

// "key@generation:size"
Step step(const QString &text)
{
    const QStringList keyRest = text.split(QLatin1Char('@'));
    const QStringList generationSize = keyRest.value(1).split(QLatin1Char(':'));
    return {keyRest.value(0).toStdString(), generationSize.value(0).toLongLong(),
            static_cast<std::size_t>(generationSize.value(1).toULongLong())};
}

// The answer stored for a key: its letter repeated, so a stale answer shows by its size.
std::string answerOf(const Step &s)
{
    return std::string(s.size, s.key.front());
}

} // namespace

class TestAnswerCache : public QObject
{
    Q_OBJECT
private slots:
    void reuse_data()
    {
        QTest::addColumn<int>("budget");
        QTest::addColumn<QStringList>("inserts"); // key@generation:size
        QTest::addColumn<QStringList>("found");   // key@generation:size of the answer, or :0
        QTest::newRow("same generation")
            << 100 << QStringList{"a@1:5", "b@1:7"} << QStringList{"a@1:5", "b@1:7", "c@1:0"};
        QTest::newRow("asked in a newer generation")
            << 100 << QStringList{"a@1:5"} << QStringList{"a@2:0"};
        QTest::newRow("newer generation drops the older answers")
            << 100 << QStringList{"a@1:5", "b@2:5"} << QStringList{"a@2:0", "a@1:0", "b@2:5"};
        QTest::newRow("answer of a superseded generation is not kept")
            << 100 << QStringList{"a@2:5", "b@1:5"} << QStringList{"a@2:5", "b@1:0", "b@2:0"};
        QTest::newRow("latest answer of a key")
            << 100 << QStringList{"a@1:5", "a@1:8"} << QStringList{"a@1:8"};
        QTest::newRow("full: starts over")
            << 10 << QStringList{"a@1:6", "b@1:6"} << QStringList{"a@1:0", "b@1:6"};
        QTest::newRow("exactly full")
            << 10 << QStringList{"a@1:4", "b@1:6"} << QStringList{"a@1:4", "b@1:6"};
        QTest::newRow("a replaced answer frees its bytes")
            << 20 << QStringList{"a@1:6", "a@1:8", "b@1:12"} << QStringList{"a@1:8", "b@1:12"};
        QTest::newRow("answer larger than the budget")
            << 10 << QStringList{"a@1:4", "b@1:11"} << QStringList{"a@1:0", "b@1:0"};
    }
    void reuse()
    {
        QFETCH(int, budget);
        QFETCH(QStringList, inserts);
        QFETCH(QStringList, found);
        AnswerCache cache(static_cast<std::size_t>(budget));
        for (const QString &text : inserts) {
            const Step s = step(text);
            cache.insert(s.key, s.generation, answerOf(s));
        }
        for (const QString &text : found) {
            const Step s = step(text);
            const CachedAnswer answer = cache.find(s.key, s.generation);
            QVERIFY2(bool(answer.plain) == (s.size > 0), qPrintable(text));
            if (answer.plain)
                QCOMPARE(*answer.plain, answerOf(s));
        }
    }

    // The gzip form is made once, beside the plain answer, and only kept when it is smaller.
    void gzipFormKeptBesideThePlainAnswer()
    {
        AnswerCache cache(1024 * 1024);
        const std::string packet = std::string(100'000, 'x');
        cache.insert("big", 1, packet);
        cache.insert("tiny", 1, "ab");
        const CachedAnswer big = cache.find("big", 1);
        QVERIFY(big.gzip && !big.gzip->empty() && big.gzip->size() < packet.size());
        QCOMPARE(cache.find("big", 1).gzip.get(), big.gzip.get()); // not made again
        QVERIFY(cache.find("tiny", 1).gzip->empty());
    }

    // Another process (import-taf, the keeper's decisions) writes through its own connection:
    // the serving one must see the new generation at once.
    void generationSeenByOtherConnections()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = dir.filePath(QStringLiteral("archive.db")).toStdString();
        SqliteDatabase serving(path);
        serving.createSchema();
        SqliteDatabase writer(path);
        QCOMPARE(dataGeneration(serving), 0LL);

        {
            Transaction transaction(writer);
            bumpDataGeneration(writer);
            transaction.commit();
        }
        QCOMPARE(dataGeneration(serving), 1LL);

        {
            Transaction transaction(writer);
            bumpDataGeneration(writer);
            // rolled back: the archive did not change
        }
        QCOMPARE(dataGeneration(serving), 1LL);

        {
            Transaction transaction(writer);
            bumpDataGeneration(writer);
            transaction.commit();
        }
        QCOMPARE(dataGeneration(serving), 2LL);
    }
};

QTEST_GUILESS_MAIN(TestAnswerCache)
#include "tst_answercache.moc"
