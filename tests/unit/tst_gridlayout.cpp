/*
 * Checks two parts of the result grid: FormatPicture, which renders a number through a picture of
 * 0, # and a point, and ApplyGridLayout, which reorders, titles, sizes, formats and shows or hides
 * a loaded table's fields. The picture rows fix the rounding, which is half away from zero, the
 * padding and the treatment of negative zero. The layout packets declare fields and mostly carry
 * no rows, since the layout is read from the field definitions. One case checks that values and
 * the packet text come through the layout unchanged.
 */
#include "PacketBuilder.h"

#include "core/grid/GridLayout.h"
#include "core/grid/PictureFormat.h"
#include "core/service/ResultTable.h"

#include <QTest>

using tavix::ResultTable;

namespace {

// The TAF fields in a server order unlike the grid's, Provincia first, an unknown field among
// them and XqYq last.
const QList<PacketField> ServerOrder = {
    {"Provincia", "string", 2},
    {"Foglio", "string", 4},
    {"Comune", "string", 5},
    {"PF", "string", 2},
    {"Sezione", "string", 1},
    {"XCassini", "r8"},
    {"Particella", "string", 10},
    {"NordGauss", "r8"},
    {"YCassini", "r8"},
    {"EstGauss", "r8"},
    {"Quota", "r8"},
    {"Extra1", "string", 3},
    {"Immagini", "string", 4},
    {"Attendibilita_A", "string", 2},
    {"Attendibilita_P", "string", 2},
    {"Rif_Planim", "string", 60},
    {"Rif_Altim", "string", 60},
    {"Annotazioni", "string", 250},
    {"Origine_CS", "string", 60},
    {"Fuso", "string", 5},
    {"Extra2", "r8"},
    {"FG_ORIG", "string", 4},
    {"PF_ORIG", "string", 2},
    {"ULTIMA_VARIAZIONE", "string", 10},
    {"CAUSALE", "string", 60},
    {"XqYq", "r8"},
};

// Names of the shown fields in their current order, as the grid would present them.
QStringList visibleNames(const ResultTable &table)
{
    QStringList names;
    for (int i = 0; i < table.fieldCount(); ++i)
        if (table.field(i).visible)
            names << table.field(i).name;
    return names;
}

} // namespace

