/*
 * Reduces ground distances with PROJ. The constructor builds one context holding the two Monte
 * Mario Gauss-Boaga CRSs, their inverse transforms and the Hayford ellipsoid parameters, and later
 * calls only read them. gaussBoaga inverts the midpoint to a latitude and asks PROJ for the scale
 * factor there. cassini uses a fixed latitude instead. Any PROJ object that cannot be created
 * makes the constructor throw.
 */
#include "core/survey/PlaneReduction.h"

#include "core/service/Error.h"

#include <proj.h>

#include <cmath>
#include <numbers>

namespace tavix {

PairHeight pairHeight(std::optional<double> quota1, std::optional<double> quota2)
{
    if (quota1 && quota2 && std::isfinite(*quota1) && std::isfinite(*quota2))
        return {(*quota1 + *quota2) / 2, true};
    return {};
}

struct PlaneReduction::Impl
{
    PJ_CONTEXT *context = nullptr;
    PJ *projected[2] = {nullptr, nullptr};    // EPSG:3003, EPSG:3004, for proj_factors
    PJ *toGeographic[2] = {nullptr, nullptr}; // the same to EPSG:4265 (lon, lat)
    double a = 0, e2 = 0;                     // Hayford, from the datum's ellipsoid

    // The PJ objects are destroyed before the context they were created in.
    ~Impl()
    {
        for (PJ *p : {projected[0], projected[1], toGeographic[0], toGeographic[1]})
            proj_destroy(p);
        proj_context_destroy(context);
    }

    [[noreturn]] static void missing(const char *what)
    {
        throw Error(QStringLiteral("Riduzione delle distanze non disponibile (%1): manca il "
                                   "database di PROJ")
                        .arg(QLatin1String(what)));
    }

    PJ *crs(const char *code)
    {
        PJ *p = proj_create(context, code);
        if (!p)
            missing(code);
        return p;
    }

    // The geodetic CRS is needed only to build the transform. Normalising for visualization puts
    // longitude first, which gaussBoaga reads as geo.xy.x. Each intermediate object is destroyed
    // whether or not the next step succeeds.
    PJ *inverse(PJ *plane)
    {
        PJ *geographic = proj_crs_get_geodetic_crs(context, plane);
        PJ *raw = geographic
                      ? proj_create_crs_to_crs_from_pj(context, plane, geographic, nullptr, nullptr)
                      : nullptr;
        proj_destroy(geographic);
        PJ *normalized = raw ? proj_normalize_for_visualization(context, raw) : nullptr;
        proj_destroy(raw);
        if (!normalized)
            missing("Gauss-Boaga -> Monte Mario");
        return normalized;
    }

    void readEllipsoid()
    {
        PJ *ellipsoid = proj_get_ellipsoid(context, projected[0]);
        double b = 0, inverseFlattening = 0;
        int computed = 0;
        const bool ok = ellipsoid && proj_ellipsoid_get_parameters(context, ellipsoid, &a, &b,
                                                                   &computed, &inverseFlattening);
        proj_destroy(ellipsoid);
        if (!ok || a <= 0 || b <= 0)
            missing("ellissoide di Hayford");
        e2 = 1 - (b * b) / (a * a);
    }
};

PlaneReduction::PlaneReduction() : d(std::make_unique<Impl>())
{
    d->context = proj_context_create();
    // Network access is off, so only the installed PROJ database is used.
    proj_context_set_enable_network(d->context, 0);
    proj_log_level(d->context, PJ_LOG_NONE);
    // Index 0 is the Ovest zone and 1 the Est zone, the same indexing gaussBoaga uses for Fuso.
    d->projected[0] = d->crs("EPSG:3003");
    d->projected[1] = d->crs("EPSG:3004");
    for (int f = 0; f < 2; ++f)
        d->toGeographic[f] = d->inverse(d->projected[f]);
    // The ellipsoid is read from the Ovest CRS alone, since both zones are on the Monte Mario
    // datum. This call must follow the CRS creation.
    d->readEllipsoid();
}

PlaneReduction::~PlaneReduction() = default;

double PlaneReduction::meanRadius(double latitudeDegrees) const
{
    // With W² = 1 − e²·sin²φ, N = a/W and M = a(1−e²)/W³; at the equator N is a and M is a(1−e²).
    const double s = std::sin(latitudeDegrees * std::numbers::pi / 180.0);
    const double w2 = 1 - d->e2 * s * s;
    const double n = d->a / std::sqrt(w2);
    const double m = d->a * (1 - d->e2) / (w2 * std::sqrt(w2));
    return std::sqrt(m * n);
}

std::optional<Reduction> PlaneReduction::gaussBoaga(double horizontal, double height, Fuso fuso,
                                                    double east, double north) const
{
    const int f = fuso == Fuso::Ovest ? 0 : 1;
    // East and north in the pair's zone become longitude and latitude in degrees. A non-finite
    // result or a latitude beyond 90 means PROJ could not place the point.
    const PJ_COORD geo = proj_trans(d->toGeographic[f], PJ_FWD, proj_coord(east, north, 0, 0));
    if (!std::isfinite(geo.xy.x) || !std::isfinite(geo.xy.y) || std::abs(geo.xy.y) > 90)
        return std::nullopt;
    const double toRadians = std::numbers::pi / 180.0;
    // proj_factors takes geographic coordinates in radians on the projected CRS.
    const PJ_FACTORS factors =
        proj_factors(d->projected[f], proj_coord(geo.xy.x * toRadians, geo.xy.y * toRadians, 0, 0));
    if (proj_errno(d->projected[f]) != 0 || !std::isfinite(factors.meridional_scale) ||
        factors.meridional_scale <= 0) {
        // The error is reset so the next call on this shared PJ does not see it.
        proj_errno_reset(d->projected[f]);
        return std::nullopt;
    }
    // cassini only supplies the struct; latitude, radius and reduced are all recomputed here. For
    // example, 1,000 m at 1,000 m of height with a radius near 6,370 km shrinks by about 0.157 m
    // before the scale factor is applied.
    Reduction r = cassini(horizontal, height);
    r.latitude = geo.xy.y;
    r.radius = meanRadius(r.latitude);
    r.scale = factors.meridional_scale; // conformal: the same along the parallel
    r.reduced = horizontal * r.radius / (r.radius + height) * r.scale;
    return r;
}

Reduction PlaneReduction::cassini(double horizontal, double height) const
{
    Reduction r;
    r.latitude = CassiniLatitude;
    r.radius = meanRadius(r.latitude);
    r.reduced = horizontal * r.radius / (r.radius + height);
    return r;
}

QString PlaneReduction::methodNote()
{
    return QStringLiteral(
               "Distanze rilevate (orizzontali) ridotte all'ellissoide di Hayford con la quota "
               "media "
               "dei due PF sul raggio medio sqrt(M*N) alla latitudine della coppia, poi per le "
               "coppie "
               "Gauss-Boaga moltiplicate per il modulo di deformazione nel punto medio (PROJ, "
               "EPSG:3003/3004). Coppie Cassini-Soldner senza modulo, raggio a %1 gradi N.")
        .arg(CassiniLatitude, 0, 'f', 0);
}

} // namespace tavix
