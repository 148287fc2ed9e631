#pragma once

#include <QString>

namespace tavix {

class ResultTable;

// The circular zone search over a loaded result. Each row's distance from the centre goes into
// its XqYq field as the number that "%.3f" writes; the table is then filtered on
// "XqYq<" + the radius with two decimals, so the radius is rounded before a strict comparison.
// The coordinate pair is the Gauss-Boaga one (NordGauss, EstGauss) when the current row has a
// NordGauss value, otherwise the Cassini one (XCassini, YCassini); a row lacking either
// coordinate of the pair gets radius + 1 and never passes.

// d rounded to three decimals exactly as printf's "%.3f" and read back.
double zoneDistanceValue(double d);
// "XqYq<" followed by the radius written with two decimals.
QString zoneFilterExpression(double radius);

// Annotates every row (filter or not) and leaves the table filtered to the circle; returns the
// rows inside. `currentRow` counts the rows of the current view (-1: none). Nothing changes
// when it throws tavix::Error (a missing or non-numeric field, a coordinate that is not a
// number).
int ApplyZoneFilter(ResultTable &table, int currentRow, double north, double east, double radius);

} // namespace tavix
