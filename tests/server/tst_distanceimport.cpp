// Files of measured distances into the archive: all or nothing, the last values of a pair kept
// whatever its order, the archive's generation moved only when rows change, and a database made
// before the table existed taking it on.
#include "storage/AnswerCache.h"
#include "storage/MeasuredDistanceImport.h"
#include "storage/SqliteDatabase.h"

#include <QTemporaryDir>
#include <QTest>

#include <sstream>

using namespace tafserver;

namespace {

// Passed as today's date. The dates in this file's lines are all earlier.
constexpr std::string_view kToday = "2024-06-30";

// A line of the layout: "0012 01" ends, the distance and the protocol; the rest fixed.
QByteArray line(const char *first, const char *second, const char *distance,
                const char *protocol = "P1")
{
    // "0012 01" becomes "0012" plus five blanks plus "01": 11 characters.
    const auto end = [](const char *text) {
        const QByteArray e(text); // "0012 01"
        return e.left(4) + "     " + e.mid(5).rightJustified(2, '0');
    };
    // 6 + 11 + 1 + 11 + 1 + 12 + 10 + 20 + 9 = 81 characters before CR LF. Text longer than a
    // justified width is not cut, so it shifts the later fields.
    return "H501  " + end(first) + ' ' + end(second) + ' ' +
           QByteArray(distance).rightJustified(12) + "    0.020 " +
           QByteArray(protocol).leftJustified(20) + " 15032019\r\n";
}

// Formats each stored pair as "foglio1/pf1-foglio2/pf2=distance protocol", with the distance at
// three decimals, sorted by the two ends and joined by "; ". An empty table gives an empty array.
QByteArray rows(Database &db)
{
    Statement &q = db.prepared("SELECT foglio1, pf1, foglio2, pf2, distanza, protocollo FROM "
                               "distanze_misurate ORDER BY 1, 2, 3, 4");
    QByteArrayList out;
    while (q.step())
        out << QByteArray(q.text(0).data(), q.text(0).size()) + '/' +
                   QByteArray::number(q.integer(1)) + '-' +
                   QByteArray(q.text(2).data(), q.text(2).size()) + '/' +
                   QByteArray::number(q.integer(3)) + '=' + QByteArray::number(q.real(4), 'f', 3) +
                   ' ' + QByteArray(q.text(5).data(), q.text(5).size());
    return out.join("; ");
}

} // namespace

class TestDistanceImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // One counter numbers both files and databases, so every name in m_dir is unique. m_dir lives
    // as long as the test object.
    int m_files = 0;

    std::string writeFile(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("d%1.txt").arg(++m_files));
        QFile file(path);
        // A failed or short write stops the whole run.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path.toStdString();
    }

    std::unique_ptr<Database> freshDatabase()
    {
        // Each call opens a new file, so no row sees another's data.
        auto db = std::make_unique<SqliteDatabase>(
            m_dir.filePath(QStringLiteral("t%1.db").arg(++m_files)).toStdString());
        db->createSchema();
        return db;
    }

