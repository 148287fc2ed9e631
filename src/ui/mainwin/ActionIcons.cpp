/*
 * Gives an action its icon: the drawn picture of that name, or a bold white mark on a coloured
 * tile painted at 16, 24 and 32 pixels.
 */
#include "ui/mainwin/ActionIcons.h"

#include "ui/controls/DrawnPicture.h"
#include "ui/controls/IconTile.h"

#include <QPainter>
#include <QPixmap>

namespace tavix {

QIcon ActionIcon(const QString &picture, const QString &mark, const QColor &colour)
{
    QIcon icon = DrawnPicture(picture);
    if (!icon.isNull())
        return icon;
    for (int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile = PaintIconTile(p, size, colour, 135, 5.0);
        QFont font = p.font();
        font.setBold(true);
        // Marks over two characters get the smaller font: at 32 pixels, 9 instead of 14.
        font.setPixelSize(mark.size() > 2 ? size * 3 / 10 : size * 9 / 20);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(tile, Qt::AlignCenter, mark);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace tavix
