/*
 * Converts Gauss-Boaga Monte Mario coordinates through PROJ and decides which fuso a row belongs
 * to. Free functions read the fuso from a row's text and from the false easting its east value
 * carries. The converter's Impl owns a PROJ context and four operations, both fusi to WGS84 and
 * each fuso to the other, all created once in the constructor. The constructor also stores the
 * datum's area of use and its bounding rectangle in each fuso's plane. Bulk conversion
 * interpolates over a lattice of exactly converted nodes when points are many, and it blanks any
 * result that falls outside the area of use.
 */
#include "core/geo/GaussBoaga.h"

#include "core/service/Error.h"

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
// The ranges are open, ±500 km around each false easting: Ovest covers 1,000,000 to 2,000,000 and
// Est covers 2,020,000 to 3,020,000. Values in the gap between them, or far off like
// Cassini-Soldner ones, fit neither.
constexpr double EstFalseEast = 2520000.0;
constexpr double HalfWidth = 500000.0;

const char *crsOf(Fuso fuso)
{
    return fuso == Fuso::Ovest ? "EPSG:3003" : "EPSG:3004";
}

// Many points of a small area are converted through a lattice of exactly converted nodes
// 1 km apart, interpolated bilinearly: the mapping bends so little over a kilometre that the
// interpolation adds at most about 2 cm to the transformation's metres, and a lattice costs a
// fraction of converting every point. Cells with a corner PROJ could not convert, and results
// too few or too spread out, are converted point by point.
struct Lattice
{
    // The lattice node spacing is 1 km in plane metres.
    static constexpr double Step = 1000.0;
    // This caps the number of nodes in the whole lattice, nx times ny.
    static constexpr std::size_t MaxNodes = 200000;

    // The origin is snapped down to a whole kilometre. nx of zero means there is no lattice.
    double x0 = 0, y0 = 0;
    std::size_t nx = 0, ny = 0;

    // The lattice covers the bounding box of the finite points. It is empty when there are none,
    // or when the spread is too large for the node counts to be meaningful.
    static Lattice over(const double *xy, std::size_t count)
    {
        Lattice l;
        double x1 = 0, y1 = 0;
        bool any = false;
        for (std::size_t i = 0; i < count; ++i) {
            const double x = xy[2 * i], y = xy[2 * i + 1];
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            l.x0 = any ? std::min(l.x0, x) : x;
            x1 = any ? std::max(x1, x) : x;
            l.y0 = any ? std::min(l.y0, y) : y;
            y1 = any ? std::max(y1, y) : y;
            any = true;
        }
        if (!any || x1 - l.x0 > Step * MaxNodes || y1 - l.y0 > Step * MaxNodes)
            return {};
        l.x0 = std::floor(l.x0 / Step) * Step;
        l.y0 = std::floor(l.y0 / Step) * Step;
        // The "+2" guarantees at least one cell and a node line past the largest value. For
        // example, x from 1,500,300 to 1,502,700 snaps to 1,500,000 and gives 2 + 2 = 4 nodes,
        // reaching up to 1,503,000.
        l.nx = std::size_t((x1 - l.x0) / Step) + 2;
        l.ny = std::size_t((y1 - l.y0) / Step) + 2;
        return l;
    }

    bool worthIt(std::size_t points) const
    {
        // A lattice is used only when it has fewer than a quarter as many nodes as there are
        // points. For example, a 4×4 lattice needs more than 64 points.
        return nx > 0 && nx * ny <= MaxNodes && nx * ny * 4 < points;
    }

    std::vector<double> nodes() const
    {
        // Nodes are laid out row by row in y, as interleaved x, y pairs. This is the same layout
        // interpolate() reads after PROJ overwrites the pairs with lon, lat.
        std::vector<double> out(nx * ny * 2);
        for (std::size_t j = 0; j < ny; ++j)
            for (std::size_t i = 0; i < nx; ++i) {
                out[2 * (j * nx + i)] = x0 + double(i) * Step;
                out[2 * (j * nx + i) + 1] = y0 + double(j) * Step;
            }
        return out;
    }

