#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace tavix {

// The rounded tile every picture the program draws for itself stands on: shaded from a lighter
// tone of `colour` at the top to `colour` at the bottom, edged in a darker one. Returns the
// tile's rectangle, for what is drawn on it.
QRectF PaintIconTile(QPainter &p, int size, const QColor &colour, int lighterPercent,
                     qreal cornerDivisor);

} // namespace tavix
