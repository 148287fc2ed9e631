/*
 * Tests the zone filter, which writes each row's distance from a centre into XqYq and keeps only
 * the rows closer than the radius, together with the list-file output and the dropped-point
 * helpers. The fixture packets are built in memory and loaded into a ResultTable; ApplyZoneFilter
 * then picks Cassini or Gauss-Boaga from the current row, and the tests check the visible rows,
 * the written distances, the filter text, and that a failure leaves the table untouched. The
 * rounding tests compare zoneDistanceValue bit for bit with "%.3f" as printed and read back.
 */
#include "PacketBuilder.h"

#include "core/grid/GridLayout.h"
#include "core/listprint/ListFile.h"
#include "core/service/Error.h"
#include "core/service/ResultTable.h"
#include "core/zone/DroppedPoint.h"
#include "core/zone/ZoneFilter.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tavix;

namespace {

// Typed fields: strings with their widths and r8 numbers. XqYq is the field the filter writes
// distances into.
const QList<PacketField> Fields = {
    {"Comune", "string", 5}, {"Sezione", "string", 1}, {"Foglio", "string", 4},
    {"PF", "string", 2},     {"XCassini", "r8"},       {"YCassini", "r8"},
    {"NordGauss", "r8"},     {"EstGauss", "r8"},       {"XqYq", "r8"},
};

// Distances from PF 01, Cassini / Gauss-Boaga: 02 100.000 / 99.999, 03 99.999 / 100.000,
// 04 50 / none, 05 none / 10, 06 neither pair complete.
QByteArray circleFixture()
{
    // A field a row omits stays empty, which makes 04 Cassini only, 05 Gauss-Boaga only and 06
    // incomplete in both.
    return buildPacket(
        Fields,
        {
            R"(Comune="H501" Foglio="0001" PF="01" XCassini="1000" YCassini="2000" NordGauss="4990000" EstGauss="1395000")",
            R"(Comune="H501" Foglio="0001" PF="02" XCassini="1100" YCassini="2000" NordGauss="4990099.999" EstGauss="1395000")",
            R"(Comune="H501" Foglio="0001" PF="03" XCassini="1099.999" YCassini="2000" NordGauss="4990100" EstGauss="1395000")",
            R"(Comune="H501" Foglio="0002" PF="04" XCassini="1000" YCassini="2050")",
            R"(Comune="H501" Foglio="0002" PF="05" NordGauss="4990010" EstGauss="1395000")",
            R"(Comune="H501" Foglio="0002" PF="06" XCassini="1000" NordGauss="4990000")",
        });
}

// Reads the rows left after filtering, in table order, since rowCount and textAt see only those.
QStringList shownPfs(const ResultTable &table)
{
    QStringList pfs;
    const int pf = table.fieldByName(QStringLiteral("PF"));
    for (int row = 0; row < table.rowCount(); ++row)
        pfs << table.textAt(row, pf);
    return pfs;
}

// Reloads the packet into a fresh table so that rows hidden by the filter are searched too;
// returns "?" when the PF is absent.
QString xqyqOf(const ResultTable &table, const QString &pf)
{
    ResultTable copy;
    copy.LoadPacket(table.PacketText());
    const int pfField = copy.fieldByName(QStringLiteral("PF"));
    for (int row = 0; row < copy.rowCount(); ++row)
        if (copy.textAt(row, pfField) == pf)
            return copy.textAt(row, copy.fieldByName(QStringLiteral("XqYq")));
    return QStringLiteral("?");
}

// 400 bytes leave room for the largest inputs: 1e300 printed with "%.3f" has 301 integer digits
// plus ".000".
double viaPrintf(double d)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.3f", d);
    return std::strtod(text, nullptr);
}

