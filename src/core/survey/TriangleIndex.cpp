/*
 * Indexes TAF points for the triangle search on square grids of CellMetres cells. One grid holds
 * the Gauss-Boaga points, all converted into the zone most of them use, and there is one grid per
 * Cassini-Soldner origin. Vertices live in one vector and the grid cells hold indices into it.
 * near scans the cells around a position after planePoint has moved it into the index's plane.
 * positionOfRow goes back from a table row to its plane position.
 */
#include "core/survey/TriangleIndex.h"

#include "core/geo/GaussBoaga.h"
#include "core/geo/TafGeoRows.h"
#include "core/service/ResultTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavix {

namespace {

int reliabilityOf(QByteArrayView text)
{
    const QByteArrayView t = text.trimmed();
    int value = -1;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole trimmed text must be an integer from 0 to 99; anything else, including an empty
    // cell, gives -1.
    if (error != std::errc() || end != t.data() + t.size() || value < 0 || value > 99)
        return -1;
    return value;
}

// A cell index of a plane coordinate; planes of Italy stay far inside the 32-bit range.
std::int64_t cellOf(double metres, double cell)
{
    return std::int64_t(std::floor(metres / cell));
}

} // namespace

std::uint64_t TriangleIndex::cellKey(std::int64_t x, std::int64_t y)
{
    // x fills the high 32 bits and y the low ones. Negative indices are cast through two's
    // complement, so (-1, 0) and (0, -1) get different keys.
    return (std::uint64_t(std::uint32_t(std::int32_t(x))) << 32) | std::uint32_t(std::int32_t(y));
}

TriangleIndex::TriangleIndex(const ResultTable &table, const GaussBoagaConverter &converter)
    : m_converter(converter)
{
    addGauss(table);
    addCassini(table);
}

void TriangleIndex::put(Group &group, Vertex vertex)
{
    const std::uint64_t key =
        cellKey(cellOf(vertex.east, CellMetres), cellOf(vertex.north, CellMetres));
    // The index stored is the vertex's position in m_vertices, taken before the push.
    group.cells[key].push_back(std::uint32_t(m_vertices.size()));
    m_vertices.push_back(std::move(vertex));
}

void TriangleIndex::addGauss(const ResultTable &table)
{
    GaussFields fields = GaussFields::of(table);
    const int reliability = optionalField(table, QStringLiteral("Attendibilita_P"));
    // The reliability column is appended to the columns readGaussRow reads, and its text is taken
    // from cells[3] below.
    fields.read.push_back(reliability);
    std::vector<std::pair<TafGeoRow, int>> rows;
    int ovest = 0;
    TafGeoRow g;
    for (int r = 0; r < table.rowCount(); ++r) {
        if (readGaussRow(table, fields, r, g) != GaussState::Ok)
            continue;
        rows.emplace_back(g, reliabilityOf(fields.cells[3].text));
        ovest += g.fuso == Fuso::Ovest ? 1 : 0;
    }
    // This picks the majority zone, with a tie or an empty table going to Ovest; for example, 3
    // Ovest rows out of 6 give Ovest.
    m_fuso = 2 * ovest >= int(rows.size()) ? Fuso::Ovest : Fuso::Est;
    for (const auto &[row, code] : rows) {
        // Each point is converted into that zone, and a point the converter cannot move is left
        // out.
        const std::optional<QPointF> p = m_converter.toFuso(row.fuso, m_fuso, row.east, row.north);
        if (p)
            put(m_gauss, {row.row, p->x(), p->y(), code, pfKeyOfRow(table, row.row)});
    }
}

void TriangleIndex::addCassini(const ResultTable &table)
{
    const int x = optionalField(table, QStringLiteral("XCassini"));
    const int y = optionalField(table, QStringLiteral("YCassini"));
    const int o = optionalField(table, QStringLiteral("Origine_CS"));
    const int reliability = optionalField(table, QStringLiteral("Attendibilita_P"));
    if (x < 0 || y < 0 || o < 0)
        return;
    for (int r = 0; r < table.rowCount(); ++r) {
        // XCassini is read as north and YCassini as east. A row missing either number or its
        // origin is skipped.
        const std::optional<double> north = cellNumber(table, r, x), east = cellNumber(table, r, y);
        const QString origin = table.textAt(r, o).trimmed();
        if (!north || !east || origin.isEmpty())
            continue;
        // The code is -1 when the table has no reliability column.
        const int code = reliability < 0 ? -1 : reliabilityOf(table.utf8At(r, reliability));
        put(m_cassini[origin], {r, *east, *north, code, pfKeyOfRow(table, r)});
    }
}

