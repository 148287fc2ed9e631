// The survey outputs written as the program's export CSV and as fixed-width text.
#include "core/geo/ExportText.h"
#include "core/survey/SurveyExport.h"

#include <QTest>

using namespace tavix;

// Tests the survey export tables: distance checks and triangles, written as CSV with decimal
// commas and as fixed-width text, and how a text cell that looks like a formula or holds the
// separator is escaped.
class TestSurveyExport : public QObject
{
    Q_OBJECT

    static DistanceCheck pair(const char *second, double surveyed)
    {
        DistanceCheck c;
        c.first = PfKey(u"0200", u"1");
        c.second = *parsePfKey(QString::fromLatin1(second));
        c.surveyed = surveyed;
        // For urban terrain the tolerance is 0.05 + 0.0013 × d up to 300 m: d = 200.4 gives 0.311
        // and d = 123.3 gives 0.210, as the expected rows show.
        c.tolerance = tolerance(Terrain::Urbano, surveyed);
        return c;
    }

private slots:
    void distanceChecksCsv()
    {
        DistanceCheck taf = pair("0200/2", 200.4);
        taf.tafDistance = 200.0;
        taf.reduced = 200.4123;
        taf.difference = 0.4123;
        // The difference 0.4123 exceeds the tolerance 0.311, so the verdict is FUORI TOLLERANZA.
        taf.verdict = verdictOf(taf.difference, taf.tolerance);
        taf.height = {60.0, true};
        DistanceCheck measured = pair("0300/06", 123.3);
        // With an archive measured distance the reference column reads MISURATA. The pair has no
        // TAF distance, reduced distance or height, so those cells stay empty and the pair is
        // listed in the header as having mean height 0.
        measured.reference = ReferenceKind::Misurata;
        measured.archiveDistance = 123.4;
        measured.difference = -0.0000001; // no "-0,000"
        const QByteArray csv = distanceChecksTable({taf, measured}, Terrain::Urbano).csv();
        const QByteArray expected =
            "\xEF\xBB\xBF# Verifica delle distanze (Istruzione per il rilievo catastale di "
            "aggiornamento, 1988), terreno urbano: tolleranza 0,05 + 0,0013 x d fino a 300 m "
            "compresi, 0,45 m oltre (d distanza rilevata). Riferimento: la distanza misurata "
            "dell'archivio se presente, altrimenti la distanza piana dalle coordinate TAF. "
            "Scarto = ridotta - riferimento (la rilevata quando la coppia non ha coordinate). "
            "Distanze rilevate (orizzontali) "
            "ridotte all'ellissoide di Hayford con la quota media dei due PF sul raggio medio "
            "sqrt(M*N) alla latitudine della coppia, poi per le coppie Gauss-Boaga moltiplicate "
            "per il modulo di deformazione nel punto medio (PROJ, EPSG:3003/3004). Coppie "
            "Cassini-Soldner senza modulo, raggio a 42 gradi N. Quota media 0 (quota mancante in "
            "un PF) per: 0200/1-0300/06.\n"
            "PF1;PF2;Distanza_TAF;Distanza_misurata;Distanza_rilevata;Distanza_ridotta;"
            "Riferimento;Scarto;Tolleranza;Esito\n"
            "0200/1;0200/2;200,000;;200,400;200,412;TAF;0,412;0,311;FUORI TOLLERANZA\n"
            "0200/1;0300/06;;123,400;123,300;;MISURATA;0,000;0,210;OK\n";
        // The expected text has a prefix, a one-line explanation starting with '#', the column
        // header and one row per check. Numbers are written with three decimals and a decimal
        // comma.
        QCOMPARE(csv, expected);
    }

    void trianglesCsvAndText()
    {
        Triangle t;
        t.pf = {PfKey(u"0100", u"1"), PfKey(u"0100", u"2"), PfKey(u"0100A", u"10")};
        t.perimeter = 647.2135955;
        t.inside = true;
        t.minAngle = 53.130102;
        t.reliabilitySum = 6;
        Triangle second = t;
        second.inside = false;
        second.perimeter = 1000;
        second.minAngle = 15;
        second.reliabilitySum.reset();
        // Ranks 1 and 2 follow the order of the list passed in, and the 1500 appears in the
        // explanatory line as the distance limit.
        const ExportTable table = trianglesTable({t, second}, {1500, 5});
        const QByteArray csv = table.csv();
        const QByteArray lines = "Rango;PF1;PF2;PF3;Perimetro;Interno;Angolo_minimo;"
                                 "Attendibilita_somma\n"
                                 "1;0100/1;0100/2;0100A/10;647,214;SI;53,13;6\n"
                                 "2;0100/1;0100/2;0100A/10;1000,000;NO;15,00;\n";
        QVERIFY(csv.startsWith("\xEF\xBB\xBF# Triangolo fiduciale. Triangoli di PF entro 1500 m"));
        QVERIFY2(csv.endsWith(lines), csv.constData());
        // Four line breaks: the explanation, the header and the two triangle rows.
        QCOMPARE(csv.count('\n'), 4);
        // In the fixed-width form numbers are right-aligned. When the last cell is empty, as for
        // the second triangle's reliability sum, the line ends after the angle.
        const QString text = table.fixedWidth();
        QVERIFY2(text.endsWith(QStringLiteral(
                     "Rango  PF1     PF2     PF3       Perimetro  Interno  Angolo_minimo  "
                     "Attendibilita_somma\n"
                     "    1  0100/1  0100/2  0100A/10    647,214  SI               53,13  "
                     "                  6\n"
                     "    2  0100/1  0100/2  0100A/10   1000,000  NO               15,00\n")),
                 qPrintable(text));
    }

    void hostileText()
    {
        // A PF spelled like a formula or with a separator stays one text cell.
        ExportTable t;
        t.header = QStringList{"PF", "Valore"};
        t.numeric = {false, true};
        t.rows << QStringList{"=1+1;x", "1.5"};
        // The formula-like text is prefixed with an apostrophe and quoted because it holds the ';'
        // separator, while the numeric column turns "1.5" into "1,5".
        QVERIFY(t.csv().endsWith("PF;Valore\n\"'=1+1;x\";1,5\n"));
    }
};

QTEST_APPLESS_MAIN(TestSurveyExport)
#include "tst_surveyexport.moc"
