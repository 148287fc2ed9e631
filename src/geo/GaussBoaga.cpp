/*
 * Converts Gauss-Boaga (Monte Mario) plane coordinates through PROJ, to WGS84 longitude and
 * latitude or from one fuso to the other. A row's fuso is settled by its easting, and its fuso
 * text can only veto that. The constructor builds the four transformations and reads the datum's
 * area of use once, throwing when PROJ lacks them. toWgs84 then rejects any result outside that
 * area, and inPlane tests a point against that area's bounding rectangle in each plane.
 */
#include "geo/GaussBoaga.h"

#include "service/Error.h"

#include <proj.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace tavix {

namespace {

// False eastings and the half width of a fuso: Italy spans less than 500 km from either
// central meridian.
constexpr double OvestFalseEast = 1500000.0;
// Ovest covers eastings strictly between 1,000,000 and 2,000,000 and Est those between 2,020,000
// and 3,020,000; the gap between the two belongs to neither.
constexpr double EstFalseEast = 2520000.0;
constexpr double HalfWidth = 500000.0;

const char *crsOf(Fuso fuso)
{
    return fuso == Fuso::Ovest ? "EPSG:3003" : "EPSG:3004";
}

} // namespace

std::optional<Fuso> parseFuso(QStringView text)
{
    const QString t = text.trimmed().toString().toUpper();
    // The text is trimmed and upper-cased first, so " fuso est " gives Est; anything unmatched,
    // the empty text included, gives nullopt.
    if (t == u"OVEST" || t == u"O" || t == u"W" || t == u"1" || t == u"FUSO OVEST")
        return Fuso::Ovest;
    if (t == u"EST" || t == u"E" || t == u"2" || t == u"FUSO EST")
        return Fuso::Est;
    return std::nullopt;
}

std::optional<Fuso> fusoOfEast(double east)
{
    if (std::abs(east - OvestFalseEast) < HalfWidth)
        return Fuso::Ovest;
    if (std::abs(east - EstFalseEast) < HalfWidth)
        return Fuso::Est;
    return std::nullopt;
}

std::optional<Fuso> rowFuso(QStringView fusoText, double east)
{
    const std::optional<Fuso> byValue = fusoOfEast(east);
    const std::optional<Fuso> byText = parseFuso(fusoText);
    // The easting decides and the text only vetoes. Empty or unreadable text is ignored. Readable
    // text that disagrees gives nullopt: "EST" with easting 1,600,000, which lies in Ovest, is one
    // case. An easting in no fuso also gives nullopt.
    if (byText && byValue && *byText != *byValue)
        return std::nullopt;
    return byValue;
}

QString fusoName(Fuso fuso)
{
    return fuso == Fuso::Ovest ? QStringLiteral("OVEST") : QStringLiteral("EST");
}

struct GaussBoagaConverter::Impl
{
    PJ_CONTEXT *context = nullptr;
    PJ *toWgs[2] = {nullptr, nullptr};
    PJ *between[2] = {nullptr, nullptr}; // [from]: Ovest->Est, Est->Ovest
    double west = 0, south = 0, east = 0, north = 0; // the datum's area of use
    QRectF planeBounds[2];                           // that area in each fuso's plane

    // This also runs when the constructor throws partway, so some handles may still be null; the
    // PJ objects go before the context they were made in.
    ~Impl()
    {
        for (PJ *p : {toWgs[0], toWgs[1], between[0], between[1]})
            proj_destroy(p);
        proj_context_destroy(context);
    }

    PJ *create(const char *from, const char *to)
    {
        // ALLOW_BALLPARK=NO stops PROJ from falling back to a rough operation without the datum
        // shift, so creation fails here unless its database has a real one.
        const char *const options[] = {"ALLOW_BALLPARK=NO", nullptr};
        PJ *source = proj_create(context, from);
        PJ *target = proj_create(context, to);
        PJ *raw = source && target
                      ? proj_create_crs_to_crs_from_pj(context, source, target, nullptr, options)
                      : nullptr;
        proj_destroy(source);
        proj_destroy(target);
        // Normalization puts longitude or easting first and latitude or northing second, the order
        // every caller here reads.
        PJ *normalized = raw ? proj_normalize_for_visualization(context, raw) : nullptr;
        proj_destroy(raw);
        if (!normalized)
            throw Error(QStringLiteral("Conversione di coordinate non disponibile (%1 -> %2): "
                                       "manca il database di PROJ")
                            .arg(QLatin1String(from), QLatin1String(to)));
        return normalized;
    }

