// Whole-comune answers are reused only within the archive's generation they were built in, and
// the cache never holds more than its budget.
#include "common/Gzip.h"
#include "storage/AnswerCache.h"
#include "storage/HeardGeneration.h"
#include "storage/SqliteDatabase.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <libdeflate.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace tafserver;

namespace {

// One instruction of a row: a key, the generation it is inserted or asked in, and the answer's
// length in bytes. In the found list a length of 0 means the lookup must miss.
struct Step
{
    std::string key;
    long long generation;
    std::size_t size;
};

// "key@generation:size"
Step step(const QString &text)
{
    // "a@1:5" splits into {"a", "1:5"} and then {"1", "5"}, which gives {"a", 1, 5}. A missing
    // part reads as an empty string and so as 0.
    const QStringList keyRest = text.split(QLatin1Char('@'));
    const QStringList generationSize = keyRest.value(1).split(QLatin1Char(':'));
    return {keyRest.value(0).toStdString(), generationSize.value(0).toLongLong(),
            static_cast<std::size_t>(generationSize.value(1).toULongLong())};
}

// The answer stored for a key: its letter repeated, so a stale answer shows by its size.
std::string answerOf(const Step &s)
{
    // Needs a key of at least one character, and every key in the data is a single letter. "a@1:5"
    // stores "aaaaa", so a replaced or stale answer fails the equality check below even when it
    // has the same letter.
    return std::string(s.size, s.key.front());
}

} // namespace

