/*
 * Finds the table rows that can be placed on a map. It reads each row's Gauss-Boaga pair and fuso,
 * converts the usable pairs to WGS84 in batches, and counts the other rows by why they were left
 * out. Fields are looked up by name once, ignoring case. Each row ends in exactly one of three
 * outcomes: without Gauss-Boaga, unconvertible, or located. unlocatedSummary turns the two counts
 * into the text exportNote appends.
 */
#include "geo/TafGeoRows.h"

#include "service/NumberText.h"
#include "service/ResultTable.h"

#include <cmath>

namespace tavix {

int optionalField(const ResultTable &table, const QString &name)
{
    // Returns the first field whose name matches, ignoring case, or -1 when none does.
    for (int f = 0; f < table.fieldCount(); ++f)
        if (table.field(f).name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return -1;
}

std::optional<double> cellNumber(const ResultTable &table, int row, int field)
{
    if (table.isNullAt(row, field))
        return std::nullopt;
    if (table.field(field).kind == FieldKind::Number)
        return table.numberAt(row, field);
    // A text cell is parsed as a number; a null cell, or any text for which parseNumber does not
    // report Ok, gives nullopt.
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
    // When both coordinate fields are numeric, readGaussRow reads them directly instead of parsing
    // each cell.
    f.numbers = f.present() && table.field(f.north).kind == FieldKind::Number &&
                table.field(f.east).kind == FieldKind::Number;
    return f;
}

GaussState readGaussRow(const ResultTable &table, const GaussFields &fields, int row, TafGeoRow &out)
{
    // out is written only on Ok, so a reused TafGeoRow keeps the previous row's values after
    // Missing or Unusable.
    if (!fields.present() || table.isNullAt(row, fields.north) || table.isNullAt(row, fields.east))
        return GaussState::Missing;
    const std::optional<double> e = fields.numbers ? table.numberAt(row, fields.east)
                                                   : cellNumber(table, row, fields.east);
    const std::optional<double> n = fields.numbers ? table.numberAt(row, fields.north)
                                                   : cellNumber(table, row, fields.north);
    if (!e || !n)
        return GaussState::Unusable;
    const std::optional<Fuso> f =
        rowFuso(fields.fuso >= 0 ? table.utf8At(row, fields.fuso) : QByteArrayView(), *e);
    if (!f)
        return GaussState::Unusable;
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
    const GaussFields fields = GaussFields::of(table);
    std::vector<TafGeoRow> candidates;
    candidates.reserve(std::size_t(out.rows));
    TafGeoRow g;
    for (int r = 0; r < out.rows; ++r) {
        switch (readGaussRow(table, fields, r, g)) {
        case GaussState::Missing: ++out.withoutGauss; break;
        case GaussState::Unusable: ++out.unconvertible; break;
        case GaussState::Ok: candidates.push_back(g); break;
        }
    }
    // East and north are interleaved, the layout toWgs84 converts in place.
    std::vector<double> xy(candidates.size() * 2);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        xy[2 * i] = candidates[i].east;
        xy[2 * i + 1] = candidates[i].north;
    }
    // One call per run of rows of the same fuso.
    for (std::size_t i = 0, end = 0; i < candidates.size(); i = end) {
        end = i;
        while (end < candidates.size() && candidates[end].fuso == candidates[i].fuso)
            ++end;
        converter.toWgs84(candidates[i].fuso, xy.data() + 2 * i, end - i);
    }
    out.located.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // toWgs84 marks a failed point with NaN in its first value. Such rows join the
        // unconvertible count, and located keeps table order.
        if (std::isnan(xy[2 * i])) {
            ++out.unconvertible;
            continue;
        }
        TafGeoRow g = candidates[i];
        g.wgs84 = GeoPoint{xy[2 * i + 1], xy[2 * i]};
        out.located.push_back(g);
    }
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
    // Empty when neither count is above zero. Otherwise, with 3 rows without Gauss-Boaga and none
    // unconvertible, the text is "Senza posizione geografica: 3 PF senza coordinate Gauss-Boaga
    // (solo Cassini-Soldner)."
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("Senza posizione geografica: ") + parts.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}

} // namespace tavix
