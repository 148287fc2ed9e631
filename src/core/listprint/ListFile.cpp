/*
 * Builds the whole list print file in memory: a header line of every field name, then each row's
 * texts, all joined by "##" and ended with CR LF, encoded to Windows-1252 in one step.
 */
#include "core/listprint/ListFile.h"

#include "core/service/Cp1252.h"
#include "core/service/ResultTable.h"

#include <QStringList>

namespace tavix {

QByteArray ListFileBytes(const ResultTable &table)
{
    // An inactive table yields an empty byte array, not a list holding only the header line.
    if (!table.isActive())
        return {};
    const QString separator = QStringLiteral("##");
    const QString lineEnd = QStringLiteral("\r\n");
    QStringList values;
    values.reserve(table.fieldCount());
    for (int field = 0; field < table.fieldCount(); ++field)
        values << table.field(field).name;
    QString text = values.join(separator) + lineEnd;
    for (int row = 0; row < table.rowCount(); ++row) {
        values.clear();
        for (int field = 0; field < table.fieldCount(); ++field)
            values << table.textAt(row, field);
        text += values.join(separator) + lineEnd;
    }
    return toCp1252(text);
}

} // namespace tavix