// Compares representations rather than using ==, so 0.0 and -0.0 count as different.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class TestZoneFilter : public QObject
{
    Q_OBJECT

private slots:
    // The quick rounding must agree with "%.3f" read back, bit for bit, also next to the
    // halves where the two could part.
    void distanceValueIsWhatPrintfWrites()
    {
        // The halves at the third decimal (0.0005, 2.0005, 99.9995) are where quick rounding and
        // printf can disagree; 4e15 and 1e300 are beyond the point where three decimals are still
        // representable.
        const double tricky[] = {0,        0.0005,  0.0015,   0.0625,   2.0005,       99.9995,
                                 100.0045, 100.004, 0.000499, 1e-9,     1234567.8905, 9999999.9995,
                                 4e15,     1e300,   123.4565, 0.1 + 0.2};
        for (double d : tricky)
            QVERIFY2(sameBits(zoneDistanceValue(d), viaPrintf(d)),
                     qPrintable(QString::number(d, 'g', 17)));
        // A fixed seed keeps the 200000 cases the same on every run.
        QRandomGenerator random(20261212);
        for (int i = 0; i < 200000; ++i) {
            const double scale = std::pow(10.0, random.bounded(8));
            // A random midpoint between two thousandths: with scale 100 and 0.3217 drawn,
            // floor(32170) + 0.5 gives 32170.5, so near is 32.1705.
            const double near = (std::floor(random.generateDouble() * scale * 1000) + 0.5) / 1000;
            // Odd i tests a plain random value below scale; even i tests the double next to the
            // midpoint, towards zero when i % 4 is 2 and upwards when it is 0.
            const double d =
                i % 2 ? random.generateDouble() * scale : std::nextafter(near, i % 4 ? 0.0 : 1e300);
            QVERIFY2(sameBits(zoneDistanceValue(d), viaPrintf(d)),
                     qPrintable(QString::number(d, 'g', 17)));
        }
    }

    void filterExpressionRoundsTheRadius()
    {
        // The radius in the expression is rounded to two decimals: 0.004 becomes 0.00 and 100.006
        // becomes 100.01.
        QCOMPARE(zoneFilterExpression(0.004), QStringLiteral("XqYq<0.00"));
        QCOMPARE(zoneFilterExpression(100.004), QStringLiteral("XqYq<100.00"));
        QCOMPARE(zoneFilterExpression(100.006), QStringLiteral("XqYq<100.01"));
    }

    void zoneRule_data()
    {
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<double>("north");
        QTest::addColumn<double>("east");
        QTest::addColumn<double>("radius");
        QTest::addColumn<QStringList>("inside");

        const QStringList none;
        // Current row 3 (PF 04) has no NordGauss: Cassini for every row.
        QTest::newRow("Cassini, 0.004 is 0.00: not even the centre")
            << 3 << 1000.0 << 2000.0 << 0.004 << none;
        QTest::newRow("Cassini, 0.01: the centre")
            << 3 << 1000.0 << 2000.0 << 0.01 << QStringList{"01"};
        // 02 at 100.000 is not below 100.00; 03 at 99.999 and 04 at 50 are.
        QTest::newRow("Cassini, 100.004 is 100.00: 100.000 out, 99.999 in")
            << 3 << 1000.0 << 2000.0 << 100.004 << QStringList{"01", "03", "04"};
        QTest::newRow("Cassini, 100.006 is 100.01")
            << 3 << 1000.0 << 2000.0 << 100.006 << QStringList{"01", "02", "03", "04"};
        // With no current row the filter falls back on Cassini.
        QTest::newRow("no current row: Cassini")
            << -1 << 1000.0 << 2000.0 << 100.006 << QStringList{"01", "02", "03", "04"};
        // Current row 0 (PF 01) has a NordGauss: Gauss-Boaga, rows without it never pass.
        QTest::newRow("Gauss-Boaga, 100.004")
            << 0 << 4990000.0 << 1395000.0 << 100.004 << QStringList{"01", "02", "05"};
        // Even an enormous radius keeps out 04 and 06, which have no Gauss-Boaga pair.
        QTest::newRow("Gauss-Boaga, huge radius")
            << 0 << 4990000.0 << 1395000.0 << 1e7 << QStringList{"01", "02", "03", "05"};
    }

    void zoneRule()
    {
        QFETCH(int, currentRow);
        QFETCH(double, north);
        QFETCH(double, east);
        QFETCH(double, radius);
        QFETCH(QStringList, inside);
        ResultTable table;
        table.LoadPacket(circleFixture());
        // The return value is the number of rows that passed, and the table keeps the expression
        // as its filter text.
        QCOMPARE(ApplyZoneFilter(table, currentRow, north, east, radius), inside.size());
        QCOMPARE(shownPfs(table), inside);
        QCOMPARE(table.filter(), zoneFilterExpression(radius));
        QVERIFY(table.isFiltered());
    }

    // What the list and the grid show afterwards: each row's distance, radius + 1 without one.
    void distancesAreWrittenIntoEveryRow()
    {
        ResultTable table;
        table.LoadPacket(circleFixture());
        // The radius 100.004 gives the rows lacking a pair 101.004, which is above the rounded
        // bound 100.00, so they never pass; 02's 100.000 is written as 100.
        ApplyZoneFilter(table, 3, 1000, 2000, 100.004);
        QCOMPARE(xqyqOf(table, "02"), QStringLiteral("100"));
        QCOMPARE(xqyqOf(table, "03"), QStringLiteral("99.999"));
        QCOMPARE(xqyqOf(table, "04"), QStringLiteral("50"));
        QCOMPARE(xqyqOf(table, "05"), QStringLiteral("101.004"));
        QCOMPARE(xqyqOf(table, "06"), QStringLiteral("101.004"));
    }

    // The second call filters all rows again, not just the one visible after the first, so a
    // larger radius brings hidden rows back.
    void aLargerSecondRadiusBringsRowsBack()
    {
        ResultTable table;
        table.LoadPacket(circleFixture());
        QCOMPARE(ApplyZoneFilter(table, 3, 1000, 2000, 0.01), 1);
        // The current row now counts the filtered rows: row 0 is PF 01, which has Gauss-Boaga.
        QCOMPARE(ApplyZoneFilter(table, 0, 4990000, 1395000, 1e7), 4);
        QCOMPARE(shownPfs(table), (QStringList{"01", "02", "03", "05"}));
    }

    // Coordinates a packet declares as texts are read as numbers all the same.
    void textCoordinates()
    {
        ResultTable table;
        table.LoadPacket(
            buildPacket({{"PF"}, {"XCassini"}, {"YCassini"}, {"NordGauss"}, {"XqYq", "r8"}},
                        {R"(PF="01" XCassini="3" YCassini="4")",
                         R"(PF="02" XCassini="30" YCassini="40")", R"(PF="03" XCassini="30")"}));
        // Untyped coordinates still count: 01 at (3, 4) is 5 from (0, 0) and passes, 02 lies at 50
        // and 03 has no Y.
        QCOMPARE(ApplyZoneFilter(table, 0, 0, 0, 10), 1);
        QCOMPARE(table.textAt(0, table.fieldByName(QStringLiteral("XqYq"))), QStringLiteral("5"));
    }

    // Each row gives a packet that must make the filter throw and the message expected; "1,5" uses
    // a comma, so it is not read as a number.
    void aFailureChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QString>("message");
        QTest::newRow("no XqYq")
            << buildPacket({{"PF"}, {"XCassini", "r8"}, {"YCassini", "r8"}, {"NordGauss", "r8"}},
                           {R"(PF="01" XCassini="1" YCassini="2")"})
            << QStringLiteral("Campo 'XqYq' non trovato");
        QTest::newRow("coordinate not a number")
            << buildPacket({{"PF"}, {"XCassini"}, {"YCassini"}, {"NordGauss"}, {"XqYq", "r8"}},
                           {R"(PF="01" XCassini="1" YCassini="2" XqYq="7")",
                            R"(PF="02" XCassini="1,5" YCassini="2")"})
            << QStringLiteral("Il valore '1,5' del campo 'XCassini' non è un numero");
    }

    // The second packet's first row already holds XqYq 7, so any distance written before the bad
    // row 02 was met would show as a change in PacketText.
    void aFailureChangesNothing()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QString, message);
        ResultTable table;
        table.LoadPacket(packet);
        const QByteArray before = table.PacketText();
        try {
            ApplyZoneFilter(table, 0, 0, 0, 10);
            // Reaching this line means nothing was thrown.
            QFAIL("no error");
        } catch (const Error &e) {
            QCOMPARE(e.text(), message);
        }
        QCOMPARE(table.PacketText(), before);
        QVERIFY(!table.isFiltered());
        QCOMPARE(table.filter(), QString());
    }

    // The list file puts the field names on the first line, separates values with "##", ends each
    // line with CRLF, decodes entities, and writes è and € as the single bytes E8 and 80.
    void listFileBytes()
    {
        const QList<PacketField> fields = {{"Comune", "string", 5}, {"Sezione", "string", 1},
                                           {"Foglio", "string", 4}, {"PF", "string", 2},
                                           {"XCassini", "r8"},      {"Annotazioni"},
                                           {"XqYq", "r8"}};
        // Annotazioni has no type, and an empty XqYq still gets its separator, so each line ends
        // in "##" followed by nothing.
        ResultTable table;
        table.LoadPacket(buildPacket(
            fields,
            {R"(Comune="H501" Sezione="A" Foglio="0010" PF="01" XCassini="-12345.5" Annotazioni="muro &amp; spigolo")",
             R"(Comune="H501" Foglio="0010" PF="02" XCassini="100" Annotazioni="caffè € ## a capo&#13;&#10;qui")",
             R"(Comune="H501" Foglio="012A" PF="07" XCassini="0.125")"}));
        // Values as they are, even a "##" or a line break; an empty Sezione leaves "####".
        QCOMPARE(ListFileBytes(table),
                 QByteArray("Comune##Sezione##Foglio##PF##XCassini##Annotazioni##XqYq\r\n"
                            "H501##A##0010##01##-12345.5##muro & spigolo##\r\n"
                            "H501####0010##02##100##caff\xE8 \x80 ## a capo\r\nqui##\r\n"
                            "H501####012A##07##0.125####\r\n"));
    }

    // Only the rows that pass are printed, in the grid's field order; 04's missing NordGauss and
    // EstGauss leave "######" before its distance of 50.
    void listFileOfAZoneResult()
    {
        ResultTable table;
        table.LoadPacket(circleFixture());
        ApplyGridLayout(table); // the grid's field order, as the window prints it
        ApplyZoneFilter(table, 3, 1000, 2000, 100.004);
        QCOMPARE(
            ListFileBytes(table),
            QByteArray(
                "Comune##Sezione##Foglio##PF##XCassini##YCassini##NordGauss##EstGauss##XqYq\r\n"
                "H501####0001##01##1000##2000##4990000##1395000##0\r\n"
                "H501####0001##03##1099.999##2000##4990100##1395000##99.999\r\n"
                "H501####0002##04##1000##2050######50\r\n"));
    }

    // droppedPoint formats a row's pair with three decimals; when Gauss-Boaga is asked for but
    // missing, it reports incomplete and gives 0.000 for both values.
    void droppedRowsAndDistances()
    {
        const QMap<QString, QString> cassiniOnly{{"XCassini", "-12345.5"}, {"YCassini", "2000"}};
        QVERIFY(!usesGauss(cassiniOnly));
        const DroppedPoint cassini = droppedPoint(cassiniOnly, false);
        QVERIFY(cassini.complete);
        QCOMPARE(cassini.first, QStringLiteral("-12345.500"));
        QCOMPARE(cassini.second, QStringLiteral("2000.000"));
        const DroppedPoint noGauss = droppedPoint(cassiniOnly, true);
        QVERIFY(!noGauss.complete);
        QCOMPARE(noGauss.first, QStringLiteral("0.000"));
        QCOMPARE(noGauss.second, QStringLiteral("0.000"));
        QVERIFY(usesGauss({{"NordGauss", "4990000.25"}, {"EstGauss", "1395000"}}));
        QCOMPARE(droppedPoint({{"NordGauss", "4990000.25"}, {"EstGauss", "1395000"}}, true).first,
                 QStringLiteral("4990000.250"));

        // A difference of (3, 4) gives 5.000 whichever point comes first; an empty or "-"
        // coordinate gives an empty text instead of a distance.
        QCOMPARE(distanceText("1000.000", "3000.000", "1003.000", "3004.000"),
                 QStringLiteral("5.000"));
        QCOMPARE(distanceText("1003", "3004", "1000", "3000"), QStringLiteral("5.000"));
        QCOMPARE(distanceText("4990000.25", "1395000", "4990000.25", "1395000"),
                 QStringLiteral("0.000"));
        QCOMPARE(distanceText("1000", "", "1003", "3004"), QString());
        QCOMPARE(distanceText("1000", "-", "1003", "3004"), QString());
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestZoneFilter)
#include "tst_zonefilter.moc"
