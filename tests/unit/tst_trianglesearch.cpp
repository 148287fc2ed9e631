// The fiducial triangle around a survey point: admissibility at its edges, ranking, and the
// pruned grid search against plain enumeration of every triple.
#include "PacketBuilder.h"

#include "core/geo/GaussBoaga.h"
#include "core/service/Error.h"
#include "core/service/ResultTable.h"
#include "core/survey/TriangleSearch.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <random>

using namespace tavix;

namespace {

// Around a point of fuso Ovest; offsets in metres east and north.
constexpr double E0 = 1600000, N0 = 5000000;

// One fiducial point as placed around (E0, N0), with offsets in metres and a reliability code.
struct Pf
{
    double east, north;
    // An empty code writes no Attendibilita_P attribute at all for that row.
    const char *reliability; // "" for none
};

// Row i gets PF number i + 1 on sheet 0100, with Gauss-Boaga coordinates at E0/N0 plus the
// offsets. Its Cassini values are the bare offsets, with XCassini holding the north offset and
// YCassini the east one, all on origin "A".
QByteArray packetOf(const QList<Pf> &pfs)
{
    QList<QByteArray> rows;
    for (int i = 0; i < pfs.size(); ++i)
        rows << QStringLiteral(R"(Foglio="0100" PF="%1" NordGauss="%2" EstGauss="%3" )"
                               R"(Fuso="OVEST" XCassini="%4" YCassini="%5" Origine_CS="A"%6)")
                    .arg(i + 1)
                    .arg(N0 + pfs[i].north, 0, 'f', 3)
                    .arg(E0 + pfs[i].east, 0, 'f', 3)
                    .arg(pfs[i].north, 0, 'f', 3)
                    .arg(pfs[i].east, 0, 'f', 3)
                    .arg(*pfs[i].reliability
                             ? QStringLiteral(R"( Attendibilita_P="%1")").arg(pfs[i].reliability)
                             : QString())
                    .toUtf8();
    // The r8 type marks the four coordinate fields as reals; the other fields are left untyped.
    return buildPacket({{"Foglio"},
                        {"PF"},
                        {"NordGauss", "r8"},
                        {"EstGauss", "r8"},
                        {"Fuso"},
                        {"XCassini", "r8"},
                        {"YCassini", "r8"},
                        {"Origine_CS"},
                        {"Attendibilita_P"}},
                       rows);
}

// SurveyPosition takes north before east.
SurveyPosition gaussAt(double east, double north)
{
    return {CommonPlane::GaussBoaga, Fuso::Ovest, QString(), N0 + north, E0 + east};
}

// The table argument is unused. Each triangle prints as its three PF numbers, and the triangles
// are joined by ", ". An empty result gives "".
QString listed(const ResultTable &table, const std::vector<Triangle> &found)
{
    Q_UNUSED(table);
    QStringList out;
    for (const Triangle &t : found)
        out << QStringLiteral("%1 %2 %3").arg(t.pf[0].pf(), t.pf[1].pf(), t.pf[2].pf());
    return out.join(QLatin1String(", "));
}

// Every triple, the rules written out plainly: the reference for the pruned search.
std::vector<std::array<int, 3>> everyTriple(const QList<Pf> &pfs, double px, double py,
                                            double radius, int count)
{
    // Perimeter in whole millimetres, so that equal perimeters compare exactly and the reliability
    // sum decides ties.
    struct Found
    {
        long long mm;
        int sum;
        std::array<int, 3> rows;
    };
    std::vector<Found> all;
    // A PF exactly at the radius still counts.
    auto within = [&](int i) { return std::hypot(pfs[i].east - px, pfs[i].north - py) <= radius; };
    const int n = int(pfs.size());
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                if (!within(i) || !within(j) || !within(k))
                    continue;
                const int v[3] = {i, j, k};
                double len[3], minAngle = 180;
                int outside = 0, edge = 0;
                // Twice the signed area of i-j-k. Its sign gives the winding, and it is zero when
                // the three are collinear.
                const double area = (pfs[j].east - pfs[i].east) * (pfs[k].north - pfs[i].north) -
                                    (pfs[j].north - pfs[i].north) * (pfs[k].east - pfs[i].east);
                for (int e = 0; e < 3; ++e) {
                    const Pf &a = pfs[v[e]], &b = pfs[v[(e + 1) % 3]], &c = pfs[v[(e + 2) % 3]];
                    len[e] = std::hypot(b.east - a.east, b.north - a.north);
                    // The cross product of the edge a→b with a→point. When its sign is opposite to
                    // the area's, the point lies strictly outside that edge. A point on the edge's
                    // line gives zero and counts as inside.
                    const double s =
                        (b.east - a.east) * (py - a.north) - (b.north - a.north) * (px - a.east);
                    // When exactly one edge has the point outside, `edge` is that edge.
                    if (s * area < 0)
                        ++outside, edge = e;
                    const double u1 = b.east - a.east, u2 = b.north - a.north;
                    const double w1 = c.east - a.east, w2 = c.north - a.north;
                    // The angle at vertex a between its two sides, from atan2(|cross|, dot) in
                    // degrees. Coincident or collinear PF give an angle of 0.
                    minAngle = std::min(minAngle,
                                        std::atan2(std::abs(u1 * w2 - u2 * w1), u1 * w1 + u2 * w2) *
                                            180 / std::numbers::pi);
                }
                // Two sides with the point outside, or any angle under 15 degrees, reject the
                // triple. This covers the collinear and coincident rows.
                if (outside > 1 || minAngle < 15)
                    continue;
                // The point is outside one side. Its distance to the nearest point of that side
                // segment may be at most 30 % of the side's length. For a 200 m base 59.9 m away,
                // 59.9 ≤ 60 keeps it, while 60.1 m drops it.
                if (outside == 1) {
                    const Pf &a = pfs[v[edge]], &b = pfs[v[(edge + 1) % 3]];
                    const double t = std::clamp(
                        ((px - a.east) * (b.east - a.east) + (py - a.north) * (b.north - a.north)) /
                            (len[edge] * len[edge]),
                        0.0, 1.0);
                    if (std::hypot(px - a.east - t * (b.east - a.east),
                                   py - a.north - t * (b.north - a.north)) > 0.3 * len[edge])
                        continue;
                }
                // This reference is only fed digit codes "1" to "5", read with atoi.
                const int sum = std::atoi(pfs[i].reliability) + std::atoi(pfs[j].reliability) +
                                std::atoi(pfs[k].reliability);
                all.push_back({std::llround((len[0] + len[1] + len[2]) * 1000), sum, {i, j, k}});
            }
    // The order is shortest perimeter first, then the lower reliability sum, then the row indices.
    std::sort(all.begin(), all.end(), [](const Found &a, const Found &b) {
        return std::tie(a.mm, a.sum, a.rows) < std::tie(b.mm, b.sum, b.rows);
    });
    std::vector<std::array<int, 3>> out;
    // Only the first `count` triples are kept.
    for (std::size_t i = 0; i < all.size() && int(i) < count; ++i)
        out.push_back(all[i].rows);
    return out;
}

} // namespace

