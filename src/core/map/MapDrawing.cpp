/*
 * Draws the map's overlay pieces in device pixels with a QPainter: reliability-coloured points
 * with optional labels, a legend box, a north arrow and a scale bar. paintMapPoints first sorts
 * the chosen points into one buffer per reliability class, so each class takes a single drawPoints
 * call. It paints every dark rim before any coloured centre, so no rim covers a neighbour's
 * colour. Each function sets the pen, brush and render hints it needs and leaves them set on the
 * painter, so the order of calls decides what lies on top.
 */
#include "core/map/MapDrawing.h"

#include <QObject>
#include <QPainter>
#include <QVarLengthArray>

#include <array>

namespace tavix {

namespace {

// Lengths of 1000 m and above are written in kilometres: 2000 gives "2 km", 500 gives "500 m".
QString lengthText(double metres)
{
    return metres >= 1000 ? QStringLiteral("%1 km").arg(metres / 1000)
                          : QStringLiteral("%1 m").arg(metres);
}

} // namespace

void paintMapPoints(QPainter &painter, const QTransform &toDevice,
                    const std::vector<TafMapPoint> &points, const std::vector<int> &indexes,
                    const std::function<QString(int row)> &label)
{
    // p.reliability indexes this array directly, so every point's class must lie in
    // 0..RelClasses-1.
    std::array<QVarLengthArray<QPointF, 128>, RelClasses> byClass;
    for (int i : indexes) {
        const TafMapPoint &p = points[std::size_t(i)];
        byClass[p.reliability].append(toDevice.map(p.plane));
    }
    // First pass: 8-pixel round dots in the rim colour for every class.
    QPen pen(QColor(0x30, 0x30, 0x30), 8, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    for (const auto &atClass : byClass)
        painter.drawPoints(atClass.constData(), int(atClass.size()));
    // The second pass draws 5.5-pixel dots in each class colour over the first, leaving a rim of
    // (8 - 5.5) / 2 = 1.25 pixels.
    pen.setWidthF(5.5);
    for (int c = 0; c < RelClasses; ++c) {
        pen.setColor(reliabilityColour(ReliabilityClass(c)));
        painter.setPen(pen);
        painter.drawPoints(byClass[std::size_t(c)].constData(),
                           int(byClass[std::size_t(c)].size()));
    }
    // Without a label function only the dots are drawn.
    if (!label)
        return;
    painter.setPen(QColor(0x20, 0x20, 0x20));
    for (int i : indexes) {
        const TafMapPoint &p = points[std::size_t(i)];
        // Each label starts 6 pixels right of and 5 pixels above the dot's centre, with the text
        // that label gives for the point's row.
        painter.drawText(toDevice.map(p.plane) + QPointF(6, -5), label(p.row));
    }
}

// The legend is a box at (8, 22) as wide as the title or 110 pixels, whichever is wider, plus 16,
// and tall enough for one text line per class plus the title. With a font 14 pixels high, each
// line is 16.
void paintMapLegend(QPainter &p)
{
    QPainter *painter = &p;
    const QFontMetrics fm = painter->fontMetrics();
    const QString title = QObject::tr("Attendibilità planimetrica");
    const int line = fm.height() + 2;
    const QRect box(8, 22, std::max(fm.horizontalAdvance(title), 110) + 16,
                    line * (RelClasses + 1) + 10);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QColor(0xa0, 0xa0, 0xa0));
    painter->setBrush(QColor(255, 255, 255, 220));
    painter->drawRect(box);
    painter->setPen(QColor(0x20, 0x20, 0x20));
    painter->drawText(box.left() + 8, box.top() + 5 + fm.ascent(), title);
    for (int c = 0; c < RelClasses; ++c) {
        // Row 0 holds the title, so class c sits on row c + 1.
        const int y = box.top() + 5 + line * (c + 1);
        painter->setPen(QColor(0x30, 0x30, 0x30));
        painter->setBrush(reliabilityColour(ReliabilityClass(c)));
        // The swatch is centred 14 pixels in from the box's left edge and halfway down the text
        // line, and the class text starts at 26.
        painter->drawEllipse(QPointF(box.left() + 14, y + fm.height() / 2.0), 4.5, 4.5);
        painter->drawText(box.left() + 26, y + fm.ascent(), reliabilityLegend(ReliabilityClass(c)));
    }
}
// The arrow's tip is 28 pixels in from the right edge and 14 down. Both halves meet at a notch 21
// pixels below the tip: the left half is filled dark, the right white. The "N" is centred in a 20
// × 16 box just under the arrow.
void paintNorthArrow(QPainter &p, QSize device)
{
    QPainter *painter = &p;
    const QPointF tip(device.width() - 28, 14);
    const QPolygonF left{tip, tip + QPointF(-9, 28), tip + QPointF(0, 21)};
    const QPolygonF right{tip, tip + QPointF(9, 28), tip + QPointF(0, 21)};
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(0x20, 0x20, 0x20), 1.2));
    painter->setBrush(QColor(0x20, 0x20, 0x20));
    painter->drawPolygon(left);
    painter->setBrush(Qt::white);
    painter->drawPolygon(right);
    painter->drawText(QRectF(tip.x() - 10, tip.y() + 29, 20, 16), Qt::AlignCenter,
                      QStringLiteral("N"));
}
// The bar aims at about 140 pixels: the length roundLength gives for 140 pixels' worth of metres,
// redrawn at its own width. At 3 m per pixel the target is 420 m; if that becomes 500 m, the bar
// is 500 / 3 ≈ 166.7 pixels.
void paintScaleBar(QPainter &p, QSize device, double metresPerPixel)
{
    QPainter *painter = &p;
    const double metres = roundLength(metresPerPixel * 140);
    // The negation also stops zero, negative and NaN lengths, before they reach the division.
    if (!(metres > 0))
        return;
    const double pixels = metres / metresPerPixel;
    const QPointF start(14, device.height() - painter->fontMetrics().height() - 14);
    painter->setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
    painter->drawLine(start, start + QPointF(pixels, 0));
    // The end ticks are 7 pixels tall and the middle one 4. The exact comparison holds because it
    // repeats the same expression, pixels / 2.
    for (const double at : {0.0, pixels / 2, pixels})
        painter->drawLine(start + QPointF(at, 0), start + QPointF(at, at == pixels / 2 ? -4 : -7));
    painter->drawText(start + QPointF(0, -10), lengthText(metres));
}

} // namespace tavix
