// Reduction of a horizontal distance to the Gauss-Boaga and Cassini-Soldner planes, against
// PROJ's scale factor of the projection written out as its parameters and the Hayford radius
// from the ellipsoid's published constants.
#include "core/survey/PlaneReduction.h"

#include <QTest>

#include <proj.h>

#include <cmath>
#include <numbers>

using namespace tavix;

namespace {

// The semi-major axis in metres and the flattening of the Hayford ellipsoid, the same ellipsoid
// that +ellps=intl names in project.
constexpr double HayfordA = 6378388.0, HayfordF = 1 / 297.0;

// Gaussian mean radius sqrt(M N) at a latitude in degrees, where w = sqrt(1 - e2 sin^2 lat), M =
// a(1 - e2)/w^3 is the meridian radius and N = a/w is the prime vertical radius.
double hayfordMeanRadius(double latitude)
{
    const double e2 = HayfordF * (2 - HayfordF);
    const double s = std::sin(latitude * std::numbers::pi / 180);
    const double w = std::sqrt(1 - e2 * s * s);
    return std::sqrt(HayfordA * (1 - e2) / (w * w * w) * HayfordA / w);
}

// The fuso's transverse Mercator by its parameters: plane point and scale factor of a
// Monte Mario latitude and longitude.
struct Projected
{
    double east, north, scale;
};

Projected project(Fuso fuso, double lat, double lon)
{
    // Ovest uses central meridian 9 with false easting 1500000, Est uses 15 with 2520000, and both
    // use scale 0.9996 on the central meridian.
    const QByteArray definition = QByteArray("+proj=tmerc +ellps=intl +k=0.9996 +lat_0=0 +lon_0=") +
                                  (fuso == Fuso::Ovest ? "9 +x_0=1500000" : "15 +x_0=2520000") +
                                  " +y_0=0";
    PJ_CONTEXT *context = proj_context_create();
    PJ *p = proj_create(context, definition.constData());
    const double r = std::numbers::pi / 180;
    // PROJ works in radians and, for this definition, takes longitude first, so the degrees are
    // converted with r.
    const PJ_COORD xy = proj_trans(p, PJ_FWD, proj_coord(lon * r, lat * r, 0, 0));
    // meridional_scale is the point scale factor; in a conformal projection such as the transverse
    // Mercator it equals the scale along the parallel.
    const PJ_FACTORS f = proj_factors(p, proj_coord(lon * r, lat * r, 0, 0));
    // The projection and its context are freed before returning, and only plain numbers leave the
    // function.
    proj_destroy(p);
    proj_context_destroy(context);
    return {xy.xy.x, xy.xy.y, f.meridional_scale};
}

} // namespace

class TestPlaneReduction : public QObject
{
    Q_OBJECT

    PlaneReduction reduction;

private slots:
    void gaussBoaga_data()
    {
        QTest::addColumn<int>("fuso");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("height");
        const struct
        {
            const char *name;
            Fuso fuso;
            double lat, lon;
        } places[] = {
            {"Ovest on its meridian (Milano)", Fuso::Ovest, 45.46, 9.0},
            {"Ovest far from it (Rimini)", Fuso::Ovest, 44.06, 12.56},
            {"Est near its meridian (Potenza)", Fuso::Est, 40.64, 15.1},
            {"Est far from it (Otranto)", Fuso::Est, 40.15, 18.49},
        };
        for (const auto &p : places)
            for (double height : {0.0, 100.0, 1000.0})
                QTest::addRow("%s, %g m high", p.name, height)
                    << int(p.fuso) << p.lat << p.lon << height;
    }

    void gaussBoaga()
    {
        QFETCH(int, fuso);
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(double, height);
        const Projected at = project(Fuso(fuso), lat, lon);
        // The plane point from PROJ is fed back in, so the reduction must recover latitude, scale
        // and radius from east and north alone.
        const std::optional<Reduction> r =
            reduction.gaussBoaga(1000.0, height, Fuso(fuso), at.east, at.north);
        QVERIFY(r);
        QVERIFY(std::abs(r->latitude - lat) < 1e-7);
        QVERIFY(std::abs(r->scale - at.scale) < 1e-9);
        // The expected reduced distance goes first to the ellipsoid by R/(R+h) and then to the
        // plane by the scale factor k.
        const double radius = hayfordMeanRadius(lat);
        QVERIFY(std::abs(r->radius - radius) < 1e-3);
        // To a tenth of a millimetre on a kilometre.
        QVERIFY2(std::abs(r->reduced - 1000.0 * radius / (radius + height) * at.scale) < 1e-4,
                 qPrintable(QString::number(r->reduced, 'f', 6)));
    }

    void publishedValues()
    {
        // On the central meridian the scale is the fuso's 0.9996; at sea level nothing else.
        const Projected at = project(Fuso::Ovest, 45.0, 9.0);
        // On the central meridian of Ovest, the east is exactly the false easting.
        QVERIFY(std::abs(at.east - 1500000.0) < 1e-6);
        const std::optional<Reduction> r =
            reduction.gaussBoaga(1000.0, 0.0, Fuso::Ovest, at.east, at.north);
        QVERIFY(r);
        // At h = 0 the height factor is 1, so 1000 m times 0.9996 gives 999.6.
        QVERIFY(std::abs(r->reduced - 999.6) < 1e-6);
        // 1,000 m high shortens a kilometre by about 157 mm (R about 6,370 km).
        QVERIFY(std::abs(reduction.cassini(1000.0, 1000.0).reduced - 999.843) < 1e-3);
        // cassini applies only the height factor, so at height 0 it returns the distance
        // unchanged, compared exactly.
        QCOMPARE(reduction.cassini(1000.0, 0.0).reduced, 1000.0);
    }

    void outsideProjection()
    {
        // A NaN east yields no reduction at all, rather than a reduction holding NaN.
        QVERIFY(!reduction.gaussBoaga(1000.0, 0.0, Fuso::Est, qQNaN(), 4600000.0));
    }

    void height_data()
    {
        QTest::addColumn<double>("quota1");
        QTest::addColumn<double>("quota2");
        QTest::addColumn<double>("metres");
        QTest::addColumn<bool>("fromArchive");
        QTest::newRow("both") << 100.0 << 300.0 << 200.0 << true;
        // If either height is missing, pairHeight gives 0 metres and marks the value as not from
        // the archive; with both known, 100 and 300 give 200.
        QTest::newRow("first missing") << qQNaN() << 300.0 << 0.0 << false;
        QTest::newRow("second missing") << 100.0 << qQNaN() << 0.0 << false;
    }

    void height()
    {
        QFETCH(double, quota1);
        QFETCH(double, quota2);
        QFETCH(double, metres);
        QFETCH(bool, fromArchive);
        // A NaN in a row becomes nullopt, the missing height that pairHeight receives.
        auto known = [](double q) { return std::isnan(q) ? std::nullopt : std::optional(q); };
        const PairHeight h = pairHeight(known(quota1), known(quota2));
        QCOMPARE(h.metres, metres);
        QCOMPARE(h.fromArchive, fromArchive);
    }
};

// No application object is created, since PROJ and the reduction need no event loop.
QTEST_APPLESS_MAIN(TestPlaneReduction)
#include "tst_planereduction.moc"