class TestTriangleSearch : public QObject
{
    Q_OBJECT

    GaussBoagaConverter converter;

    // Loads the points into `table` and builds the index over it, so the caller can map the result
    // rows back.
    std::vector<Triangle> search(const QList<Pf> &pfs, SurveyPosition at, ResultTable &table,
                                 TriangleSearchOptions options = {})
    {
        table.LoadPacket(packetOf(pfs));
        const TriangleIndex index(table, converter);
        return searchTriangles(index, at, options);
    }

private slots:
    void knownAnswer_data()
    {
        QTest::addColumn<QList<Pf>>("pfs");
        QTest::addColumn<QString>("expected"); // PF of each triangle, best first
        // 1-2-3 holds the point; 1-3-4 and 2-3-4 have the point on a side and tie on perimeter;
        // 1-2-4 leaves it 100 m off a 200 m side; 5 is beyond the radius.
        const QList<Pf> square = {
            {-100, -100, "3"}, {100, -100, "1"}, {0, 100, "2"}, {0, -300, "2"}, {1600, 0, "1"}};
        // 1-3-4 and 2-3-4 have the same perimeter. 2-3-4 sums 1 + 2 + 2 = 5 and 1-3-4 sums 3 + 2 +
        // 2 = 7, so the lower sum goes first.
        QTest::newRow("a tie broken by the reliability sum") << square << "1 2 3, 2 3 4, 1 3 4";
        QList<Pf> unknownCode = square;
        unknownCode[1].reliability = "";
        // With PF 2 uncoded, 2-3-4 has no full sum and falls behind 1-3-4.
        QTest::newRow("a missing code ranks after known ones")
            << unknownCode << "1 2 3, 1 3 4, 2 3 4";
        QList<Pf> sameCodes = square;
        sameCodes[0].reliability = "1";
        // With PF 1 at "1" both tied triangles sum 5, so PF order decides.
        QTest::newRow("equal sums: by PF") << sameCodes << "1 2 3, 1 3 4, 2 3 4";
        // A base 200 m long below the point, the apex 300 m further: 30 % is 60 m.
        QTest::newRow("30 %: just inside")
            << QList<Pf>{{-100, -59.9, "1"}, {100, -59.9, "1"}, {0, -359.9, "1"}} << "1 2 3";
        QTest::newRow("30 %: just outside")
            << QList<Pf>{{-100, -60.1, "1"}, {100, -60.1, "1"}, {0, -360.1, "1"}} << "";
        // Apex angle 2 atan(w / 1000): 131 m gives 14.94 degrees, 132 m 15.04.
        QTest::newRow("an angle just under 15 degrees")
            << QList<Pf>{{-131, -100, "1"}, {131, -100, "1"}, {0, 900, "1"}} << "";
        QTest::newRow("an angle just over 15 degrees")
            << QList<Pf>{{-132, -100, "1"}, {132, -100, "1"}, {0, 900, "1"}} << "1 2 3";
        // The area is zero and every angle is 0.
        QTest::newRow("collinear through the point")
            << QList<Pf>{{-200, 0, "1"}, {100, 0, "1"}, {300, 0, "1"}} << "";
        // Two PF share a place, so one side has zero length.
        QTest::newRow("two PF in one place")
            << QList<Pf>{{-100, -100, "1"}, {-100, -100, "1"}, {0, 100, "1"}} << "";
    }

