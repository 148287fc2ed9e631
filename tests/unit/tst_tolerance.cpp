// Tolerances of the 1988 survey rules by terrain, and the verdict on a difference.
#include "core/survey/Tolerance.h"

#include <QTest>

using namespace tavix;

// Data-driven Qt tests: each slot ending in `_data` fills a table of rows, and QTest runs the slot
// of the same name without the suffix once per row.
class TestTolerance : public QObject
{
    Q_OBJECT

private slots:
    // Five distances per terrain bracket the 300 m step. For urbano at 299.99 m the rule 0.05 +
    // 0.0013 × d gives 0.05 + 0.389987 = 0.439987. At 300 m it gives 0.440, and just past 300 m it
    // is the flat 0.45. The accidentato column reaches its flat 0.70 exactly at 300 m, so it shows
    // no step.
    void tolerance_data()
    {
        QTest::addColumn<QString>("terrain");
        QTest::addColumn<double>("measured");
        QTest::addColumn<double>("expected");
        // clang-format off
        const struct { const char *terrain; double at[5]; } rows[] = {
            //                 10      299.99    300    300.01  500
            {"urbano",       {0.063, 0.439987, 0.440, 0.45, 0.45}},
            {"pianeggiante", {0.066, 0.529984, 0.530, 0.55, 0.55}},
            {"accidentato",  {0.120, 0.699980, 0.700, 0.70, 0.70}},
        };
        // clang-format on
        const double distances[5] = {10, 299.99, 300, 300.01, 500};
        // Three terrains times five distances make 15 rows. Each row is named like "urbano at
        // 299.99 m", because %g prints 299.99 as written.
        for (const auto &r : rows)
            for (int i = 0; i < 5; ++i)
                QTest::addRow("%s at %g m", r.terrain, distances[i])
                    << QString::fromLatin1(r.terrain) << distances[i] << r.at[i];
    }

    void tolerance()
    {
        QFETCH(QString, terrain);
        QFETCH(double, measured);
        QFETCH(double, expected);
        const std::optional<Terrain> t = parseTerrain(terrain);
        QVERIFY(t);
        // The parsed terrain must print back as the exact lower-case word it was parsed from.
        QCOMPARE(terrainName(*t), terrain);
        // An absolute bound of 1e-9 is used, not QCOMPARE's relative fuzz. On failure the actual
        // value is printed to nine decimals.
        QVERIFY2(std::abs(tavix::tolerance(*t, measured) - expected) < 1e-9,
                 qPrintable(QString::number(tavix::tolerance(*t, measured), 'f', 9)));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        // Surrounding blanks and capitals are accepted.
        QTest::newRow("any case, blanks around") << " Accidentato " << true;
        // Only whole terrain words parse: a prefix such as "urb" is refused.
        QTest::newRow("abbreviation") << "urb" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("another word") << "montano" << false;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, known);
        QCOMPARE(parseTerrain(text).has_value(), known);
    }

    void verdict_data()
    {
        QTest::addColumn<double>("difference");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<QString>("verdict");
        // A difference equal to the tolerance passes, and a negative one is judged by its size.
        QTest::newRow("equal to the tolerance") << 0.45 << 0.45 << "OK";
        QTest::newRow("negative, equal") << -0.44 << 0.44 << "OK";
        QTest::newRow("one millimetre over") << 0.451 << 0.45 << "FUORI TOLLERANZA";
        QTest::newRow("negative, over") << -0.451 << 0.45 << "FUORI TOLLERANZA";
        // 0.4399870 prints as 0.440: what is shown equal is not out of tolerance.
        QTest::newRow("over by less than shown") << 0.4403 << 0.439987 << "OK";
        // A NaN difference is out of tolerance.
        QTest::newRow("not a number") << qQNaN() << 0.45 << "FUORI TOLLERANZA";
    }

    void verdict()
    {
        QFETCH(double, difference);
        QFETCH(double, tolerance);
        QFETCH(QString, verdict);
        // The verdict is compared through its printed text, so the exact wording is part of what
        // is checked.
        QCOMPARE(verdictText(verdictOf(difference, tolerance)), verdict);
    }
};

QTEST_APPLESS_MAIN(TestTolerance)
#include "tst_tolerance.moc"
