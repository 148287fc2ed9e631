// GeoJSON (RFC 7946): WGS84 longitude and latitude, every field as a property.
#include "geo/ExportText.h"
#include "geo/TafExport.h"
#include "service/ResultTable.h"

namespace tavix {

// Each key is escaped once per field and reused for every feature; the reserve allows about 700
// bytes per located row.
QByteArray writeTafGeoJson(const ResultTable &table, const TafGeoRows &rows)
{
    const int fields = table.fieldCount();
    std::vector<QByteArray> keys;
    for (int f = 0; f < fields; ++f) {
        QByteArray key;
        appendJsonString(key, table.field(f).name);
        keys.push_back(key + ':');
    }
    QByteArray out;
    out.reserve(qsizetype(rows.located.size()) * 700 + 1024);
    out += "{\"type\":\"FeatureCollection\",\"metadata\":{\"descrizione\":";
    appendJsonString(out, exportNote(rows));
    // The metadata gives the counts as plain numbers: the rows exported, the rows without
    // Gauss-Boaga, and the rows whose coordinates failed to convert.
    out += ",\"errore_atteso_m\":" + QByteArray::number(GaussBoagaConverter::ExpectedErrorMetres) +
           ",\"pf_esportati\":" + QByteArray::number(qsizetype(rows.located.size())) +
           ",\"pf_senza_gauss_boaga\":" + QByteArray::number(rows.withoutGauss) +
           ",\"pf_non_convertibili\":" + QByteArray::number(rows.unconvertible) +
           "},\"features\":[";
    bool first = true;
    for (const TafGeoRow &g : rows.located) {
        // Each feature starts on its own line, with a comma ending the one before.
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[";
        // GeoJSON positions put longitude first, then latitude.
        out += exportDegrees(g.wgs84.lon) + ',' + exportDegrees(g.wgs84.lat);
        out += "]},\"properties\":{";
        for (int f = 0; f < fields; ++f) {
            if (f > 0)
                out += ',';
            out += keys[std::size_t(f)];
            // A null cell becomes JSON null, a numeric field's text goes out unquoted as a number,
            // and any other text becomes an escaped string.
            if (table.isNullAt(g.row, f))
                out += "null";
            else if (table.field(f).kind == FieldKind::Number)
                out += table.textAt(g.row, f).toLatin1();
            else
                appendJsonString(out, table.textAt(g.row, f));
        }
        out += "}}";
    }
    out += "\n]}\n";
    return out;
}

} // namespace tavix
