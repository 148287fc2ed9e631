// KML 2.2: one placemark per located row, its fields in a description table.
#include "core/geo/ExportText.h"
#include "core/geo/TafExport.h"
#include "core/service/ResultTable.h"

namespace tavix {

namespace {

// Builds an HTML table with one row per field, escaping each title and text. It then escapes the
// whole table once more into `out`, so the description holds the markup as text and not as KML
// elements.
void appendHtmlTable(QByteArray &out, const ResultTable &table, int row)
{
    // The table travels as escaped text, which viewers read back as HTML.
    QByteArray html = "<table>";
    for (int f = 0; f < table.fieldCount(); ++f) {
        html += "<tr><th>";
        appendXmlEscaped(html, table.field(f).displayTitle());
        html += "</th><td>";
        appendXmlEscaped(html, table.textAt(row, f));
        html += "</td></tr>";
    }
    html += "</table>";
    appendXmlEscaped(out, QString::fromUtf8(html));
}

} // namespace

QByteArray writeTafKml(const ResultTable &table, const TafGeoRows &rows)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n<name>";
    // The document name counts only the located rows, not every shown row.
    appendXmlEscaped(out, QStringLiteral("Tavix: %1 PF").arg(rows.located.size()));
    out += "</name>\n<description>";
    appendXmlEscaped(out, exportNote(rows));
    out += "</description>\n";
    for (const TafGeoRow &g : rows.located) {
        out += "<Placemark><name>";
        appendXmlEscaped(out, exportPointName(table, g.row));
        out += "</name><description>";
        appendHtmlTable(out, table, g.row);
        // KML writes longitude first, then latitude, joined by a comma and with no altitude.
        out += "</description><Point><coordinates>" + exportDegrees(g.wgs84.lon) + ',' +
               exportDegrees(g.wgs84.lat) + "</coordinates></Point></Placemark>\n";
    }
    out += "</Document>\n</kml>\n";
    return out;
}

} // namespace tavix
