/*
 * Small text builders the export writers share: a row's display name, fixed-decimal degrees, the
 * file note, and byte-level XML and JSON escaping that append to a caller's buffer.
 */
#include "geo/ExportText.h"

#include "geo/GaussBoaga.h"
#include "geo/TafGeoRows.h"
#include "service/ResultTable.h"

#include <cstdio>

namespace tavix {

QString exportPointName(const ResultTable &table, int row)
{
    const int pf = optionalField(table, QStringLiteral("PF"));
    const int foglio = optionalField(table, QStringLiteral("Foglio"));
    // %1 and %2 are filled in one pass, so a PF text holding "%2" stays literal; a missing field
    // leaves its slot empty, as in "PF 12 fg ".
    return QStringLiteral("PF %1 fg %2")
        .arg(pf >= 0 ? table.textAt(row, pf) : QString(),
             foglio >= 0 ? table.textAt(row, foglio) : QString());
}

QByteArray exportDegrees(double value)
{
    // QByteArray::number ignores the locale, so the separator is always ".".
    return QByteArray::number(value, 'f', 7);
}

QString exportNote(const TafGeoRows &rows)
{
    QString note = GaussBoagaConverter::methodNote();
    const QString left = unlocatedSummary(rows);
    if (!left.isEmpty())
        note += QLatin1Char(' ') + left;
    return note;
}

void appendXmlEscaped(QByteArray &out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    // Works on UTF-8 bytes: those of multi-byte characters are 0x80 or above and pass unchanged,
    // which the unsigned cast below keeps true when char is signed.
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters other than tab and line ends are not allowed in XML 1.0.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += ' ';
            else
                out += c;
        }
    }
}

void appendJsonString(QByteArray &out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace tavix
