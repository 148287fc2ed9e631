/*
 * Finds a single plane in which all the selected result rows can be drawn together. Gauss-Boaga is
 * tried first: every row must read as a valid Gauss point, and each point is converted to the fuso
 * that most rows use. If any row or conversion fails, the Cassini-Soldner columns are tried
 * instead, which need every row to share one non-empty origin. Points are stored as (east, north)
 * in both planes.
 */
#include "core/geo/CommonPlane.h"

#include "core/geo/TafGeoRows.h"
#include "core/service/ResultTable.h"

namespace tavix {

namespace {

std::optional<CommonPlane> gaussPlane(const ResultTable &table, const QList<int> &rows,
                                      const GaussBoagaConverter &converter)
{
    GaussFields fields = GaussFields::of(table);
    CommonPlane plane;
    std::vector<Fuso> fusi;
    int ovest = 0;
    TafGeoRow g;
    for (int r : rows) {
        if (readGaussRow(table, fields, r, g) != GaussState::Ok)
            return std::nullopt;
        plane.points.emplace_back(g.east, g.north);
        fusi.push_back(g.fuso);
        ovest += g.fuso == Fuso::Ovest ? 1 : 0;
    }
    // A tie goes to Ovest: 2 Ovest rows out of 4 give Ovest.
    plane.fuso = 2 * ovest >= int(fusi.size()) ? Fuso::Ovest : Fuso::Est;
    for (std::size_t i = 0; i < plane.points.size(); ++i) {
        const QPointF p = plane.points[i];
        // Each point is converted from its own row's fuso to the common one; a single failed
        // conversion gives no plane.
        const std::optional<QPointF> moved = converter.toFuso(fusi[i], plane.fuso, p.x(), p.y());
        if (!moved)
            return std::nullopt;
        plane.points[i] = *moved;
    }
    return plane;
}

std::optional<CommonPlane> cassiniPlane(const ResultTable &table, const QList<int> &rows)
{
    const int x = optionalField(table, QStringLiteral("XCassini"));
    const int y = optionalField(table, QStringLiteral("YCassini"));
    const int o = optionalField(table, QStringLiteral("Origine_CS"));
    // optionalField returns a negative index for a column the table lacks, and any missing column
    // rules out the Cassini plane.
    if (x < 0 || y < 0 || o < 0)
        return std::nullopt;
    CommonPlane plane;
    plane.kind = CommonPlane::Cassini;
    plane.origin = table.textAt(rows.front(), o).trimmed();
    for (int r : rows) {
        // XCassini is read as the northing and YCassini as the easting, so each point is stored as
        // (Y, X).
        const std::optional<double> north = cellNumber(table, r, x), east = cellNumber(table, r, y);
        // The origin comes from the first row; an empty origin, or any row with a different one,
        // gives no plane.
        if (!north || !east || plane.origin.isEmpty() ||
            table.textAt(r, o).trimmed() != plane.origin)
            return std::nullopt;
        plane.points.emplace_back(*east, *north);
    }
    return plane;
}

} // namespace

QString CommonPlane::name() const
{
    return kind == GaussBoaga ? QStringLiteral("Gauss-Boaga fuso %1").arg(fusoName(fuso))
                              : QStringLiteral("Cassini-Soldner, origine %1").arg(origin);
}

std::optional<CommonPlane> commonPlane(const ResultTable &table, const QList<int> &rows,
                                       const GaussBoagaConverter &converter)
{
    // Empty rows give no plane, which also keeps cassiniPlane's rows.front() from being reached.
    if (rows.isEmpty())
        return std::nullopt;
    if (std::optional<CommonPlane> plane = gaussPlane(table, rows, converter))
        return plane;
    return cassiniPlane(table, rows);
}

} // namespace tavix
