// CSV for Italian spreadsheets: UTF-8 with BOM, ";" between cells, "," as decimal separator.
#include "core/geo/ExportText.h"
#include "core/geo/TafExport.h"
#include "core/service/ResultTable.h"

namespace tavix {

namespace {

QString csvCell(QString value)
{
    // A text that a spreadsheet would run as a formula is kept as text.
    if (!value.isEmpty() && QStringLiteral("=+@").contains(value.front()))
        value.prepend(QLatin1Char('\''));
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    value.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString commaDecimal(QString number)
{
    return number.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

QByteArray writeTafCsv(const ResultTable &table, const TafGeoRows &rows)
{
    QString out;
    const QString note = QStringLiteral("# ") + exportNote(rows);
    out += csvCell(note) + QLatin1Char('\n');
    QStringList cells;
    for (int f = 0; f < table.fieldCount(); ++f)
        cells << csvCell(table.field(f).name);
    cells << QStringLiteral("Latitudine_WGS84") << QStringLiteral("Longitudine_WGS84");
    out += cells.join(QLatin1Char(';')) + QLatin1Char('\n');
    auto located = rows.located.cbegin();
    for (int r = 0; r < rows.rows; ++r) {
        cells.clear();
        for (int f = 0; f < table.fieldCount(); ++f) {
            const QString text = table.textAt(r, f);
            cells << (table.field(f).kind == FieldKind::Number ? commaDecimal(text)
                                                               : csvCell(text));
        }
        if (located != rows.located.cend() && located->row == r) {
            cells << commaDecimal(QString::fromLatin1(exportDegrees(located->wgs84.lat)))
                  << commaDecimal(QString::fromLatin1(exportDegrees(located->wgs84.lon)));
            ++located;
        } else {
            cells << QString() << QString();
        }
        out += cells.join(QLatin1Char(';')) + QLatin1Char('\n');
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace tavix
