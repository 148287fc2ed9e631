// GPX 1.1: one waypoint per located row, elevation from "Quota".
#include "core/geo/ExportText.h"
#include "core/geo/TafExport.h"
#include "core/service/ResultTable.h"

namespace tavix {

QByteArray writeTafGpx(const ResultTable &table, const TafGeoRows &rows)
{
    // This is -1 when the table has no "Quota" field (matched in any case), which turns off every
    // <ele> below.
    const int quota = optionalField(table, QStringLiteral("Quota"));
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"Tavix\" "
                     "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<metadata><name>";
    appendXmlEscaped(out, QStringLiteral("Tavix: %1 PF").arg(rows.located.size()));
    out += "</name><desc>";
    appendXmlEscaped(out, exportNote(rows));
    out += "</desc></metadata>\n";
    for (const TafGeoRow &g : rows.located) {
        // GPX takes latitude and longitude as attributes of the waypoint element.
        out += "<wpt lat=\"" + exportDegrees(g.wgs84.lat) + "\" lon=\"" +
               exportDegrees(g.wgs84.lon) + "\">";
        // A waypoint gets an elevation only when the field exists and this row's cell is not null.
        // The cell's text goes out as it stands, converted to Latin-1.
        if (quota >= 0 && !table.isNullAt(g.row, quota))
            out += "<ele>" + table.textAt(g.row, quota).toLatin1() + "</ele>";
        out += "<name>";
        appendXmlEscaped(out, exportPointName(table, g.row));
        out += "</name><desc>";
        QStringList parts;
        // The description walks every field of the table, hidden ones included, and skips empty
        // texts: fields A = "1" and B = "" give just "A: 1".
        for (int f = 0; f < table.fieldCount(); ++f) {
            const QString text = table.textAt(g.row, f);
            if (!text.isEmpty())
                parts << table.field(f).displayTitle() + QStringLiteral(": ") + text;
        }
        appendXmlEscaped(out, parts.join(QStringLiteral("; ")));
        out += "</desc></wpt>\n";
    }
    out += "</gpx>\n";
    return out;
}

} // namespace tavix