    void knownAnswer()
    {
        QFETCH(QList<Pf>, pfs);
        QFETCH(QString, expected);
        ResultTable table;
        const std::vector<Triangle> found = search(pfs, gaussAt(0, 0), table);
        QCOMPARE(listed(table, found), expected);
    }

    void triangleFacts()
    {
        ResultTable table;
        const QList<Pf> square = {
            {-100, -100, "3"}, {100, -100, "1"}, {0, 100, "2"}, {0, -300, "2"}};
        const std::vector<Triangle> found = search(square, gaussAt(0, 0), table);
        QCOMPARE(found.size(), std::size_t(3));
        // Sides of 200 and twice hypot(100, 200), about 647.21 m.
        QVERIFY(std::abs(found[0].perimeter - (200 + 2 * std::hypot(100, 200))) < 1e-6);
        QVERIFY(found[0].inside);
        // The smallest angle is at the apex PF 3: 180 − 2 × 63.43 ≈ 53.13 degrees.
        QVERIFY(std::abs(found[0].minAngle -
                         (180 - 2 * std::atan2(200, 100) * 180 / std::numbers::pi)) < 1e-9);
        // Codes 3 + 1 + 2.
        QCOMPARE(found[0].reliabilitySum, std::optional(6));
        // These are table row indices, counted from 0, not PF numbers.
        QCOMPARE(found[0].rows, (std::array<int, 3>{0, 1, 2}));
        // Count and the same point in Cassini-Soldner of its origin, and of another.
        QCOMPARE(search(square, gaussAt(0, 0), table, {1500, 1}).size(), std::size_t(1));
        // The Cassini origin (0, 0) of origin "A" is the same place as gaussAt(0, 0), because
        // packetOf writes the offsets as Cassini values.
        const SurveyPosition cassini{CommonPlane::Cassini, Fuso::Ovest, QStringLiteral("A"), 0, 0};
        QCOMPARE(listed(table, search(square, cassini, table)), listed(table, found));
        SurveyPosition otherOrigin = cassini;
        otherOrigin.origin = QStringLiteral("B");
        // No PF is on origin "B", so nothing is found.
        QVERIFY(search(square, otherOrigin, table).empty());
        // The point given in the other fuso finds the same triangles.
        const std::optional<QPointF> est = converter.toFuso(Fuso::Ovest, Fuso::Est, E0, N0);
        QVERIFY(est);
        // The converted point gives north as y and east as x.
        QCOMPARE(listed(table,
                        search(square,
                               {CommonPlane::GaussBoaga, Fuso::Est, QString(), est->y(), est->x()},
                               table)),
                 listed(table, found));
    }

