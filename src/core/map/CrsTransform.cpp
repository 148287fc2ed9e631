/*
 * Wraps a PROJ transformation from the Monte Mario plane (EPSG:3003 for Ovest, 3004 otherwise) to
 * a server's EPSG code. Each object has its own PROJ context. Impl owns the context and the
 * normalized transform and frees both. Points are run forward or inverse, and boxInCrs transforms
 * a whole rectangle. epsgNorthFirst answers from a mutex-guarded cache and builds a short-lived
 * context only on a miss.
 */
#include "core/map/CrsTransform.h"

#include "core/service/Error.h"

#include <QHash>
#include <QMutex>

#include <proj.h>

#include <cmath>

namespace tavix {

struct CrsTransform::Impl
{
    PJ_CONTEXT *context = nullptr;
    PJ *transform = nullptr;
    ~Impl()
    {
        // The transform is freed before the context it was created in.
        proj_destroy(transform);
        proj_context_destroy(context);
    }
};

CrsTransform::CrsTransform(Fuso fuso, int epsg) : d(std::make_unique<Impl>()), m_epsg(epsg)
{
    d->context = proj_context_create();
    // With networking off, only locally installed PROJ data is used and no grids are downloaded.
    proj_context_set_enable_network(d->context, 0);
    proj_log_level(d->context, PJ_LOG_NONE);
    const QByteArray from = fuso == Fuso::Ovest ? "EPSG:3003" : "EPSG:3004";
    const QByteArray to = "EPSG:" + QByteArray::number(epsg);
    // ALLOW_BALLPARK=NO makes PROJ refuse ballpark operations that ignore datum shifts. Creation
    // then fails and throws, rather than placing points off by the datum difference.
    const char *const options[] = {"ALLOW_BALLPARK=NO", nullptr};
    PJ *source = proj_create(d->context, from.constData());
    PJ *target = proj_create(d->context, to.constData());
    PJ *raw = source && target
                  ? proj_create_crs_to_crs_from_pj(d->context, source, target, nullptr, options)
                  : nullptr;
    // The CRS objects are needed only to build the operation and are freed at once; the raw
    // operation is freed once normalized.
    proj_destroy(source);
    proj_destroy(target);
    // Normalizing makes the operation take and give x east and y north, with longitude first for
    // geographic codes, whatever axis order the EPSG definition sets.
    d->transform = raw ? proj_normalize_for_visualization(d->context, raw) : nullptr;
    proj_destroy(raw);
    if (!d->transform)
        throw Error(QStringLiteral("Conversione di coordinate non disponibile (%1 -> %2)")
                        .arg(QString::fromLatin1(from), QString::fromLatin1(to)));
}

CrsTransform::~CrsTransform() = default;

static std::optional<QPointF> run(PJ *p, PJ_DIRECTION direction, QPointF in)
{
    const PJ_COORD out = proj_trans(p, direction, proj_coord(in.x(), in.y(), 0, 0));
    // A non-finite result, or an x beyond 1e8 in absolute value, counts as failure, so callers get
    // nullopt instead of a wild point.
    if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y) || std::abs(out.xy.x) > 1e8)
        return std::nullopt;
    return QPointF(out.xy.x, out.xy.y);
}

std::optional<QPointF> CrsTransform::toCrs(QPointF plane) const
{
    return run(d->transform, PJ_FWD, plane);
}

std::optional<QPointF> CrsTransform::toPlane(QPointF crs) const
{
    return run(d->transform, PJ_INV, crs);
}

bool epsgNorthFirst(int epsg)
{
    // Answers are cached per code. The lock covers both the lookup and the PROJ query, so
    // concurrent callers wait for each other.
    static QMutex lock;
    static QHash<int, bool> known;
    const QMutexLocker locked(&lock);
    if (const auto it = known.constFind(epsg); it != known.constEnd())
        return *it;
    PJ_CONTEXT *context = proj_context_create();
    proj_context_set_enable_network(context, 0);
    proj_log_level(context, PJ_LOG_NONE);
    bool north = false;
    PJ *crs = proj_create(context, QByteArray("EPSG:" + QByteArray::number(epsg)).constData());
    PJ *cs = crs ? proj_crs_get_coordinate_system(context, crs) : nullptr;
    const char *direction = nullptr;
    // The direction of the first axis decides the answer. An unknown code or a failed query gives
    // false, and that false is cached too.
    if (cs &&
        proj_cs_get_axis_info(context, cs, 0, nullptr, nullptr, &direction, nullptr, nullptr,
                              nullptr, nullptr) &&
        direction)
        north = qstricmp(direction, "north") == 0 || qstricmp(direction, "south") == 0;
    proj_destroy(cs);
    proj_destroy(crs);
    proj_context_destroy(context);
    known.insert(epsg, north);
    return north;
}

std::optional<QRectF> CrsTransform::boxInCrs(const QRectF &plane) const
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Each edge is densified with 21 points, so the box encloses the curved image of the rectangle
    // and not just its transformed corners.
    if (!proj_trans_bounds(d->context, d->transform, PJ_FWD, plane.left(), plane.top(),
                           plane.right(), plane.bottom(), &x0, &y0, &x1, &y1, 21))
        return std::nullopt;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return std::nullopt;
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

} // namespace tavix
