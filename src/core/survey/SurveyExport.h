#pragma once

#include "core/survey/DistanceCheck.h"
#include "core/survey/TriangleSearch.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tavix {

struct ExportTable;

// The two survey outputs, as the program's export CSV (BOM, a "#" line stating the method and
// the rules, ";" between cells, "," as decimal separator) or as fixed-width text. PF are
// written FOGLIO/PF as the archive gives them ("0200/1"); metres with three decimals, angles
// with two; a value that is not known is an empty cell.
//
// PF1;PF2;Distanza_TAF;Distanza_misurata;Distanza_rilevata;Distanza_ridotta;Riferimento;Scarto;
// Tolleranza;Esito
// A number as the survey windows show it: `places` decimals, decimal comma, and no sign on a
// value that rounds to zero.
QString shownNumber(double value, int places);

ExportTable distanceChecksTable(const std::vector<DistanceCheck> &checks, Terrain terrain);
// Rango;PF1;PF2;PF3;Perimetro;Interno;Angolo_minimo;Attendibilita_somma
ExportTable trianglesTable(const std::vector<Triangle> &triangles,
                           const TriangleSearchOptions &options);

} // namespace tavix