QStringList TriangleIndex::origins() const
{
    QStringList out;
    for (const auto &group : m_cassini)
        out << group.first;
    out.sort();
    return out;
}

std::optional<QPointF> TriangleIndex::planePoint(const SurveyPosition &position) const
{
    if (!std::isfinite(position.east) || !std::isfinite(position.north))
        return std::nullopt;
    // Cassini positions are already on their origin's plane; Gauss-Boaga ones are moved from their
    // own zone into the index's zone.
    if (position.kind == CommonPlane::Cassini)
        return QPointF(position.east, position.north);
    return m_converter.toFuso(position.fuso, m_fuso, position.east, position.north);
}

std::vector<TriangleIndex::Candidate> TriangleIndex::near(const SurveyPosition &position,
                                                          double radius, std::size_t limit) const
{
    std::vector<Candidate> out;
    const Group *group = &m_gauss;
    if (position.kind == CommonPlane::Cassini) {
        const auto found = m_cassini.find(position.origin.trimmed());
        if (found == m_cassini.end())
            return out;
        group = &found->second;
    }
    const std::optional<QPointF> p = planePoint(position);
    // A radius that is zero, negative or NaN gives no candidates, and a larger one is capped at
    // MaxRadius.
    if (!p || !(radius > 0))
        return out;
    radius = std::min(radius, MaxRadius);
    // The cells span the square around the point, and d <= radius then keeps only the vertices
    // inside the circle.
    const std::int64_t x0 = cellOf(p->x() - radius, CellMetres),
                       x1 = cellOf(p->x() + radius, CellMetres);
    const std::int64_t y0 = cellOf(p->y() - radius, CellMetres),
                       y1 = cellOf(p->y() + radius, CellMetres);
    for (std::int64_t cx = x0; cx <= x1; ++cx)
        for (std::int64_t cy = y0; cy <= y1; ++cy) {
            const auto cell = group->cells.find(cellKey(cx, cy));
            if (cell == group->cells.end())
                continue;
            for (const std::uint32_t v : cell->second) {
                const double d =
                    std::hypot(m_vertices[v].east - p->x(), m_vertices[v].north - p->y());
                if (d <= radius)
                    out.push_back({v, d});
            }
        }
    // Ties in distance fall back to vertex index, so the order and the cut to `limit` are the same
    // on every run.
    std::sort(out.begin(), out.end(), [](const Candidate &a, const Candidate &b) {
        return a.distance < b.distance || (a.distance == b.distance && a.vertex < b.vertex);
    });
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

std::optional<SurveyPosition> TriangleIndex::positionOfRow(int row) const
{
    // This scans every cell, so its cost grows with the index. The Gauss grid is tried before the
    // Cassini origins, which are tried in map order.
    const auto holds = [&](const Group &group) -> std::optional<std::uint32_t> {
        for (const auto &[key, cell] : group.cells)
            for (std::uint32_t i : cell)
                if (m_vertices[i].row == row)
                    return i;
        return std::nullopt;
    };
    SurveyPosition position;
    std::optional<std::uint32_t> found = holds(m_gauss);
    if (found) {
        position.kind = CommonPlane::GaussBoaga;
        position.fuso = m_fuso;
    } else {
        for (const auto &[origin, group] : m_cassini) {
            if ((found = holds(group))) {
                position.kind = CommonPlane::Cassini;
                position.origin = origin;
                break;
            }
        }
    }
    if (!found)
        return std::nullopt;
    // The coordinates returned are the stored plane ones, for Gauss-Boaga already in the index's
    // zone.
    position.north = m_vertices[*found].north;
    position.east = m_vertices[*found].east;
    return position;
}

std::optional<SurveyPosition> surveyPositionOf(const TriangleIndex &index, double north,
                                               double east, const QString &cassiniOrigin)
{
    SurveyPosition position;
    position.north = north;
    position.east = east;
    const QStringList origins = index.origins();
    // With no origin given and Gauss-Boaga points present, the position is taken as Gauss-Boaga in
    // the index's zone.
    if (cassiniOrigin.isEmpty() && index.hasGauss()) {
        position.kind = CommonPlane::GaussBoaga;
        position.fuso = index.gaussFuso();
        return position;
    }
    // With no origin given, a single Cassini origin is used; otherwise the given origin must be
    // one of the index's origins.
    const QString origin =
        cassiniOrigin.isEmpty() && origins.size() == 1 ? origins.first() : cassiniOrigin;
    if (origin.isEmpty() || !origins.contains(origin))
        return std::nullopt;
    position.kind = CommonPlane::Cassini;
    position.origin = origin;
    return position;
}

} // namespace tavix
