// The printed distance check: one A4 page holding the pairs, their verdicts and the rules, read
// back with poppler; nothing written when it cannot be made whole.
#include "PdfTools.h"

#include "core/service/Error.h"
#include "core/survey/VerificationReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

namespace {

// The TAF distance is the surveyed distance minus the difference, at an urban tolerance. For
// surveyed 101 and difference 0.01 this gives TAF 100.990 and tolerance 0.05 + 0.1313 = 0.1813.
// The report prints that as 0,181.
DistanceCheck check(const PfKey &first, const PfKey &second, double surveyed, double difference)
{
    DistanceCheck c;
    c.first = first;
    c.second = second;
    c.surveyed = surveyed;
    c.tafDistance = surveyed - difference;
    c.reduced = surveyed;
    c.height = {45.0, true};
    c.difference = difference;
    c.tolerance = tolerance(Terrain::Urbano, surveyed);
    c.verdict = verdictOf(c.difference, c.tolerance);
    return c;
}

// `count` pairs 0200/i - 0201/i, every third one out of tolerance.
std::vector<DistanceCheck> pairs(int count)
{
    std::vector<DistanceCheck> checks;
    for (int i = 1; i <= count; ++i)
        checks.push_back(check(PfKey(u"0200", QString::number(i)),
                               PfKey(u"0201", QString::number(i)), 100.0 + i,
                               i % 3 == 0 ? 0.9 : 0.01));
    return checks;
}

// A fixed date and time make the "Data della verifica" line exact.
VerificationReportHeader header()
{
    return {QStringLiteral("ROMA (H501)"), QStringLiteral("GEOM. MARIO ROSSI"),
            QStringLiteral("N 4640118,00  E 2310987,00 (Gauss-Boaga, fuso Est)"),
            QDateTime(QDate(2025, 3, 5), QTime(10, 30))};
}

// A missing file reads as an empty array.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestVerificationReport : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // QTest runs init before each test, so every test is skipped when the poppler tools are
    // absent.
    void init()
    {
        if (!havePdfTools())
            QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the report back");
    }

    void statesPairsVerdictsAndRules()
    {
        std::vector<DistanceCheck> checks = pairs(3);
        // A measured reference has an archive distance but no TAF distance, reduced distance or
        // height. Its tolerance is 0.05 + 0.0013 × 250.2 ≈ 0.375. The missing height puts this
        // pair in the "Quota media 0" note.
        DistanceCheck measured = check(PfKey(u"0300", u"06"), PfKey(u"0200", u"1"), 250.2, -0.3);
        measured.reference = ReferenceKind::Misurata;
        measured.archiveDistance = 250.5;
        measured.tafDistance.reset();
        measured.reduced.reset();
        measured.height = {};
        checks.push_back(measured);
        const QString path = dir.filePath(QStringLiteral("verifica.pdf"));
        writeVerificationReport(path, header(), checks, Terrain::Urbano);

        QCOMPARE(pdfPageCount(path), 1);
        // simplified() folds the layout's runs of blanks and line breaks into single spaces before
        // matching.
        const QString text = pdfText(path).simplified();
        for (const char *expected :
             {"Verifica delle distanze tra punti fiduciali", "Comune: ROMA (H501)",
              "Tecnico: GEOM. MARIO ROSSI", "N 4640118,00 E 2310987,00 (Gauss-Boaga, fuso Est)",
              "Terreno: urbano",
              // the rows: PF, distances with the decimal comma, reference, verdict
              "0200/1 0201/1 100,990 101,000 101,000 TAF 0,010 0,181 OK",
              "0200/3 0201/3 102,100 103,000 103,000 TAF 0,900 0,184 FUORI TOLLERANZA",
              "0300/06 0200/1 250,500 250,200 MISURATA -0,300 0,375 OK",
              // the rules, as the export's note states them
              "terreno urbano: tolleranza 0,05 + 0,0013 x d fino a 300 m compresi, 0,45 m oltre",
              "Quota media 0 (quota mancante in un PF) per: 0300/06-0200/1",
              "Data della verifica: 05/03/2025 10:30"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        // Only pair 3 of the four is out.
        QCOMPARE(text.count(QStringLiteral("FUORI TOLLERANZA")), 1);
    }

    void oneFullPage_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("a dozen pairs, the full size") << 12;
        QTest::newRow("forty pairs, a smaller font") << 40;
        QTest::newRow("sixty pairs") << 60;
    }
    void oneFullPage()
    {
        QFETCH(int, count);
        const QString path = dir.filePath(QStringLiteral("coppie%1.pdf").arg(count));
        writeVerificationReport(path, header(), pairs(count), Terrain::Accidentato);
        QCOMPARE(pdfPageCount(path), 1);
        const QString text = pdfText(path);
        // The trailing space keeps "0200/1" from matching inside "0200/12".
        for (int i = 1; i <= count; ++i)
            QVERIFY2(text.contains(QStringLiteral("0200/%1 ").arg(i)), qPrintable(text));
        // Every third pair is out: 4 of 12, 13 of 40, 20 of 60.
        QCOMPARE(text.count(QStringLiteral("FUORI TOLLERANZA")), count / 3);
        QVERIFY(text.contains(QStringLiteral("terreno accidentato: tolleranza 0,10 + 0,0020 x d")));
    }

    // A report that cannot be made whole leaves what was at its path as it was.
    void refusedWithoutWriting_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        // Zero pairs and 400 pairs are refused by content. A missing sub-folder makes the path
        // unwritable.
        QTest::newRow("no pair") << 0 << QString() << "Nessuna coppia da verificare";
        QTest::newRow("more pairs than a page holds")
            << 400 << QString() << "Le coppie da verificare (400) non stanno in una pagina";
        QTest::newRow("a folder that is not there") << 3 << "manca/"
                                                    << "Impossibile scrivere il file";
    }
    void refusedWithoutWriting()
    {
        QFETCH(int, count);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QTemporaryDir here;
        const QString path = here.filePath(folder + QStringLiteral("esistente.pdf"));
        // An old file is placed only where its folder exists, so the check can show it was left
        // untouched.
        if (folder.isEmpty()) {
            QFile before(path);
            QVERIFY(before.open(QIODevice::WriteOnly));
            before.write("prima");
        }
        try {
            writeVerificationReport(path, header(), pairs(count), Terrain::Pianeggiante);
            QFAIL("written");
        } catch (const Error &e) {
            QVERIFY2(e.text().startsWith(message), qPrintable(e.text()));
        }
        // The old bytes are still there. Where the folder is missing, no file exists at all.
        QCOMPARE(contentOf(path), folder.isEmpty() ? QByteArray("prima") : QByteArray());
        // No temporary or partial file is left beside the path.
        QCOMPARE(QDir(here.path()).entryList(QDir::Files),
                 folder.isEmpty() ? QStringList{"esistente.pdf"} : QStringList());
    }
};

QTEST_MAIN(TestVerificationReport)
#include "tst_verificationreport.moc"
