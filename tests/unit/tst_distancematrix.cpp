// Distances between the chosen PF in the system they share.
#include "PacketBuilder.h"

#include "core/geo/DistanceMatrix.h"
#include "core/geo/GaussBoaga.h"
#include "core/service/ResultTable.h"

#include <QTest>

using namespace tavix;

// table is loaded once in initTestCase and shared by every matrix row.
class TestDistanceMatrix : public QObject
{
    Q_OBJECT

    GaussBoagaConverter converter;
    ResultTable table;

private slots:
    void initTestCase()
    {
        // Rows 0-1: Gauss-Boaga 300 m east and 400 m north apart. Rows 2-3: the Monte Mario
        // observatory in either fuso. Rows 4-5: Cassini-Soldner of one origin; row 6 of another.
        QList<QByteArray> rows = {
            R"(PF="01" Foglio="0010" NordGauss="4600000" EstGauss="2300000" Fuso="EST" XCassini="1" YCassini="1" Origine_CS="A")",
            R"(PF="02" Foglio="0010" NordGauss="4600400" EstGauss="2300300" Fuso="EST" XCassini="2" YCassini="2" Origine_CS="A")",
            R"(PF="03" Foglio="0020" NordGauss="4644532.035" EstGauss="2308739.379" Fuso="EST")",
            R"(PF="04" Foglio="0020" NordGauss="4647159.219" EstGauss="1786287.015" Fuso="OVEST")",
            R"(PF="05" Foglio="0030" XCassini="-100" YCassini="50" Origine_CS="MONTE CAVO")",
            R"(PF="06" Foglio="0030" XCassini="-40" YCassini="-30" Origine_CS="MONTE CAVO ")",
            R"(PF="07" Foglio="0040" XCassini="0" YCassini="0" Origine_CS="GRANDE ORIGINE")",
        };
        // Rows 7 to 11 repeat row 0's point as PF 99, giving twelve rows so that selections of ten
        // and eleven can be built.
        for (int i = 0; i < 5; ++i)
            rows << R"(PF="99" NordGauss="4600000" EstGauss="2300000" Fuso="EST")";
        table.LoadPacket(buildPacket({{"PF"},
                                      {"Foglio"},
                                      {"XCassini", "r8"},
                                      {"YCassini", "r8"},
                                      {"NordGauss", "r8"},
                                      {"EstGauss", "r8"},
                                      {"Fuso"},
                                      {"Origine_CS"}},
                                     rows));
    }

    void matrix_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("system"); // empty: refused
        QTest::addColumn<double>("first");   // distance between the first two
        // 300 m east and 400 m north give 500 m.
        QTest::newRow("gauss-boaga") << QList<int>{0, 1} << "Gauss-Boaga fuso EST" << 500.0;
        // Rows 2 and 3 are one point given in fuso EST and fuso OVEST; this pair is reported in
        // OVEST and comes out 0 m apart.
        QTest::newRow("two fusi: one place") << QList<int>{2, 3} << "Gauss-Boaga fuso OVEST" << 0.0;
        // "MONTE CAVO" and "MONTE CAVO " match once trimmed; (-100,50) to (-40,-30) is 60 by 80,
        // so 100 m.
        QTest::newRow("cassini of one origin")
            << QList<int>{4, 5} << "Cassini-Soldner, origine MONTE CAVO" << 100.0;
        // Row 6 uses another Cassini origin and neither row has Gauss coordinates, so nothing is
        // shared.
        QTest::newRow("no common system") << QList<int>{4, 6} << "" << 0.0;
        // Row 4 has only Cassini coordinates, and row 0's origin is A, not MONTE CAVO.
        QTest::newRow("gauss-boaga missing on one") << QList<int>{0, 4} << "" << 0.0;
        QTest::newRow("one row") << QList<int>{0} << "" << 0.0;
        QTest::newRow("eleven rows") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << "" << 0.0;
        // Ten rows are accepted where eleven are refused; row 0 appears twice, so a repeated row
        // is allowed.
        QTest::newRow("ten rows") << QList<int>{0, 1, 2, 3, 7, 8, 9, 10, 11, 0}
                                  << "Gauss-Boaga fuso EST" << 500.0;
        // Row 40 is past the twelve rows loaded.
        QTest::newRow("row no longer shown") << QList<int>{0, 40} << "" << 0.0;
    }
    void matrix()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QString, system);
        QFETCH(double, first);
        const DistanceMatrix m = distanceMatrix(table, rows, converter);
        if (system.isEmpty()) {
            // A refusal gives an error text and an empty matrix.
            QVERIFY(!m.error.isEmpty());
            QCOMPARE(m.size(), 0);
            return;
        }
        QCOMPARE(m.error, QString());
        QCOMPARE(m.system, system);
        QCOMPARE(m.size(), int(rows.size()));
        QVERIFY(std::abs(m.at(0, 1) - first) < 0.01);
        // The matrix must be symmetric with a zero diagonal.
        QCOMPARE(m.at(1, 0), m.at(0, 1));
        QCOMPARE(m.at(0, 0), 0.0);
    }

    void copiedText()
    {
        const DistanceMatrix m = distanceMatrix(table, {0, 1}, converter);
        // The header cell holds the system and each PF is labelled with its foglio; cells are
        // tab-separated with three decimals, and every line ends in a newline.
        QCOMPARE(m.text(), QStringLiteral("Gauss-Boaga fuso EST\tPF 01 fg 0010\tPF 02 fg 0010\n"
                                          "PF 01 fg 0010\t0.000\t500.000\n"
                                          "PF 02 fg 0010\t500.000\t0.000\n"));
    }
};

QTEST_GUILESS_MAIN(TestDistanceMatrix)
#include "tst_distancematrix.moc"
