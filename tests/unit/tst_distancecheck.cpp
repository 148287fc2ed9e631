// The reference of a surveyed distance (the archive's measured distance, else the TAF plane
// distance) and the check against it; the archive's measured distances looked up by pair.
#include "PacketBuilder.h"

#include "core/geo/GaussBoaga.h"
#include "core/service/Error.h"
#include "core/service/ResultTable.h"
#include "core/survey/DistanceCheck.h"
#include "core/survey/MeasuredDistances.h"

#include <QTest>

using namespace tavix;

// The fixtures are built once in initTestCase and shared by every row of check: result holds the
// PF rows, answer the archive's measured distances, and measured is derived from answer.
class TestDistanceCheck : public QObject
{
    Q_OBJECT

    GaussBoagaConverter converter;
    PlaneReduction reduction;
    ResultTable result, answer;
    MeasuredDistances measured;

private slots:
    void initTestCase()
    {
        // 0200/1-2-7: Gauss-Boaga near ROMA, 1-2 500 m apart; 1-2 also Cassini of origin A.
        // 0200/3-4: Cassini only, origin A, 200 m apart; 0300/5 Cassini of origin B; 0300/06
        // no coordinates and no height.
        result.LoadPacket(buildPacket(
            {{"Foglio"},
             {"PF"},
             {"XCassini", "r8"},
             {"YCassini", "r8"},
             {"NordGauss", "r8"},
             {"EstGauss", "r8"},
             {"Quota", "r8"},
             {"Origine_CS"},
             {"Fuso"}},
            {R"(Foglio="0200" PF="1" XCassini="0" YCassini="0" NordGauss="4641000" EstGauss="2311000" Quota="50" Origine_CS="A" Fuso="EST")",
             R"(Foglio="0200" PF="2" XCassini="400" YCassini="300" NordGauss="4641400" EstGauss="2311300" Quota="70" Origine_CS="A" Fuso="EST")",
             R"(Foglio="0200" PF="3" XCassini="1000" YCassini="1000" Quota="20" Origine_CS="A")",
             R"(Foglio="0200" PF="4" XCassini="1200" YCassini="1000" Quota="40" Origine_CS=" A ")",
             R"(Foglio="0300" PF="5" XCassini="1000" YCassini="1100" Quota="40" Origine_CS="B")",
             R"(Foglio="0300" PF="06")",
             R"(Foglio="0200" PF="7" NordGauss="4641000" EstGauss="2311200" Fuso="EST")"}));
        // Pairs as the service writes them, the smaller first; one with a bad distance.
        answer.LoadPacket(buildPacket(
            {{"Comune"},
             {"Foglio1"},
             {"PF1"},
             {"Foglio2"},
             {"PF2"},
             {"Distanza", "r8"},
             {"SQM", "r8"},
             {"Protocollo"},
             {"Data_Rilievo"}},
            {R"(Comune="H501" Foglio1="0200" PF1="1" Foglio2="0200" PF2="2" Distanza="500.12" SQM="0.01" Protocollo="RM0001" Data_Rilievo="120305")",
             R"(Comune="H501" Foglio1="0200" PF1="3" Foglio2="0300" PF2="06" Distanza="123.4" Protocollo="RM0002" Data_Rilievo="120306")",
             R"(Comune="H501" Foglio1="0200" PF1="3" Foglio2="0200" PF2="4" Distanza="-5" Protocollo="RM0003" Data_Rilievo="120307")"}));
        // The -5 m pair 0200/3 to 0200/4 is left out, so leftOut is 1 and that pair cannot be
        // found; the row without SQM is still kept, with sqm empty.
        measured = MeasuredDistances::fromTable(answer);
    }

    void measuredModel()
    {
        QCOMPARE(measured.leftOut(), 1);
        // Looked up in the reverse order from the archive row, with leading zeros swapped (6 for
        // 06, 03 for 3), so lookup ignores both the order and the zeros.
        const MeasuredDistance *m = measured.find(PfKey(u"0300", u"6"), PfKey(u"0200", u"03"));
        QVERIFY(m);
        QCOMPARE(m->metres, 123.4);
        QVERIFY(!m->sqm);
        QCOMPARE(m->protocollo, QStringLiteral("RM0002"));
        QVERIFY(!measured.find(PfKey(u"0200", u"3"), PfKey(u"0200", u"4")));
        // Only one pair touches 0200/3, the one with 0300/06, because its pair with 0200/4 was
        // dropped.
        QCOMPARE(measured.of(PfKey(u"0200", u"3")).size(), std::size_t(1));
        // The single entry for 0200/1 names 0200/2 as the other PF.
        QCOMPARE(measured.of(PfKey(u"0200", u"1")).front()->second.text(), u"0200/2");
        ResultTable wrong;
        // A table with only Foglio1 and PF1 lacks the distance columns, so fromTable throws
        // instead of returning an empty set.
        wrong.LoadPacket(buildPacket({{"Foglio1"}, {"PF1"}}, {}));
        QVERIFY_THROWS_EXCEPTION(Error, MeasuredDistances::fromTable(wrong));
    }

