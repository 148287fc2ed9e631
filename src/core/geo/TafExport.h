#pragma once

#include "core/geo/TafGeoRows.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace tavix {

class ResultTable;

// Exports of the rows a result table shows (its filter respected), for the window's
// "Esporta…" and for tavix-cli alike. CSV keeps every row; the geographic formats leave out
// the rows without a WGS84 position, which TafGeoRows counts.
enum class ExportFormat { Csv, GeoJson, Kml, Gpx };

std::optional<ExportFormat> exportFormatByName(QStringView name); // "csv", "geojson", "kml", "gpx"
QString exportSuffix(ExportFormat format);                        // the same names
QString exportFilter(ExportFormat format); // a file dialog filter, "GPX (*.gpx)"

struct TafExport
{
    QByteArray bytes;
    TafGeoRows rows;
};

TafExport exportTaf(const ResultTable &table, ExportFormat format,
                    const GaussBoagaConverter &converter);
// The same for some of the shown rows only (in the table's order), as the three PF of a
// fiducial triangle.
TafExport exportTafRows(const ResultTable &table, const std::vector<int> &rows, ExportFormat format,
                        const GaussBoagaConverter &converter);

// One writer per format. CSV: UTF-8 with BOM, ";" between cells, "," as decimal separator,
// every field plus latitude and longitude. GeoJSON (RFC 7946): a FeatureCollection of points
// (lon, lat) with every field as a property. KML 2.2: one placemark per point with a table
// of the fields. GPX 1.1: one waypoint per point, elevation from "Quota".
QByteArray writeTafCsv(const ResultTable &table, const TafGeoRows &rows);
QByteArray writeTafGeoJson(const ResultTable &table, const TafGeoRows &rows);
QByteArray writeTafKml(const ResultTable &table, const TafGeoRows &rows);
QByteArray writeTafGpx(const ResultTable &table, const TafGeoRows &rows);

} // namespace tavix
