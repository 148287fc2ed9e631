/*
 * Works out where each shown row of a result lies. Each row's Gauss-Boaga north, east and fuso
 * cells are read, and the row is sorted as missing, unusable or usable. Usable rows are converted
 * to WGS84 in one batch per fuso, and those the converter leaves with a NaN longitude are dropped.
 * GaussFields carries the field positions and a reusable cell buffer across readGaussRow calls, so
 * GaussFields::of must run first. The resulting counts also feed an Italian summary of the rows
 * left out.
 */
#include "core/geo/TafGeoRows.h"

#include "core/service/NumberText.h"
#include "core/service/ResultTable.h"

#include <algorithm>
#include <cmath>

namespace tavix {

// Linear scan; when two names differ only in case, the first one wins.
int optionalField(const ResultTable &table, const QString &name)
{
    for (int f = 0; f < table.fieldCount(); ++f)
        if (table.field(f).name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return -1;
}

std::optional<double> cellNumber(const ResultTable &table, int row, int field)
{
    if (table.isNullAt(row, field))
        return std::nullopt;
    // A number field returns its stored value directly; only text fields go through parseNumber.
    if (table.field(field).kind == FieldKind::Number)
        return table.numberAt(row, field);
    const QByteArrayView text = table.utf8At(row, field);
    double value = 0;
    if (parseNumber(text.data(), text.data() + text.size(), value) != NumberParse::Ok)
        return std::nullopt;
    return value;
}

GaussFields GaussFields::of(const ResultTable &table)
{
    GaussFields f;
    f.north = optionalField(table, QStringLiteral("NordGauss"));
    f.east = optionalField(table, QStringLiteral("EstGauss"));
    f.fuso = optionalField(table, QStringLiteral("Fuso"));
    // The first three read positions are fixed as north, east and fuso. Callers may append more,
    // whose cells then follow from index 3. A missing fuso field stays -1 here.
    f.read = {f.north, f.east, f.fuso};
    return f;
}

namespace {

std::optional<double> numberOf(const ResultTable::RawCell &cell)
{
    // A null text means the cell carries a number. Otherwise the text is parsed, and any text
    // parseNumber rejects gives nullopt.
    if (cell.text.isNull())
        return cell.number;
    double value = 0;
    if (parseNumber(cell.text.data(), cell.text.data() + cell.text.size(), value) !=
        NumberParse::Ok)
        return std::nullopt;
    return value;
}

} // namespace

GaussState readGaussRow(const ResultTable &table, GaussFields &fields, int row, TafGeoRow &out)
{
    if (!fields.present())
        return GaussState::Missing;
    // Refills the shared cell buffer, with cells[0], [1] and [2] in the order `read` set: north,
    // east, fuso.
    table.rowCells(row, fields.read, fields.cells);
    const ResultTable::RawCell &north = fields.cells[0], &east = fields.cells[1];
    // A null in either coordinate counts as no pair at all, not as a bad pair.
    if (north.null || east.null)
        return GaussState::Missing;
    const std::optional<double> e = numberOf(east), n = numberOf(north);
    if (!e || !n)
        return GaussState::Unusable;
    // The fuso is taken from its text checked against the easting; when they disagree, the row is
    // unusable.
    const std::optional<Fuso> f = rowFuso(fields.cells[2].text, *e);
    if (!f)
        return GaussState::Unusable;
    // `out` is written only on Ok, so after any other state a reused TafGeoRow still holds an
    // earlier row's values.
    out.row = row;
    out.fuso = *f;
    out.east = *e;
    out.north = *n;
    return GaussState::Ok;
}

TafGeoRows locateTafRows(const ResultTable &table, const GaussBoagaConverter &converter)
{
    TafGeoRows out;
    out.rows = table.rowCount();
    GaussFields fields = GaussFields::of(table);
    std::vector<TafGeoRow> candidates;
    candidates.reserve(std::size_t(out.rows));
    // One TafGeoRow is reused for every row; push_back stores a copy of it.
    TafGeoRow g;
    for (int r = 0; r < out.rows; ++r) {
        switch (readGaussRow(table, fields, r, g)) {
        case GaussState::Missing: ++out.withoutGauss; break;
        case GaussState::Unusable: ++out.unconvertible; break;
        case GaussState::Ok: candidates.push_back(g); break;
        }
    }
    // Each fuso's points in one call, so that a large result goes through one lattice.
    for (const Fuso f : {Fuso::Ovest, Fuso::Est}) {
        // Interleaved east, north pairs are converted in place: two points give {e0, n0, e1, n1}
        // and a count of 2.
        std::vector<double> xy;
        xy.reserve(candidates.size() * 2);
        for (const TafGeoRow &c : candidates)
            if (c.fuso == f)
                xy.insert(xy.end(), {c.east, c.north});
        converter.toWgs84(f, xy.data(), xy.size() / 2);
        // k steps over the pairs in the same candidate order used to fill xy, so each row reads
        // back its own converted pair.
        std::size_t k = 0;
        for (TafGeoRow &c : candidates)
            if (c.fuso == f) {
                c.wgs84 = GeoPoint{xy[k + 1], xy[k]};
                k += 2;
            }
    }
    out.located = std::move(candidates);
    // A NaN longitude marks a point the converter could not place. remove_if keeps the rest in row
    // order, and the removed rows join the unconvertible count.
    const auto unlocated =
        std::remove_if(out.located.begin(), out.located.end(),
                       [](const TafGeoRow &c) { return std::isnan(c.wgs84.lon); });
    out.unconvertible += int(out.located.end() - unlocated);
    out.located.erase(unlocated, out.located.end());
    return out;
}

QString unlocatedSummary(const TafGeoRows &rows)
{
    QStringList parts;
    if (rows.withoutGauss > 0)
        parts << QStringLiteral("%1 PF senza coordinate Gauss-Boaga (solo Cassini-Soldner)")
                     .arg(rows.withoutGauss);
    if (rows.unconvertible > 0)
        parts << QStringLiteral("%1 PF con coordinate Gauss-Boaga non convertibili "
                                "(fuso incoerente o fuori dall'Italia)")
                     .arg(rows.unconvertible);
    // Returns an empty string when nothing was left out.
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("Senza posizione geografica: ") + parts.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}

} // namespace tavix