    void refusedOptions_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("north");
        // Each row is one refusal. These cover a radius of 0 or 5001, a count of 0 or 51, and a
        // NaN north.
        QTest::newRow("no radius") << 0.0 << 5 << N0;
        QTest::newRow("radius beyond the bound") << 5001.0 << 5 << N0;
        QTest::newRow("no triangle asked") << 1500.0 << 0 << N0;
        QTest::newRow("too many asked") << 1500.0 << 51 << N0;
        QTest::newRow("position not a number") << 1500.0 << 5 << qQNaN();
    }

    void refusedOptions()
    {
        QFETCH(double, radius);
        QFETCH(int, count);
        QFETCH(double, north);
        ResultTable table;
        // A single PF is loaded. Each row expects an Error from the options or the position alone.
        table.LoadPacket(packetOf({{0, 0, "1"}}));
        const TriangleIndex index(table, converter);
        QVERIFY_THROWS_EXCEPTION(
            Error, searchTriangles(index, {CommonPlane::GaussBoaga, Fuso::Ovest, {}, north, E0},
                                   {radius, count}));
    }

    void sameAsEveryTriple()
    {
        // A fixed seed makes the four clouds the same on every run.
        std::mt19937 random(20);
        std::uniform_real_distribution<double> place(-1500, 1500), near(-1000, 1000);
        static const char *const codes[] = {"1", "2", "3", "4", "5"};
        for (int cloud = 0; cloud < 4; ++cloud) {
            QList<Pf> pfs;
            // 70 PF in a 3 km square, with points taken from its central 2 km.
            for (int i = 0; i < 70; ++i)
                pfs.append({place(random), place(random), codes[random() % 5]});
            ResultTable table;
            table.LoadPacket(packetOf(pfs));
            const TriangleIndex index(table, converter);
            for (int point = 0; point < 15; ++point) {
                const double x = near(random), y = near(random);
                const std::vector<Triangle> found = searchTriangles(index, gaussAt(x, y), {700, 5});
                std::vector<std::array<int, 3>> rows;
                for (const Triangle &t : found)
                    rows.push_back(t.rows);
                // The comparison is of exact rows in order, so every tie-break must agree with the
                // reference.
                QCOMPARE(rows, everyTriple(pfs, x, y, 700, 5));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestTriangleSearch)
#include "tst_trianglesearch.moc"