    // Replaces the point with its interpolated lon, lat; false when a corner has no value.
    bool interpolate(const std::vector<double> &lonLat, double *point) const
    {
        const double fx = (point[0] - x0) / Step, fy = (point[1] - y0) / Step;
        // Clamping to nx-2 and ny-2 puts a point on the last node line into the last cell with u
        // or v equal to 1. Points never lie below the origin, because it is the floored minimum of
        // all finite points.
        const std::size_t i = std::min(std::size_t(fx), nx - 2),
                          j = std::min(std::size_t(fy), ny - 2);
        const double u = fx - double(i), v = fy - double(j);
        const double *c00 = &lonLat[2 * (j * nx + i)], *c10 = c00 + 2;
        const double *c01 = &lonLat[2 * ((j + 1) * nx + i)], *c11 = c01 + 2;
        // A corner whose conversion produced a non-finite or out-of-range value sends the point to
        // direct conversion.
        for (const double *c : {c00, c10, c01, c11})
            if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || std::abs(c[0]) > 360)
                return false;
        // Bilinear weights are applied, with k=0 for lon and k=1 for lat. For example, u=0.25 and
        // v=0 gives 0.75·c00 + 0.25·c10.
        for (int k = 0; k < 2; ++k)
            point[k] =
                (1 - v) * ((1 - u) * c00[k] + u * c10[k]) + v * ((1 - u) * c01[k] + u * c11[k]);
        return true;
    }
};

} // namespace

