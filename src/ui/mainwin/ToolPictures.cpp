/*
 * Draws the two decorative pictures that sit behind the fields of the zone and distance windows.
 * Each drawing function starts from blank, which gives a pixmap filled with the paper colour and
 * an antialiased painter already begun on it. The function draws on that pixmap and ends the
 * painter before returning it.
 */
#include "ui/mainwin/ToolPictures.h"

#include <QPainter>

#include <algorithm>

namespace tavix {

namespace {

const QColor kPaper(0xf4, 0xf8, 0xfc);
const QColor kInk(0x9d, 0xb6, 0xd6);
const QColor kMark(0xc0, 0x50, 0x40);

// Leaves the painter begun on the returned picture; each caller draws and then calls end before it
// returns the picture.
QPixmap blank(QSize size, QPainter &painter)
{
    // A zero or negative size still gets a device to paint on: 0x30 becomes 1x30, so the pixmap is
    // never empty.
    QPixmap picture(size.expandedTo(QSize(1, 1)));
    picture.fill(kPaper);
    painter.begin(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    return picture;
}

} // namespace

QPixmap zoneCirclePicture(QSize size)
{
    QPainter painter;
    QPixmap picture = blank(size, painter);
    const QRectF area(picture.rect());
    // The radius is 0.42 of the shorter side. For 200x120 that is 50.4, so the 100.8 diameter
    // leaves room inside 120 for the 3-pixel pen.
    const double radius = std::min(area.width(), area.height()) * 0.42;
    const QPointF centre = area.center();
    painter.setPen(QPen(kInk, 3));
    painter.setBrush(QColor(0xe4, 0xee, 0xf8));
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(kMark, 2, Qt::DashLine));
    // The offset (0.72r, -0.69r) has length about 0.997r, so the dashed radius ends just inside
    // the circle, towards the upper right, since y grows downwards.
    painter.drawLine(centre, centre + QPointF(radius * 0.72, -radius * 0.69));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMark);
    painter.drawEllipse(centre, 4, 4);
    painter.end();
    return picture;
}

QPixmap twoPointsPicture(QSize size)
{
    QPainter painter;
    QPixmap picture = blank(size, painter);
    const QRectF area(picture.rect());
    // The points sit in the corners, clear of the fields drawn over the picture.
    const QPointF one(area.width() * 0.05, area.height() * 0.92);
    // For a 200x100 picture the points fall at (10, 92) and (190, 8).
    const QPointF two(area.width() * 0.95, area.height() * 0.08);
    painter.setPen(QPen(kInk, 3, Qt::DashLine));
    painter.drawLine(one, two);
    painter.setPen(QPen(kMark, 2));
    painter.setBrush(Qt::white);
    for (const QPointF &point : {one, two})
        painter.drawEllipse(point, 6, 6);
    // The "1" goes above the lower point and the "2" below the upper one, so both labels stay
    // inside the picture.
    painter.drawText(one + QPointF(-3, -10), QStringLiteral("1"));
    painter.drawText(two + QPointF(-3, 20), QStringLiteral("2"));
    painter.end();
    return picture;
}

} // namespace tavix