    // The area's outline taken back into a plane, as the rectangle around it.
    QRectF boundsInPlane(PJ *toWgs84) const
    {
        // Samples 33 points along each of the area's four edges and takes each one back into the
        // plane with the inverse transformation. Points PROJ cannot map are skipped, and when none
        // maps the result is an empty rectangle.
        constexpr int Steps = 32;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        bool any = false;
        for (int i = 0; i <= Steps; ++i) {
            const double t = double(i) / Steps;
            const double lon = west + t * (east - west), lat = south + t * (north - south);
            for (const auto &[x, y] : {std::pair{lon, south}, std::pair{lon, north},
                                       std::pair{west, lat}, std::pair{east, lat}}) {
                const PJ_COORD c = proj_trans(toWgs84, PJ_INV, proj_coord(x, y, 0, 0));
                if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y))
                    continue;
                x0 = any ? std::min(x0, c.xy.x) : c.xy.x;
                x1 = any ? std::max(x1, c.xy.x) : c.xy.x;
                y0 = any ? std::min(y0, c.xy.y) : c.xy.y;
                y1 = any ? std::max(y1, c.xy.y) : c.xy.y;
                any = true;
            }
        }
        return any ? QRectF(QPointF(x0, y0), QPointF(x1, y1)) : QRectF();
    }

    bool inArea(double lon, double lat) const
    {
        return std::isfinite(lon) && std::isfinite(lat) && lon >= west && lon <= east &&
               lat >= south && lat <= north;
    }
};

GaussBoagaConverter::GaussBoagaConverter() : d(std::make_unique<Impl>())
{
    d->context = proj_context_create();
    // With no network, PROJ never fetches grids, so results depend only on the local database.
    // Logging is off, and failures show up only as null handles or non-finite values.
    proj_context_set_enable_network(d->context, 0);
    proj_log_level(d->context, PJ_LOG_NONE);
    d->toWgs[0] = d->create(crsOf(Fuso::Ovest), "EPSG:4326");
    d->toWgs[1] = d->create(crsOf(Fuso::Est), "EPSG:4326");
    d->between[0] = d->create(crsOf(Fuso::Ovest), crsOf(Fuso::Est));
    d->between[1] = d->create(crsOf(Fuso::Est), crsOf(Fuso::Ovest));
    // The area of use of the Monte Mario geographic CRS bounds every accepted toWgs84 result. It
    // must be read before the plane bounds, which are computed from it.
    PJ *datum = proj_create(d->context, "EPSG:4265");
    const bool area = datum && proj_get_area_of_use(d->context, datum, &d->west, &d->south,
                                                    &d->east, &d->north, nullptr);
    proj_destroy(datum);
    if (!area)
        throw Error(QStringLiteral("Area del datum Monte Mario non disponibile nel database di PROJ"));
    for (int f = 0; f < 2; ++f)
        d->planeBounds[f] = d->boundsInPlane(d->toWgs[f]);
}

GaussBoagaConverter::~GaussBoagaConverter() = default;

std::optional<GeoPoint> GaussBoagaConverter::toWgs84(Fuso fuso, double east, double north) const
{
    double xy[2] = {east, north};
    toWgs84(fuso, xy, 1);
    if (std::isnan(xy[0]))
        return std::nullopt;
    return GeoPoint{xy[1], xy[0]};
}

void GaussBoagaConverter::toWgs84(Fuso fuso, double *xy, std::size_t count) const
{
    PJ *p = d->toWgs[fuso == Fuso::Ovest ? 0 : 1];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < count; ++i) {
        double *point = xy + 2 * i;
        // Non-finite inputs and results outside the datum's area both become a NaN pair in place,
        // so a caller detects a failure by checking the first value.
        if (!std::isfinite(point[0]) || !std::isfinite(point[1])) {
            point[0] = point[1] = nan;
            continue;
        }
        const PJ_COORD out = proj_trans(p, PJ_FWD, proj_coord(point[0], point[1], 0, 0));
        if (d->inArea(out.xy.x, out.xy.y)) {
            point[0] = out.xy.x;
            point[1] = out.xy.y;
        } else {
            point[0] = point[1] = nan;
        }
    }
}

std::optional<QPointF> GaussBoagaConverter::toFuso(Fuso from, Fuso to, double east,
                                                   double north) const
{
    if (from == to)
        return QPointF(east, north);
    // Unlike toWgs84, this does no area check: any finite result is accepted.
    const PJ_COORD out = proj_trans(d->between[from == Fuso::Ovest ? 0 : 1], PJ_FWD,
                                    proj_coord(east, north, 0, 0));
    if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y))
        return std::nullopt;
    return QPointF(out.xy.x, out.xy.y);
}

bool GaussBoagaConverter::inPlane(Fuso fuso, double east, double north) const
{
    // The rectangle encloses the area's outline, so it can accept points somewhat outside the area
    // itself.
    return d->planeBounds[fuso == Fuso::Ovest ? 0 : 1].contains(east, north);
}

QString GaussBoagaConverter::methodNote()
{
    // %1 is the PROJ version at run time and %2 is ExpectedErrorMetres written with no decimals.
    return QStringLiteral(
               "Coordinate WGS84 (EPSG:4326) calcolate con PROJ %1 dalle Gauss-Boaga Monte Mario "
               "(EPSG:3003 fuso Ovest, EPSG:3004 fuso Est) con la trasformazione a 7 parametri "
               "del database EPSG per l'area del punto (Italia peninsulare, Sardegna, Sicilia), "
               "senza grigliati nazionali: errore atteso circa %2 m. Quote come nell'archivio "
               "(non trasformate).")
        .arg(QLatin1String(proj_info().version))
        .arg(ExpectedErrorMetres, 0, 'f', 0);
}

} // namespace tavix
