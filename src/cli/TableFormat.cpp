/*
 * Renders a ResultTable as aligned plain text. Column widths are measured over the field names and
 * every cell, then the header line and each row are left-justified to those widths.
 */
#include "cli/TableFormat.h"

#include "core/service/ResultTable.h"

#include <QList>

namespace tavix::cli {

QString tableAsText(const ResultTable &table)
{
    const int fields = table.fieldCount();
    QList<qsizetype> widths(fields);
    for (int f = 0; f < fields; ++f)
        widths[f] = table.field(f).name.size();
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int f = 0; f < fields; ++f)
            widths[f] = std::max(widths[f], table.textAt(r, f).size());
    }
    auto line = [&](auto cellOf) {
        QString text;
        for (int f = 0; f < fields; ++f)
            text += cellOf(f).leftJustified(widths[f]) + (f + 1 < fields ? u"  "_qs : QString());
        // Columns are joined by two spaces and trailing blanks are trimmed. With widths 3 and 5,
        // the row "ab","x" becomes "ab   x".
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text + QLatin1Char('\n');
    };
    QString out = line([&](int f) { return table.field(f).name; });
    for (int r = 0; r < table.rowCount(); ++r)
        out += line([&](int f) { return table.textAt(r, f); });
    return out;
}

} // namespace tavix::cli
