// "tavix-cli survey" against tafserver seeded with the demo archive: the fiducial triangles of
// a point of ROMA and the check of their distances, as a surveyor runs them.
#include "TafServerProcess.h"

#include "core/survey/Tolerance.h"

#include <QProcess>
#include <QTest>

#include <cmath>

using namespace tavix;

namespace {

// Outcome of one CLI run. It stays at its defaults (code -1, empty output) when the process does
// not finish in time, so any comparison with an exit code of 0, 1 or 2 fails instead of passing by
// accident.
struct Run
{
    int code = -1;
    // Kept undecoded so the byte order mark at the start of the CSV can be checked byte for byte.
    QByteArray bytes; // standard output as written
    // Both streams decoded as UTF-8, since the messages and headers carry accented Italian text.
    QString out, err;
};

// "1,234" as the CSV writes it.
double csvNumber(const QString &cell)
{
    return QString(cell).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

} // namespace

// Each slot starts the real CLI binary, at the TAVIX_CLI path, as a child process against the one
// demo server started in initTestCase. Qt Test runs the slots in declaration order, and they share
// only m_server and m_near.
class TestSurveyCliE2E : public QObject
{
    Q_OBJECT

    TafServerProcess m_server;
    // Near the middle of the demo's ROMA, where the demo registered measured distances.
    const QString m_near = QStringLiteral("4640118,2310987");

    // The child gets the whole system environment plus TAVIX_SERVICE_BASE pointing at this server.
    // The demo credentials are always appended after the caller's arguments, so every run,
    // including the failing ones, authenticates the same way.
    Run survey(const QStringList &arguments)
    {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVIX_SERVICE_BASE"), m_server.baseUrl());
        cli.setProcessEnvironment(env);
        // The argument order is "survey", then the caller's action and options, then --user and
        // --password.
        cli.start(QStringLiteral(TAVIX_CLI),
                  QStringList{"survey"} + arguments +
                      QStringList{"--user", TafServerProcess::kDemoUser, "--password",
                                  TafServerProcess::kDemoPassword});
        Run run;
        // Waits at most 60 s. On timeout the default Run is returned and the QProcess destructor
        // kills the child.
        if (!cli.waitForFinished(60000))
            return run;
        run.code = cli.exitCode();
        // Read only after the process has finished, so the buffers hold the whole output.
        run.bytes = cli.readAllStandardOutput();
        run.out = QString::fromUtf8(run.bytes);
        run.err = QString::fromUtf8(cli.readAllStandardError());
        return run;
    }

