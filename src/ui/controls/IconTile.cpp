/*
 * Paints the shaded, rounded tile that the program's drawn pictures stand on.
 */
#include "ui/controls/IconTile.h"

#include <QLinearGradient>
#include <QPainter>

namespace tavix {

QRectF PaintIconTile(QPainter &p, int size, const QColor &colour, int lighterPercent,
                     qreal cornerDivisor)
{
    // The half-pixel inset and one-pixel shrink keep the edge pen inside the image: for size 32
    // the tile runs from 0.5 to 31.5.
    const QRectF tile(0.5, 0.5, size - 1.0, size - 1.0);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, colour.lighter(lighterPercent));
    fill.setColorAt(1, colour);
    p.setBrush(fill);
    p.setPen(colour.darker(150));
    p.drawRoundedRect(tile, size / cornerDivisor, size / cornerDivisor);
    return tile;
}

} // namespace tavix
