#include "ui/shell/ProgramIcon.h"

#include "ui/controls/IconTile.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tavix {

namespace {

QPixmap drawProgramIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    PaintIconTile(p, size, QColor(0x1f, 0x3a, 0x70), 150, 6.0);

    // A triangle standing on a base line, and the point it marks.
    const qreal s = size;
    QPainterPath triangle;
    triangle.moveTo(s * 0.5, s * 0.18);
    triangle.lineTo(s * 0.82, s * 0.76);
    triangle.lineTo(s * 0.18, s * 0.76);
    triangle.closeSubpath();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, qMax(1.0, s / 16)));
    p.drawPath(triangle);
    p.drawLine(QPointF(s * 0.12, s * 0.86), QPointF(s * 0.88, s * 0.86));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0x30, 0x30));
    p.drawEllipse(QPointF(s * 0.5, s * 0.56), s * 0.09, s * 0.09);
    return pixmap;
}

} // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(drawProgramIcon(size));
    return icon;
}

} // namespace tavix