    void check_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<double>("surveyed");
        QTest::addColumn<QString>("reference"); // empty: refused
        QTest::addColumn<double>("taf");        // NaN: none
        QTest::addColumn<QString>("system");
        // The mean of the two archive Quota values (50 and 70 give 60), or 0 when either PF has
        // none.
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("verdict");
        const double none = qQNaN();
        // 0200/1 and 0200/2 have a measured 500.12 m, so 500.10 is checked against that, although
        // the plane distance is exactly 500 m (300 east, 400 north).
        QTest::newRow("measured present: against it, not the plane")
            << "0200/1"
            << "0200/2" << 500.10 << "MISURATA" << 500.0 << "Gauss-Boaga fuso EST" << 60.0 << "OK";
        // Typed as 02 then 1, the pair still finds the 500.12 m measure; 499.60 is 0.52 m short,
        // which the urban tolerance rejects.
        QTest::newRow("measured present, pair typed the other way, leading zero")
            << "0200/02"
            << "0200/1" << 499.60 << "MISURATA" << 500.0 << "Gauss-Boaga fuso EST" << 60.0
            << "FUORI TOLLERANZA";
        // 0200/7 has no Quota, so the height is 0 and not from the archive; the plane distance is
        // 200 m due east.
        QTest::newRow("measured absent: Gauss-Boaga, no height for one")
            << "0200/1"
            << "0200/7" << 200.0 << "TAF" << 200.0 << "Gauss-Boaga fuso EST" << 0.0 << "OK";
        QTest::newRow("measured absent: 0.4 m longer is out")
            << "0200/1"
            << "0200/7" << 200.4 << "TAF" << 200.0 << "Gauss-Boaga fuso EST" << 0.0
            << "FUORI TOLLERANZA";
        // PF 4's origin " A " matches PF 3's A once the blanks are trimmed; the Cassini distance
        // is 1200 - 1000 = 200 m.
        QTest::newRow("Cassini only, one origin (blanks ignored)")
            << "0200/3"
            << "0200/4" << 200.0 << "TAF" << 200.0 << "Cassini-Soldner, origine A" << 30.0 << "OK";
        // 0300/06 has no coordinates, but the measured 123.4 m is enough: there is no plane
        // distance and the system is empty.
        QTest::newRow("measured present, one PF without coordinates")
            << "0200/3"
            << "0300/6" << 123.3 << "MISURATA" << none << "" << 0.0 << "OK";
        // PF 3 and PF 5 use origins A and B, so they share no system and have no measured distance
        // to fall back on.
        QTest::newRow("two origins refused") << "0200/3"
                                             << "0300/5" << 100.0 << "" << none << "" << 0.0 << "";
        QTest::newRow("one PF without coordinates refused")
            << "0200/1"
            << "0300/06" << 100.0 << "" << none << "" << 0.0 << "";
        QTest::newRow("unknown PF") << "0200/1"
                                    << "0200/99" << 100.0 << "" << none << "" << 0.0 << "";
        // A negative surveyed length is refused even though this pair has a measured distance.
        QTest::newRow("negative distance") << "0200/1"
                                           << "0200/2" << -500.0 << "" << none << "" << 0.0 << "";
        // 0200/01 is the same PF as 0200/1 once the leading zero is ignored.
        QTest::newRow("same PF twice") << "0200/1"
                                       << "0200/01" << 1.0 << "" << none << "" << 0.0 << "";
    }

    void check()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(double, surveyed);
        QFETCH(QString, reference);
        QFETCH(double, taf);
        QFETCH(QString, system);
        QFETCH(double, height);
        QFETCH(QString, verdict);
        const DistanceChecker checker(result, measured, converter, reduction);
        // The optional from parsePfKey is dereferenced without a check, so every row's text must
        // parse.
        const PfKey a = *parsePfKey(first), b = *parsePfKey(second);
        // A refused row must throw an Error whose message contains the second PF as its key prints
        // it.
        if (reference.isEmpty()) {
            try {
                checker.check(a, b, surveyed, Terrain::Urbano);
                QFAIL("not refused");
            } catch (const Error &e) {
                const QString message = QString::fromUtf8(e.what());
                QVERIFY2(message.contains(b.text()), qPrintable(message));
            }
            return;
        }
        const DistanceCheck c = checker.check(a, b, surveyed, Terrain::Urbano);
        QCOMPARE(referenceName(c.reference), reference);
        // The plane distance and its reduction are present or absent together, depending on
        // whether the pair shares a system.
        QCOMPARE(c.tafDistance.has_value(), !std::isnan(taf));
        QCOMPARE(c.reduced.has_value(), !std::isnan(taf));
        if (c.tafDistance)
            QVERIFY(std::abs(*c.tafDistance - taf) < 1e-6);
        QCOMPARE(c.system, system);
        QCOMPARE(c.height.metres, height);
        QCOMPARE(c.height.fromArchive, height != 0.0);
        QCOMPARE(verdictText(c.verdict), verdict);
        // The tolerance depends only on the terrain and the surveyed length, not on the reference
        // used.
        QCOMPARE(c.tolerance, tolerance(Terrain::Urbano, surveyed));
        // Against a measured distance, the difference is the reduced length (or the raw surveyed
        // one when there is no reduction) minus the archive value, e.g. 123.3 - 123.4 = -0.1 for
        // 0200/3 to 0300/6; against TAF, it is the reduced length minus the plane distance.
        const double expected = c.reference == ReferenceKind::Misurata
                                    ? c.reduced.value_or(surveyed) - *c.archiveDistance
                                    : *c.reduced - *c.tafDistance;
        QCOMPARE(c.difference, expected);
        if (c.reduced) // the reduction stays within a few tens of ppm here
            QVERIFY(std::abs(*c.reduced / surveyed - 1) < 5e-4);
    }
};

QTEST_GUILESS_MAIN(TestDistanceCheck)
#include "tst_distancecheck.moc"