// Each row builds a fresh cache, so no answers or budget use carry over between rows.
class TestAnswerCache : public QObject
{
    Q_OBJECT
private slots:
    // Inserts run in order before any lookup, so every found entry sees the cache's final state.
    // The budget is compared against the summed answer lengths.
    void reuse_data()
    {
        QTest::addColumn<int>("budget");
        QTest::addColumn<QStringList>("inserts"); // key@generation:size
        QTest::addColumn<QStringList>("found");   // key@generation:size of the answer, or :0
        // c was never inserted, so it must miss even in the cache's own generation.
        QTest::newRow("same generation")
            << 100 << QStringList{"a@1:5", "b@1:7"} << QStringList{"a@1:5", "b@1:7", "c@1:0"};
        QTest::newRow("asked in a newer generation")
            << 100 << QStringList{"a@1:5"} << QStringList{"a@2:0"};
        // Inserting b in generation 2 evicts a, which was stored for generation 1, so a misses
        // whether it is asked in generation 1 or 2.
        QTest::newRow("newer generation drops the older answers")
            << 100 << QStringList{"a@1:5", "b@2:5"} << QStringList{"a@2:0", "a@1:0", "b@2:5"};
        // Once generation 2 has been seen, b's generation-1 answer is refused, so b misses in both
        // generations.
        QTest::newRow("answer of a superseded generation is not kept")
            << 100 << QStringList{"a@2:5", "b@1:5"} << QStringList{"a@2:5", "b@1:0", "b@2:0"};
        QTest::newRow("latest answer of a key")
            << 100 << QStringList{"a@1:5", "a@1:8"} << QStringList{"a@1:8"};
        // 6 + 6 = 12 is over 10, so a (the older) is dropped and 6 bytes remain.
        QTest::newRow("full: the oldest makes room")
            << 10 << QStringList{"a@1:6", "b@1:6"} << QStringList{"a@1:0", "b@1:6"};
        // a, b and c fill 8 bytes and d makes 12. Dropping a alone brings the total to 9, which
        // fits, so b and c stay.
        QTest::newRow("full: only as many as needed go, oldest first")
            << 10 << QStringList{"a@1:3", "b@1:3", "c@1:2", "d@1:4"}
            << QStringList{"a@1:0", "b@1:3", "c@1:2", "d@1:4"};
        // Replacing a (3 → 4) moves it behind b, making 7 bytes. c then makes 11, and the oldest
        // is now b, which goes, leaving 8.
        QTest::newRow("a replaced answer is the newest")
            << 10 << QStringList{"a@1:3", "b@1:3", "a@1:4", "c@1:4"}
            << QStringList{"a@1:4", "b@1:0", "c@1:4"};
        QTest::newRow("exactly full")
            << 10 << QStringList{"a@1:4", "b@1:6"} << QStringList{"a@1:4", "b@1:6"};
        // The old 6 bytes of a are no longer counted: 8 + 12 = 20 fits exactly, whereas 26 would
        // have evicted a.
        QTest::newRow("a replaced answer frees its bytes")
            << 20 << QStringList{"a@1:6", "a@1:8", "b@1:12"} << QStringList{"a@1:8", "b@1:12"};
        // An 11-byte answer alone exceeds 10, so it is refused without evicting the 4 bytes of a.
        QTest::newRow("an answer larger than the budget is not kept and takes no room")
            << 10 << QStringList{"a@1:4", "b@1:11"} << QStringList{"a@1:4", "b@1:0"};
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
            // A null plain pointer means a miss, and a hit is expected exactly when the step's
            // length is positive.
            QVERIFY2(bool(answer.plain) == (s.size > 0), qPrintable(text));
            if (answer.plain)
                QCOMPARE(*answer.plain, answerOf(s));
        }
    }

    // The gzip form is made once, beside the plain answer, and only kept when it is smaller.
    void gzipFormKeptBesideThePlainAnswer()
    {
        AnswerCache cache(1024 * 1024);
        // 100 000 copies of one byte compress far below their size.
        const std::string packet = std::string(100'000, 'x');
        cache.insert("big", 1, packet);
        // Gzip's fixed header and trailer alone are longer than two bytes, so compressing "ab"
        // cannot come out smaller.
        cache.insert("tiny", 1, "ab");
        const CachedAnswer big = cache.find("big", 1);
        QVERIFY(big.gzip && !big.gzip->empty() && big.gzip->size() < packet.size());
        // Compares the two addresses: the second lookup hands back the same gzip buffer.
        QCOMPARE(cache.find("big", 1).gzip.get(), big.gzip.get()); // not made again
        // A kept answer with no useful gzip form still carries a gzip pointer, which must point to
        // an empty string.
        QVERIFY(cache.find("tiny", 1).gzip->empty());
    }

    // What is kept is what the budget counts: neither form holds spare capacity (a packet grown
    // by appends, a compressor's worst-case buffer).
    void formsKeptAtTheirSize()
    {
        AnswerCache cache(8 * 1024 * 1024);
        std::string packet;
        // The reserve leaves the capacity far above the size: 2000 rows of at most 44 bytes come
        // to under 88 000 bytes.
        packet.reserve(4 * 1024 * 1024);
        for (int row = 0; row < 2000; ++row)
            packet += "<ROW Comune=\"H501\" Foglio=\"0120\" PF=\"" + std::to_string(row) + "\"/>";
        // The packet is moved in, and insert returns the forms as they are kept.
        const CachedAnswer kept = cache.insert("big", 1, std::move(packet));
        // Allows fewer than 64 spare bytes beyond the content.
        QVERIFY(kept.plain->capacity() < kept.plain->size() + 64);
        QVERIFY(!kept.gzip->empty() && kept.gzip->capacity() < kept.gzip->size() + 64);
    }

    // Compressors and their buffers are shared between workers: answers compressed at the same
    // time, of every size (one past what a kept buffer holds), each come back as they went in.
    void gzipFromManyThreads()
    {
        // Decompresses into a buffer of exactly the expected size. Any error, including output
        // that would not fit, yields an empty string, which never equals a nonempty input.
        const auto unpacked = [](const std::string &packed, std::size_t size) {
            std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor *)> d(
                libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
            std::string out(size, '\0');
            std::size_t got = 0;
            const bool ok =
                libdeflate_gzip_decompress(d.get(), packed.data(), packed.size(), out.data(),
                                           out.size(), &got) == LIBDEFLATE_SUCCESS;
            out.resize(ok ? got : 0);
            return out;
        };
        // Six threads increment this counter at once.
        std::atomic<int> wrong = 0;
        std::vector<std::thread> workers;
        for (int t = 0; t < 6; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < 20; ++i) {
                    // Thread 0's first answer is 3 MiB. The others cycle from 1000 to 256 000
                    // bytes (1000 << 8).
                    const std::size_t size = t == 0 && i == 0 ? 3 * 1024 * 1024 : 1000 << (i % 9);
                    std::string plain(size, char('a' + t));
                    // A digit in every 97th byte, shifted by i, keeps the inputs of different
                    // iterations and threads from being identical.
                    for (std::size_t k = 0; k < size; k += 97)
                        plain[k] = char('0' + (k + i) % 10);
                    if (unpacked(gzipped(plain), size) != plain)
                        ++wrong;
                }
            });
        for (std::thread &worker : workers)
            worker.join();
        QCOMPARE(wrong.load(), 0);
    }

    // Another process (import-taf, the keeper's decisions) writes through its own connection:
    // the serving one must see the new generation at once.
    void generationSeenByOtherConnections()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = dir.filePath(QStringLiteral("archive.db")).toStdString();
        // Two objects on one file give two separate connections, one standing for the server and
        // one for another process.
        SqliteDatabase serving(path);
        // The schema is created through the serving connection, and a new archive starts at
        // generation 0.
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
            // This Transaction leaves its scope without commit, and the check below shows the bump
            // undone.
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

    // A node on a database server trusts the generation it heard only while it listens, and not
    // between its own write and hearing it back.
    void heardGeneration_data()
    {
        // listening:G starts trusting G; deaf stops listening; heard:G is a notification;
        // written:G@s is the node's own write at second s; current@s=G checks the value at second
        // s, where "-" means no trusted value.
        QTest::addColumn<QStringList>(
            "events"); // listening:G deaf heard:G written:G@s current@s=G|-
        QTest::newRow("the database until listening")
            << QStringList{"current@0=-", "listening:3", "current@0=3"};
        QTest::newRow("a notification moves it on")
            << QStringList{"listening:3", "heard:4", "current@0=4"};
        QTest::newRow("an older notification does not move it back")
            << QStringList{"listening:3", "heard:5", "heard:4", "current@0=5"};
        QTest::newRow("connection lost: the database until listening again")
            << QStringList{"listening:3", "deaf", "current@0=-", "listening:7", "current@0=7"};
        // After its own write to 4, the node has no trusted value at second 1 until it hears 4.
        QTest::newRow("own write: the database until heard back")
            << QStringList{"listening:3", "written:4@0", "current@1=-", "heard:4", "current@1=4"};
        // Hearing 5 covers the node's own write of 4, so the value is trusted again at once.
        QTest::newRow("own write heard before the generation was read again")
            << QStringList{"listening:3", "written:4@0", "heard:5", "current@0=5"};
        // Nothing is heard after the write of 4: the value stays unknown at second 4 and goes back
        // to 3 at second 5.
        QTest::newRow("a rolled-back write holds for five seconds")
            << QStringList{"listening:3", "written:4@0", "current@4=-", "current@5=3"};
        // The value moves back from 9 to 2 only through a new listening call, unlike a
        // notification.
        QTest::newRow("a restored backup goes back when listening again")
            << QStringList{"listening:9", "deaf", "listening:2", "current@0=2"};
    }
    void heardGeneration()
    {
        QFETCH(QStringList, events);
        HeardGeneration heard;
        // All event times are offsets in seconds from this fixed instant, so no row depends on the
        // wall clock.
        const auto t0 = HeardGeneration::Clock::now();
        const auto at = [&](const QString &seconds) {
            return t0 + std::chrono::seconds(seconds.toInt());
        };
        for (const QString &event : events) {
            // Splitting on any of ':', '@' and '=' turns "written:4@0" into {"written", "4", "0"}
            // and "current@1=-" into {"current", "1", "-"}.
            const QStringList parts = event.split(QRegularExpression(QStringLiteral("[:@=]")));
            const QString &verb = parts[0];
            if (verb == QLatin1String("listening"))
                heard.listening(parts[1].toLongLong());
            else if (verb == QLatin1String("deaf"))
                heard.deaf();
            else if (verb == QLatin1String("heard"))
                heard.heard(parts[1].toLongLong());
            else if (verb == QLatin1String("written"))
                heard.written(parts[1].toLongLong(), at(parts[2]));
            else {
                // Any verb not named above is treated as a current check.
                const auto current = heard.current(at(parts[1]));
                const QString shown = current ? QString::number(*current) : QStringLiteral("-");
                QVERIFY2(shown == parts[2], qPrintable(event + QLatin1String(" gave ") + shown));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestAnswerCache)
#include "tst_answercache.moc"