private slots:
    void import_data()
    {
        QTest::addColumn<QByteArrayList>("files");
        QTest::addColumn<QByteArray>("rows"); // what the archive holds afterwards
        QTest::addColumn<QByteArray>("log");  // what was reported, joined by '|'
        // The file's "0012 01"/"0012 02" ends read back as 0120/1 and 0120/2.
        const QByteArray pair = "0120/1-0120/2=223.456 P1";
        QTest::newRow("one pair") << QByteArrayList{line("0012 01", "0012 02", "223.456")} << pair
                                  << QByteArray();
        // The leading blank line, the trailing blanks and the final \x1a byte are ignored.
        QTest::newRow("blank lines and the old end mark")
            << QByteArrayList{"\r\n" + line("0012 01", "0012 02", "223.456") + "   \r\n\x1a"}
            << pair << QByteArray();
        // The two lines name the same pair in opposite orders, so one row remains, holding the
        // later line's distance and protocol.
        QTest::newRow("both orders: one pair, the last values")
            << QByteArrayList{line("0012 01", "0012 02", "223.456") +
                              line("0012 02", "0012 01", "223.470", "P2")}
            << QByteArray("0120/1-0120/2=223.470 P2") << QByteArray();
        QTest::newRow("the later file wins")
            << QByteArrayList{line("0012 01", "0012 02", "223.456"),
                              line("0012 02", "0012 01", "223.470", "P2")}
            << QByteArray("0120/1-0120/2=223.470 P2") << QByteArray();
        QTest::newRow("a wrong line refuses the file, good lines included")
            << QByteArrayList{line("0012 01", "0012 02", "223.456") +
                              line("0012 01", "0012 03", "0.000")}
            << QByteArray()
            << QByteArray("d: riga 2: distanza fuori dai limiti: '0.000' (maggiore di 0 e al "
                          "massimo 10000 m)");
        // The refusal of the second file also discards the first file's good line. The leading
        // blank line makes the bad line number 2.
        QTest::newRow("a wrong file refuses the good one before it")
            << QByteArrayList{line("0012 01", "0012 02", "223.456"),
                              "\r\n" + line("0012 01", "0012 01", "12.000")}
            << QByteArray() << QByteArray("d: riga 2: i due PF coincidono");
        // Reading goes on after a refusal, so both lines are reported, one per log line. "H501
        // corta" is 10 characters long.
        QTest::newRow("every wrong line told")
            << QByteArrayList{line("0012 01", "0012 02", "1e2") + "H501 corta\r\n"} << QByteArray()
            << QByteArray("d: riga 1: distanza non valida: '1e2'|d: riga 2: riga di 10 caratteri: "
                          "il tracciato ne ha 81");
        QTest::newRow("a line without end, too long to read")
            << QByteArrayList{line("0012 01", "0012 02", "223.456") + QByteArray(5000, 'x')}
            << QByteArray() << QByteArray("d: riga 2: riga troppo lunga");
    }

    void import()
    {
        QFETCH(QByteArrayList, files);
        QFETCH(QByteArray, rows);
        QFETCH(QByteArray, log);
        const auto db = freshDatabase();
        std::vector<std::string> paths;
        for (const QByteArray &content : files)
            paths.push_back(writeFile(content));
        // The generation is read before importing, so the last check sees whether this import
        // moved it.
        const long long before = dataGeneration(*db);
        std::ostringstream out;
        const DistanceImportResult result = importDistanceFiles(*db, paths, kToday, out);
        QByteArray told = QByteArray::fromStdString(out.str()).trimmed();
        // Replacing the temporary path makes the log comparable between runs.
        for (const std::string &path : paths) // "d: riga" whatever the temporary path
            told.replace(QByteArray::fromStdString(path), "d");
        told.replace('\n', '|');
        QCOMPARE(told, log);
        QCOMPARE(::rows(*db), rows);
        // Something is refused exactly when something is logged.
        QCOMPARE(result.refused > 0, !log.isEmpty());
        // On a fresh archive, any stored row is a change, so the generation moves exactly when
        // rows are kept.
        QCOMPARE(dataGeneration(*db) > before, !rows.isEmpty());
    }

    // New values replace the old ones; the same file again changes nothing, not even the
    // generation that keeps the cached answers.
    void reimport()
    {
        const auto db = freshDatabase();
        std::ostringstream log;
        const auto load = [&](const QByteArray &content) {
            return importDistanceFiles(*db, {writeFile(content)}, kToday, log);
        };
        const QByteArray first =
            line("0012 01", "0012 02", "223.456") + line("0012 02", "0012 03", "150.000");
        // Both pairs are new, so two rows change.
        QCOMPARE(load(first).changed, 2L);
        const long long generation = dataGeneration(*db);
        // The identical file changes nothing, so the generation stays as well.
        QCOMPARE(load(first).changed, 0L);
        QCOMPARE(dataGeneration(*db), generation);
        // The same pair written with its ends reversed and new values counts as one change and is
        // stored with the smaller end first.
        QCOMPARE(load(line("0012 03", "0012 02", "150.010", "P9")).changed, 1L);
        QVERIFY(dataGeneration(*db) > generation);
        QCOMPARE(::rows(*db), QByteArray("0120/1-0120/2=223.456 P1; 0120/2-0120/3=150.010 P9"));
        // No line of any of the three imports was refused.
        QVERIFY2(log.str().empty(), log.str().c_str());
    }

    // A database made before the table existed takes it on when opened by the service.
    void olderDatabase()
    {
        const std::string path = m_dir.filePath(QStringLiteral("old.db")).toStdString();
        {
            SqliteDatabase db(path);
            db.createSchema();
            db.exec("DROP TABLE distanze_misurate");
        }
        SqliteDatabase db(path);
        // createSchema on the existing file adds the dropped table, and the import then stores
        // into it.
        db.createSchema();
        std::ostringstream log;
        const auto result = importDistanceFiles(
            db, {writeFile(line("0012 01", "0012 02", "223.456"))}, kToday, log);
        QCOMPARE(result.changed, 1L);
    }

    void missingFile()
    {
        const auto db = freshDatabase();
        std::ostringstream log;
        // An unreadable path throws rather than being reported in the log like a bad line.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            importDistanceFiles(*db, {m_dir.filePath(QStringLiteral("none.txt")).toStdString()},
                                kToday, log));
    }
};

QTEST_GUILESS_MAIN(TestDistanceImport)
#include "tst_distanceimport.moc"
