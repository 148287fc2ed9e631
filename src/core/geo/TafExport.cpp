/*
 * Maps each export format to its file suffix, dialog filter and writer through one table. An
 * export first locates the table's rows through the Gauss-Boaga converter, then hands the located
 * rows to the chosen writer. Both export entry points return the written bytes together with the
 * counts of located and left-out rows.
 */
#include "core/geo/TafExport.h"

#include <algorithm>

namespace tavix {

namespace {

struct FormatInfo
{
    ExportFormat format;
    const char *name;
    const char *filter;
    QByteArray (*write)(const ResultTable &, const TafGeoRows &);
};

constexpr FormatInfo Formats[] = {
    {ExportFormat::Csv, "csv", "CSV per fogli di calcolo (*.csv)", writeTafCsv},
    {ExportFormat::GeoJson, "geojson", "GeoJSON (*.geojson)", writeTafGeoJson},
    {ExportFormat::Kml, "kml", "KML (*.kml)", writeTafKml},
    {ExportFormat::Gpx, "gpx", "GPX (*.gpx)", writeTafGpx},
};

// A format value that matches no entry falls back to the first entry, CSV.
const FormatInfo &info(ExportFormat format)
{
    for (const FormatInfo &f : Formats)
        if (f.format == format)
            return f;
    return Formats[0];
}

} // namespace

std::optional<ExportFormat> exportFormatByName(QStringView name)
{
    // Names are compared without regard to case, so "KML" gives ExportFormat::Kml; an unknown name
    // gives nullopt.
    for (const FormatInfo &f : Formats)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return f.format;
    return std::nullopt;
}

QString exportSuffix(ExportFormat format)
{
    return QLatin1String(info(format).name);
}

QString exportFilter(ExportFormat format)
{
    return QString::fromUtf8(info(format).filter);
}

TafExport exportTaf(const ResultTable &table, ExportFormat format,
                    const GaussBoagaConverter &converter)
{
    TafExport out;
    out.rows = locateTafRows(table, converter);
    out.bytes = info(format).write(table, out.rows);
    return out;
}

TafExport exportTafRows(const ResultTable &table, const std::vector<int> &rows, ExportFormat format,
                        const GaussBoagaConverter &converter)
{
    TafExport out;
    out.rows = locateTafRows(table, converter);
    // Keeps a located row only if its shown index is among `rows`. Each row is looked up linearly.
    std::erase_if(out.rows.located, [&](const TafGeoRow &r) {
        return std::find(rows.cbegin(), rows.cend(), r.row) == rows.cend();
    });
    // The counts are rewritten for the selection. Every selected row that is not located counts as
    // without Gauss, and none as unconvertible: 3 selected rows with 2 located give rows 3 and
    // withoutGauss 1.
    out.rows.rows = int(rows.size());
    out.rows.withoutGauss = int(rows.size() - out.rows.located.size());
    out.rows.unconvertible = 0;
    out.bytes = info(format).write(table, out.rows);
    return out;
}

} // namespace tavix