class TestGridLayout : public QObject
{
    Q_OBJECT
private slots:
    void picture_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("text");
        QTest::newRow("three decimals") << 12345.5 << "####0.000"
                                        << "12345.500";
        // Integer digits beyond the picture are never cut: all seven digits stay, and the fraction
        // rounds to .322.
        QTest::newRow("integer digits beyond the picture") << 4987654.3216 << "####0.000"
                                                           << "4987654.322";
        QTest::newRow("below one") << 0.25 << "###0.000"
                                   << "0.250";
        QTest::newRow("zero") << 0.0 << "######0.000"
                              << "0.000";
        QTest::newRow("negative") << -12345.5 << "####0.000"
                                  << "-12345.500";
        // 2.0005 is stored just below the half in binary, yet the expected text rounds it up.
        QTest::newRow("half up, stored just below") << 2.0005 << "####0.000"
                                                    << "2.001";
        QTest::newRow("half away from zero") << -2.0005 << "####0.000"
                                             << "-2.001";
        // 0.0625 is an exact binary half of the third decimal and rounds up to 0.063.
        QTest::newRow("exact binary half") << 0.0625 << "0.000"
                                           << "0.063";
        QTest::newRow("below half") << 1.00049 << "0.000"
                                    << "1.000";
        // The carry runs through every digit and adds one: 99.9996 becomes 100.000.
        QTest::newRow("carry into a new digit") << 99.9996 << "###0.000"
                                                << "100.000";
        QTest::newRow("carry from below the first digit") << 0.0009 << "0.000"
                                                          << "0.001";
        // A negative value that rounds to zero loses its sign, as -0.0 does below.
        QTest::newRow("negative rounding to zero, no sign") << -0.0004 << "0.000"
                                                            << "0.000";
        QTest::newRow("negative zero") << -0.0 << "0.000"
                                       << "0.000";
        QTest::newRow("tiny") << 1e-12 << "0.000"
                              << "0.000";
        QTest::newRow("large") << 1e20 << "0.000"
                               << "100000000000000000000.000";
        // Leading zeros in the picture force padding: 7.5 gives 007.5.
        QTest::newRow("mandatory integer digits") << 7.5 << "000.0"
                                                  << "007.5";
        QTest::newRow("optional decimals dropped") << 5.0 << "0.##"
                                                   << "5";
        QTest::newRow("optional decimals kept") << 5.25 << "0.0#"
                                                << "5.25";
        // With only # before the point, 0.5 prints no integer digit.
        QTest::newRow("no integer digit asked") << 0.5 << "#.00"
                                                << ".50";
        // With no point in the picture, 2.5 rounds half away from zero to 3.
        QTest::newRow("no point") << 2.5 << "#0"
                                  << "3";
    }
    void picture()
    {
        QFETCH(double, value);
        QFETCH(QString, picture);
        QFETCH(QString, text);
        QCOMPARE(tavix::FormatPicture(value, picture), text);
    }

    void layoutOrdersTitlesAndHides()
    {
        ResultTable table;
        table.LoadPacket(buildPacket(ServerOrder, {}));
        // The shown fields must follow gridLayout's list and then the unlisted Extra1 and Extra2
        // in server order; the comparison is upper-cased, so case does not matter.
        tavix::ApplyGridLayout(table);

        QStringList expected;
        for (const tavix::GridColumnLayout &column : tavix::gridLayout())
            expected << QString::fromLatin1(column.field);
        expected << QStringLiteral("EXTRA1") << QStringLiteral("EXTRA2");
        QCOMPARE(visibleNames(table).join(u',').toUpper(), expected.join(u','));
        // All 26 fields remain. The hidden ones come last in server order, Provincia at 22 and
        // XqYq at 25.
        QCOMPARE(table.fieldCount(), 26);
        QCOMPARE(table.field(22).name, QStringLiteral("Provincia")); // unlisted keep their order
        QVERIFY(!table.field(22).visible);
        QCOMPARE(table.field(25).name, QStringLiteral("XqYq"));
        QVERIFY(!table.field(25).visible);

        const auto at = [&](const char *name) -> const tavix::Field & {
            return table.field(table.fieldByName(QLatin1String(name)));
        };
        QCOMPARE(at("Comune").displayTitle(), QStringLiteral("Comune"));
        // Comune keeps its own name as its title and gets width 0, unlike Sezione (25) and
        // Rif_Planim (152).
        QCOMPARE(at("Comune").displayWidth, 0);
        QCOMPARE(at("Sezione").displayTitle(), QStringLiteral("Sez"));
        QCOMPARE(at("Sezione").displayWidth, 25);
        QCOMPARE(at("Rif_Planim").displayTitle(), QStringLiteral("Riferimenti planimetrici"));
        QCOMPARE(at("Rif_Planim").displayWidth, 152);
        QCOMPARE(at("NordGauss").displayFormat, QStringLiteral("######0.000"));
        QCOMPARE(at("Quota").displayFormat, QStringLiteral("###0.000"));
        // Unlisted fields keep their names as titles and get no number format, even Extra2, which
        // is an r8.
        QCOMPARE(at("Extra1").displayTitle(), QStringLiteral("Extra1"));
        QVERIFY(at("Extra2").displayFormat.isEmpty());
    }

    // Missing fields close up; a coordinate declared as text gets no number format; the two
    // hidden columns are found in any case.
    void layoutOfAnOddPacket()
    {
        ResultTable table;
        // Names in mixed case, most grid fields absent, and xcassini declared as a 12-wide string.
        table.LoadPacket(buildPacket({{"xqyq", "r8"},
                                      {"Foglio", "string", 4},
                                      {"PROVINCIA", "string", 2},
                                      {"xcassini", "string", 12},
                                      {"comune", "string", 5}},
                                     {}));
        tavix::ApplyGridLayout(table);
        // Shown in grid order whatever their case, with the absent fields leaving no gaps.
        QCOMPARE(visibleNames(table),
                 QStringList({QStringLiteral("comune"), QStringLiteral("Foglio"),
                              QStringLiteral("xcassini")}));
        // The layout title still applies, but a coordinate held as text gets no number format.
        QCOMPARE(table.field(2).displayTitle(), QStringLiteral("X Cassini"));
        QVERIFY(table.field(2).displayFormat.isEmpty());
        // The hidden xqyq and PROVINCIA follow in their packet order.
        QCOMPARE(table.field(3).name, QStringLiteral("xqyq"));
        QCOMPARE(table.field(4).name, QStringLiteral("PROVINCIA"));
    }

    void layoutKeepsValuesAndPacket()
    {
        const QByteArray packet = buildPacket({{"XCassini", "r8"}, {"Comune", "string", 5}},
                                              {"XCassini=\"-12.3456\" Comune=\"L219\""});
        ResultTable table;
        table.LoadPacket(packet);
        // Neither the packet text nor the value text may change: -12.3456 keeps its four decimals.
        const QByteArray before = table.PacketText();
        tavix::ApplyGridLayout(table);
        QCOMPARE(table.textAt(0, table.fieldByName(QStringLiteral("XCassini"))),
                 QStringLiteral("-12.3456"));
        QCOMPARE(table.PacketText(), before);

        ResultTable closed;
        // A table that was never loaded stays inactive, and the call does not throw.
        tavix::ApplyGridLayout(closed); // nothing to lay out, no error
        QVERIFY(!closed.isActive());
    }
};

QTEST_GUILESS_MAIN(TestGridLayout)
#include "tst_gridlayout.moc"