    // The data lines of a survey CSV, cells split.
    static QList<QStringList> csvRows(const QString &out)
    {
        QList<QStringList> rows;
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines.mid(2)) // the "#" line, the header
            rows << line.split(QLatin1Char(';'));
        return rows;
    }

private slots:
    // startDemo seeds the demo archive. If it fails, the whole test case stops with the server's
    // own error text.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.startDemo(&error), qPrintable(error));
    }

    void trianglesRankedAsAsked()
    {
        // Without --format the output is CSV, and without --count it is the default number of
        // triangles.
        const Run run = survey({"triangle", "ROMA", "--near", m_near});
        QCOMPARE(run.code, 0);
        // EF BB BF is the UTF-8 byte order mark; the "#" line must follow it directly.
        QVERIFY(run.bytes.startsWith("\xEF\xBB\xBF#"));
        QVERIFY(run.out.contains(
            "\nRango;PF1;PF2;PF3;Perimetro;Interno;Angolo_minimo;Attendibilita_somma\n"));
        const QList<QStringList> rows = csvRows(run.out);
        // Five data rows, which is the default count this test expects when --count is absent.
        QCOMPARE(rows.size(), 5);
        double previous = 0;
        // Each row must have all 8 columns, a rank equal to its position starting at 1, a
        // FOGLIO/PF first point, SI or NO in Interno, and a minimum angle of at least 15.
        // Perimeters must not decrease; previous starts at 0, so the first row passes with any
        // non-negative perimeter.
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].size(), 8);
            QCOMPARE(rows[i][0], QString::number(i + 1));
            QVERIFY(rows[i][1].contains(QLatin1Char('/')));
            QVERIFY(rows[i][5] == u"SI" || rows[i][5] == u"NO");
            QVERIFY(csvNumber(rows[i][6]) >= 15);
            QVERIFY(csvNumber(rows[i][4]) >= previous); // smallest perimeter first
            previous = csvNumber(rows[i][4]);
        }
        // Asks for only two triangles, printed as a table instead of CSV.
        const Run two =
            survey({"triangle", "ROMA", "--near", m_near, "--count", "2", "--format", "table"});
        QCOMPARE(two.code, 0);
        // On failure the whole table output is printed.
        QVERIFY2(two.out.contains(QStringLiteral("Rango")), qPrintable(two.out));
        // The rules, a blank line, the header and the two triangles.
        QCOMPARE(two.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 4);
    }

    // Each row gives the arguments, the expected exit code and a fragment that stderr must
    // contain. Exit 1 is a well-formed request that has no admissible triangle; exit 2 is a
    // malformed or unknown input.
    void badInputAndNoTriangle_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        // Same east as m_near, but about 360 000 further north, so no PF of ROMA is within reach.
        QTest::newRow("far from every PF")
            << QStringList{"triangle", "ROMA", "--near", "5000000,2310987"} << 1
            << "nessun triangolo ammissibile";
        // Only one coordinate, with no comma-separated NORD,EST pair.
        QTest::newRow("near malformed")
            << QStringList{"triangle", "ROMA", "--near", "4640118"} << 2 << "--near vuole NORD,EST";
        // A radius of 0 is refused as an input error, not treated as an empty search.
        QTest::newRow("radius out of bounds")
            << QStringList{"triangle", "ROMA", "--near", m_near, "--radius", "0"} << 2
            << "--radius vuole metri";
        // A fractional count is refused rather than rounded.
        QTest::newRow("count not whole")
            << QStringList{"triangle", "ROMA", "--near", m_near, "--count", "2.5"} << 2
            << "--count vuole un intero";
        QTest::newRow("unknown comune") << QStringList{"triangle", "NESSUNLUOGO", "--near", m_near}
                                        << 2 << "non è nell'archivio";
        QTest::newRow("unknown action") << QStringList{"quadrato", "ROMA"} << 2 << "uso:";
        // "montano" is not a terrain; "urbano" and "pianeggiante" are accepted in the other rows
        // and tests.
        QTest::newRow("unknown terrain")
            << QStringList{"check-distances", "ROMA",       "--terrain",
                           "montano",         "--measured", "0120/1:0120/2=10"}
            << 2 << "terreno sconosciuto";
        // The two PFs of a pair must be joined by ':'; '-' is refused.
        QTest::newRow("malformed measured")
            << QStringList{"check-distances", "ROMA",       "--terrain",
                           "urbano",          "--measured", "0120/1-0120/2=10"}
            << 2 << "FOGLIO/PF:FOGLIO/PF=METRI";
        // Distances must be strictly positive.
        QTest::newRow("negative distance")
            << QStringList{"check-distances", "ROMA",       "--terrain",
                           "urbano",          "--measured", "0120/1:0120/2=-3"}
            << 2 << "maggiore di zero";
        // The pair is well formed, but PF 0990/99 is absent from ROMA; the error names the first
        // PF of the pair.
        QTest::newRow("unknown PF")
            << QStringList{"check-distances", "ROMA",       "--terrain",
                           "urbano",          "--measured", "0990/99:0990/98=10"}
            << 2 << "il PF 0990/99 non è nell'archivio";
        // check-distances with a terrain but no pair is an input error.
        QTest::newRow("no measured")
            << QStringList{"check-distances", "ROMA", "--terrain", "urbano"} << 2
            << "manca --measured";
    }
    // QTEST compares run.code with the "code" column. Stderr is printed when the fragment is
    // missing, and stdout must hold no CSV data rows.
    void badInputAndNoTriangle()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Run run = survey(arguments);
        QTEST(run.code, "code");
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QVERIFY(csvRows(run.out).isEmpty());
    }

    // The best triangle's three sides, measured as the reference says and then a metre off:
    // each line states its reference, its reduction and a verdict that follows the tolerance.
    void checksTheBestTriangle()
    {
        // The triangles come from a fresh "triangle" run, so this slot does not depend on
        // trianglesRankedAsAsked having passed.
        const QList<QStringList> triangles =
            csvRows(survey({"triangle", "ROMA", "--near", m_near}).out);
        QVERIFY(!triangles.isEmpty());
        // Cells 1 to 3 of the top-ranked row are PF1, PF2 and PF3.
        const QStringList pf = triangles.first().mid(1, 3);
        // The three sides of the triangle: 1–2, 2–3 and 1–3.
        const auto pairs = {std::pair{pf[0], pf[1]}, std::pair{pf[1], pf[2]},
                            std::pair{pf[0], pf[2]}};
        QStringList measured;
        // 300 is only a probe. The reduced value printed for it gives the reduction factor used in
        // the second run.
        for (const auto &[a, b] : pairs)
            measured << "--measured" << a + u':' + b + QStringLiteral("=300");
        const Run first =
            survey(QStringList{"check-distances", "ROMA", "--terrain", "pianeggiante"} + measured);
        QCOMPARE(first.code, 0);
        QVERIFY(first.out.contains(
            "\nPF1;PF2;Distanza_TAF;Distanza_misurata;Distanza_rilevata;Distanza_ridotta;"
            "Riferimento;Scarto;Tolleranza;Esito\n"));
        // One output row for each --measured pair.
        QList<QStringList> rows = csvRows(first.out);
        QCOMPARE(rows.size(), 3);
        // Now the reference itself (less the reduction, near 1 here), and a metre more.
        measured.clear();
        for (const QStringList &row : rows) {
            // The reference is Distanza_misurata when Riferimento says MISURATA, otherwise
            // Distanza_TAF. The scale is the reduced value divided by the 300 sent. The reference
            // divided by the scale gives a surveyed value whose reduction lands on the reference:
            // with reference 250 and scale 0.9998, the input is 250.0500, which reduces back to
            // about 250.
            const double reference = csvNumber(row[6] == u"MISURATA" ? row[3] : row[2]);
            const double scale = csvNumber(row[5]) / 300.0;
            // Each side is sent twice: once exact in its own order, and once reversed and one
            // metre longer. The rows therefore alternate between exact and off by a metre.
            measured << "--measured"
                     << row[0] + u':' + row[1] + u'=' + QString::number(reference / scale, 'f', 4)
                     << "--measured"
                     << row[1] + u':' + row[0] + u'=' +
                            QString::number(reference / scale + 1, 'f', 4);
        }
        const Run second =
            survey(QStringList{"check-distances", "ROMA", "--terrain", "pianeggiante"} + measured);
        QCOMPARE(second.code, 0);
        rows = csvRows(second.out);
        // Six rows. The i % 2 check below relies on the CLI keeping the order in which the pairs
        // were given.
        QCOMPARE(rows.size(), 6);
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList &row = rows[i];
            QVERIFY(row[6] == u"MISURATA" || row[6] == u"TAF");
            QVERIFY(!row[2].isEmpty()); // the demo's ROMA has Gauss-Boaga everywhere
            const double reference = csvNumber(row[6] == u"MISURATA" ? row[3] : row[2]);
            const double difference = csvNumber(row[7]);
            // Scarto must equal the reduced distance minus the reference. The allowance covers
            // rounding of the printed cells.
            QVERIFY(std::abs(difference - (csvNumber(row[5]) - reference)) <= 0.0011);
            // Tolleranza must match the library's tolerance for flat terrain, computed on
            // Distanza_rilevata, the surveyed length.
            QVERIFY(std::abs(csvNumber(row[8]) -
                             tolerance(Terrain::Pianeggiante, csvNumber(row[4]))) < 0.0006);
            // Even rows are exact and odd rows one metre over. The test relies on one metre
            // exceeding the flat-terrain tolerance at these lengths.
            QCOMPARE(row[9], i % 2 == 0 ? u"OK"_qs : u"FUORI TOLLERANZA"_qs);
        }
    }
};

// The CLI tests need no widgets, so a QCoreApplication-based main is enough.
QTEST_GUILESS_MAIN(TestSurveyCliE2E)
#include "tst_survey_cli_e2e.moc"