std::optional<Fuso> parseFuso(QByteArrayView text)
{
    // The archive's own spelling first: this runs once per row of large results.
    if (text == "OVEST")
        return Fuso::Ovest;
    if (text == "EST")
        return Fuso::Est;
    // Only non-exact spellings pay for the trim and the case-insensitive comparisons.
    const QByteArrayView t = text.trimmed();
    auto is = [&t](std::initializer_list<const char *> forms) {
        for (const char *form : forms)
            if (t.compare(QByteArrayView(form), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (is({"OVEST", "O", "W", "1", "FUSO OVEST"}))
        return Fuso::Ovest;
    if (is({"EST", "E", "2", "FUSO EST"}))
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

// The text can only veto a result, since the answer is always the east value's fuso. For example,
// "EST" with east 1,600,000 gives nullopt, while blank text with the same east gives Ovest.
std::optional<Fuso> rowFuso(QByteArrayView fusoText, double east)
{
    const std::optional<Fuso> byValue = fusoOfEast(east);
    const std::optional<Fuso> byText = parseFuso(fusoText);
    if (byText && byValue && *byText != *byValue)
        return std::nullopt;
    return byValue;
}

QString fusoName(Fuso fuso)
{
    return fuso == Fuso::Ovest ? QStringLiteral("OVEST") : QStringLiteral("EST");
}

// Index 0 is Ovest and 1 is Est in every array. The PROJ objects belong to this struct and are
// freed in its destructor.
struct GaussBoagaConverter::Impl
{
    PJ_CONTEXT *context = nullptr;
    PJ *toWgs[2] = {nullptr, nullptr};
    PJ *between[2] = {nullptr, nullptr};             // [from]: Ovest->Est, Est->Ovest
    double west = 0, south = 0, east = 0, north = 0; // the datum's area of use
    QRectF planeBounds[2];                           // that area in each fuso's plane

    ~Impl()
    {
        for (PJ *p : {toWgs[0], toWgs[1], between[0], between[1]})
            proj_destroy(p);
        proj_context_destroy(context);
    }

    // Ballpark operations are refused, so PROJ picks one from the EPSG database or fails.
    // Normalizing for visualization makes the input east, north and the output lon, lat. The
    // source and target CRS objects are freed once the operation exists. Any failure throws,
    // naming both CRS.
    PJ *create(const char *from, const char *to)
    {
        const char *const options[] = {"ALLOW_BALLPARK=NO", nullptr};
        PJ *source = proj_create(context, from);
        PJ *target = proj_create(context, to);
        PJ *raw = source && target
                      ? proj_create_crs_to_crs_from_pj(context, source, target, nullptr, options)
                      : nullptr;
        proj_destroy(source);
        proj_destroy(target);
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
        // The edges of the lon/lat area are sampled at 33 points each, because they curve in the
        // plane. The inverse-converted samples give the enclosing rectangle. Samples PROJ cannot
        // convert are skipped, and an empty QRectF results if none convert.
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
        // A NaN coordinate fails the test, so unconverted points are never inside the area.
        return std::isfinite(lon) && std::isfinite(lat) && lon >= west && lon <= east &&
               lat >= south && lat <= north;
    }
};

// Network access and logging are turned off, so conversions use only local data and print nothing.
// If a create() call throws, `d` is already a constructed member and its Impl frees what was made
// so far.
GaussBoagaConverter::GaussBoagaConverter() : d(std::make_unique<Impl>())
{
    d->context = proj_context_create();
    proj_context_set_enable_network(d->context, 0);
    proj_log_level(d->context, PJ_LOG_NONE);
    d->toWgs[0] = d->create(crsOf(Fuso::Ovest), "EPSG:4326");
    d->toWgs[1] = d->create(crsOf(Fuso::Est), "EPSG:4326");
    d->between[0] = d->create(crsOf(Fuso::Ovest), crsOf(Fuso::Est));
    d->between[1] = d->create(crsOf(Fuso::Est), crsOf(Fuso::Ovest));
    // EPSG:4265 is the geographic Monte Mario CRS, and its area of use limits every result.
    PJ *datum = proj_create(d->context, "EPSG:4265");
    const bool area = datum && proj_get_area_of_use(d->context, datum, &d->west, &d->south,
                                                    &d->east, &d->north, nullptr);
    proj_destroy(datum);
    if (!area)
        throw Error(
            QStringLiteral("Area del datum Monte Mario non disponibile nel database di PROJ"));
    // The plane bounds need the area first, so they are computed last.
    for (int f = 0; f < 2; ++f)
        d->planeBounds[f] = d->boundsInPlane(d->toWgs[f]);
}

GaussBoagaConverter::~GaussBoagaConverter() = default;

std::optional<GeoPoint> GaussBoagaConverter::toWgs84(Fuso fuso, double east, double north) const
{
    double xy[2] = {east, north};
    toWgs84(fuso, xy, 1);
    // The bulk call marks failure with NaN. GeoPoint takes lat first, the reverse of the array's
    // lon, lat.
    if (std::isnan(xy[0]))
        return std::nullopt;
    return GeoPoint{xy[1], xy[0]};
}

void GaussBoagaConverter::toWgs84(Fuso fuso, double *xy, std::size_t count) const
{
    PJ *p = d->toWgs[fuso == Fuso::Ovest ? 0 : 1];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Lattice lattice = Lattice::over(xy, count);
    std::vector<double> nodes;
    // Lattice nodes are converted in place in one PROJ call, with x and y read and written 16
    // bytes apart.
    if (lattice.worthIt(count)) {
        nodes = lattice.nodes();
        proj_trans_generic(p, PJ_FWD, nodes.data(), 2 * sizeof(double), nodes.size() / 2,
                           nodes.data() + 1, 2 * sizeof(double), nodes.size() / 2, nullptr, 0, 0,
                           nullptr, 0, 0);
    }
    for (std::size_t i = 0; i < count; ++i) {
        double *point = xy + 2 * i;
        // A non-finite input never reaches PROJ and comes back as NaN.
        if (!std::isfinite(point[0]) || !std::isfinite(point[1])) {
            point[0] = point[1] = nan;
            continue;
        }
        if (nodes.empty() || !lattice.interpolate(nodes, point)) {
            const PJ_COORD out = proj_trans(p, PJ_FWD, proj_coord(point[0], point[1], 0, 0));
            point[0] = out.xy.x;
            point[1] = out.xy.y;
        }
        // Interpolated and directly converted results alike are rejected outside the datum's area
        // of use.
        if (!d->inArea(point[0], point[1]))
            point[0] = point[1] = nan;
    }
}

std::optional<QPointF> GaussBoagaConverter::toFuso(Fuso from, Fuso to, double east,
                                                   double north) const
{
    // The same fuso returns the input without calling PROJ.
    if (from == to)
        return QPointF(east, north);
    const PJ_COORD out =
        proj_trans(d->between[from == Fuso::Ovest ? 0 : 1], PJ_FWD, proj_coord(east, north, 0, 0));
    if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y))
        return std::nullopt;
    return QPointF(out.xy.x, out.xy.y);
}

bool GaussBoagaConverter::inPlane(Fuso fuso, double east, double north) const
{
    // The rectangle encloses the curved area, so a point near its corners can pass here yet get no
    // position from toWgs84.
    return d->planeBounds[fuso == Fuso::Ovest ? 0 : 1].contains(east, north);
}

QString GaussBoagaConverter::methodNote()
{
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
