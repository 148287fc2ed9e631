// GeoJSON (RFC 7946): WGS84 longitude and latitude, every field as a property. Written
// straight from the table's stored texts: result files run to tens of megabytes.
#include "core/geo/ExportText.h"
#include "core/geo/TafExport.h"
#include "core/service/NumberText.h"
#include "core/service/ResultTable.h"

namespace tavix {

QByteArray writeTafGeoJson(const ResultTable &table, const TafGeoRows &rows)
{
    // About 760 bytes per located row plus 4096 for the header is only a starting size, and the
    // writer grows past it when needed.
    ByteWriter out(qsizetype(rows.located.size()) * 760 + 4096);
    out.put(QByteArrayView("{\"type\":\"FeatureCollection\",\"metadata\":{\"descrizione\":"));
    appendJsonString(out, exportNote(rows).toUtf8());
    out.put(",\"errore_atteso_m\":" + QByteArray::number(GaussBoagaConverter::ExpectedErrorMetres) +
            ",\"pf_esportati\":" + QByteArray::number(qsizetype(rows.located.size())) +
            ",\"pf_senza_gauss_boaga\":" + QByteArray::number(rows.withoutGauss) +
            ",\"pf_non_convertibili\":" + QByteArray::number(rows.unconvertible) +
            "},\"features\":[");

    // Each property's key with the comma before it; the first has none.
    std::vector<QByteArray> keys;
    for (int f = 0; f < table.fieldCount(); ++f) {
        ByteWriter key(64);
        if (f > 0)
            key.put(',');
        appendJsonString(key, table.field(f).name.toUtf8());
        key.put(':');
        keys.push_back(key.take());
    }
    std::vector<bool> numeric;
    for (int f = 0; f < table.fieldCount(); ++f)
        numeric.push_back(table.field(f).kind == FieldKind::Number);

    // Asking rowCells for every field in order keeps cells[f], keys[f] and numeric[f] aligned.
    std::vector<int> every(std::size_t(table.fieldCount()));
    for (std::size_t f = 0; f < every.size(); ++f)
        every[f] = int(f);
    std::vector<ResultTable::RawCell> cells;
    static constexpr char Start[] =
        ",\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[";
    static constexpr char Properties[] = "]},\"properties\":{";
    for (std::size_t i = 0; i < rows.located.size(); ++i) {
        const TafGeoRow &g = rows.located[i];
        // Start begins with ",\n". The first feature skips the comma by starting at offset 1 and
        // dropping 2 from the length, the comma and the terminating NUL. Later features drop only
        // the NUL.
        out.put(Start + (i == 0 ? 1 : 0), qsizetype(sizeof Start) - (i == 0 ? 2 : 1));
        // RFC 7946 puts longitude before latitude.
        appendDegrees(out, g.wgs84.lon);
        out.put(',');
        appendDegrees(out, g.wgs84.lat);
        out.put(Properties, sizeof Properties - 1);
        table.rowCells(g.row, every, cells);
        for (std::size_t f = 0; f < cells.size(); ++f) {
            out.put(keys[f]);
            const ResultTable::RawCell &cell = cells[f];
            // Null cells become JSON null. A number is written by writePacketNumber into 40
            // reserved bytes, and the writer advances by the length it returns.
            if (cell.null)
                out.put("null", 4);
            else if (numeric[f])
                out.advance(qsizetype(writePacketNumber(out.room(40), cell.number)));
            else
                appendJsonString(out, cell.text);
        }
        out.put("}}", 2);
    }
    out.put(QByteArrayView("\n]}\n"));
    return out.take();
}

} // namespace tavix
