// CSV for Italian spreadsheets: UTF-8 with BOM, ";" between cells, "," as decimal separator.
#include "core/geo/ExportText.h"
#include "core/geo/TafExport.h"
#include "core/service/ResultTable.h"

#include <algorithm>

namespace tavix {

// A text starting with "=", "+" or "@" gets a leading apostrophe. The cell is then quoted only
// when it holds ";", a double quote or a line end. For example, `say "hi"; ok` becomes `"say
// ""hi""; ok"`.
QString csvTextCell(QString value)
{
    // A text that a spreadsheet would run as a formula is kept as text.
    if (!value.isEmpty() && QStringLiteral("=+@").contains(value.front()))
        value.prepend(QLatin1Char('\''));
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    // Doubling each inner quote lets the spreadsheet read the cell back as one value, quotes
    // included.
    value.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString csvNumberCell(QString number)
{
    // Every dot becomes a comma, so "12.5" gives "12,5". The text keeps its length, which
    // fixedWidth relies on when it measures columns.
    return number.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString csvNoteLine(const QString &note)
{
    // The "# " line goes through csvTextCell, so a note holding ";" is quoted and stays a single
    // cell.
    return csvTextCell(QStringLiteral("# ") + note) + QLatin1Char('\n');
}

QByteArray csvBytes(const QString &text)
{
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// A column has numeric.value(c) false when it lies past the end of `numeric`, so such cells are
// written as text. A row is written with as many cells as it has, whatever the header's length.
QByteArray ExportTable::csv() const
{
    QString out = csvNoteLine(note);
    QStringList cells;
    for (const QString &h : header)
        cells << csvTextCell(h);
    out += cells.join(QLatin1Char(';')) + QLatin1Char('\n');
    for (const QStringList &row : rows) {
        cells.clear();
        for (qsizetype c = 0; c < row.size(); ++c)
            cells << (numeric.value(c) ? csvNumberCell(row[c]) : csvTextCell(row[c]));
        out += cells.join(QLatin1Char(';')) + QLatin1Char('\n');
    }
    return csvBytes(out);
}

// Column widths start from the header and grow with each row's cells. Cells past the header's
// column count are neither measured nor printed.
QString ExportTable::fixedWidth() const
{
    QList<qsizetype> width;
    for (const QString &h : header)
        width << h.size();
    for (const QStringList &row : rows)
        for (qsizetype c = 0; c < row.size() && c < width.size(); ++c)
            width[c] = std::max(width[c], csvNumberCell(row[c]).size());
    // The header is passed with numbers false, so it is always left-aligned and keeps its dots.
    // Data rows get the decimal comma and right alignment only in numeric columns. A missing cell
    // prints as blanks.
    auto line = [&](const QStringList &cells, bool numbers) {
        QStringList out;
        for (qsizetype c = 0; c < width.size(); ++c) {
            const QString cell =
                numbers && numeric.value(c) ? csvNumberCell(cells.value(c)) : cells.value(c);
            out << (numbers && numeric.value(c) ? cell.rightJustified(width[c])
                                                : cell.leftJustified(width[c]));
        }
        QString text = out.join(QLatin1String("  "));
        // Trimming removes the padding of the last left-aligned column.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text + QLatin1Char('\n');
    };
    QString out = note + QLatin1String("\n\n") + line(header, false);
    for (const QStringList &row : rows)
        out += line(row, true);
    return out;
}

// The loop walks `located` alongside the row index and only moves forward. It therefore matches
// entries only when they come in ascending row order, at most one per row. Unmatched rows get two
// empty coordinate cells.
QByteArray writeTafCsv(const ResultTable &table, const TafGeoRows &rows)
{
    QString out = csvNoteLine(exportNote(rows));
    QStringList cells;
    for (int f = 0; f < table.fieldCount(); ++f)
        cells << csvTextCell(table.field(f).name);
    // These two fixed header names need no quoting, so they skip csvTextCell.
    cells << QStringLiteral("Latitudine_WGS84") << QStringLiteral("Longitudine_WGS84");
    out += cells.join(QLatin1Char(';')) + QLatin1Char('\n');
    auto located = rows.located.cbegin();
    for (int r = 0; r < rows.rows; ++r) {
        cells.clear();
        for (int f = 0; f < table.fieldCount(); ++f) {
            const QString text = table.textAt(r, f);
            cells << (table.field(f).kind == FieldKind::Number ? csvNumberCell(text)
                                                               : csvTextCell(text));
        }
        if (located != rows.located.cend() && located->row == r) {
            cells << csvNumberCell(QString::fromLatin1(exportDegrees(located->wgs84.lat)))
                  << csvNumberCell(QString::fromLatin1(exportDegrees(located->wgs84.lon)));
            ++located;
        } else {
            cells << QString() << QString();
        }
        out += cells.join(QLatin1Char(';')) + QLatin1Char('\n');
    }
    return csvBytes(out);
}

} // namespace tavix
