#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace tavix {

class ResultTable;
struct TafGeoRows;

// Pieces shared by the export formats.

// The placemark and waypoint name of a row: "PF <pf> fg <foglio>".
QString exportPointName(const ResultTable &table, int row);
// Degrees with 7 decimals (about 1 cm), "." separator.
QByteArray exportDegrees(double value);
// The file's note: the conversion's method and error, and the rows left out.
QString exportNote(const TafGeoRows &rows);

void appendXmlEscaped(QByteArray &out, QStringView text);
void appendJsonString(QByteArray &out, QStringView text);

} // namespace tavix
