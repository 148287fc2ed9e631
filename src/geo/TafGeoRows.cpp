#include "geo/TafGeoRows.h"

#include "service/NumberText.h"
#include "service/ResultTable.h"

#include <cmath>

namespace tavix {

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
    if (table.field(field).kind == FieldKind::Number)
        return table.numberAt(row, field);
    const QByteArrayView text = table.utf8At(row, field);
    double value = 0;
    if (parseNumber(text.data(), text.data() + text.size(), value) != NumberParse::Ok)
        return std::nullopt;
    return value;
}

TafGeoRows locateTafRows(const ResultTable &table, const GaussBoagaConverter &converter)
{
    TafGeoRows out;
    out.rows = table.rowCount();
    const int north = optionalField(table, QStringLiteral("NordGauss"));
    const int east = optionalField(table, QStringLiteral("EstGauss"));
    const int fuso = optionalField(table, QStringLiteral("Fuso"));
    if (north < 0 || east < 0) {
        out.withoutGauss = out.rows;
        return out;
    }
    // Gather each fuso's points and convert them in one pass.
    std::vector<TafGeoRow> candidates;
    candidates.reserve(std::size_t(out.rows));
    const bool numbers = table.field(north).kind == FieldKind::Number &&
                         table.field(east).kind == FieldKind::Number;
    for (int r = 0; r < out.rows; ++r) {
        if (table.isNullAt(r, north) || table.isNullAt(r, east)) {
            ++out.withoutGauss;
            continue;
        }
        const std::optional<double> e = numbers ? table.numberAt(r, east) : cellNumber(table, r, east);
        const std::optional<double> n = numbers ? table.numberAt(r, north) : cellNumber(table, r, north);
        const std::optional<Fuso> f =
            e && n ? rowFuso(fuso >= 0 ? table.utf8At(r, fuso) : QByteArrayView(), *e) : std::nullopt;
        TafGeoRow g;
        g.row = r;
        g.east = e.value_or(0);
        g.north = n.value_or(0);
        if (!f) {
            ++out.unconvertible;
            continue;
        }
        g.fuso = *f;
        candidates.push_back(g);
    }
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
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("Senza posizione geografica: ") + parts.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}

} // namespace tavix
