#include "ui/controls/DrawnPicture.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QToolButton>
#include <QWidget>

namespace tavix {

namespace {

// Rendered once per size, so the small sizes are drawn for their grid instead of shrunk.
QIcon renderedSvg(const QString &file, std::initializer_list<int> sizes)
{
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return QIcon();
    QIcon icon;
    for (int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon DrawnPicture(const QString &name)
{
    const QString file = QStringLiteral(":/pictures/actions/%1.svg").arg(name);
    if (name.isEmpty() || !QFileInfo::exists(file))
        return QIcon();
    return renderedSvg(file, {16, 22, 24, 32, 48, 64});
}

QIcon DrawnProgramIcon()
{
    return renderedSvg(QStringLiteral(":/pictures/app/it.tavix.Tavix.svg"),
                       {16, 24, 32, 48, 64, 128, 256});
}

void SetButtonPictures(QWidget *window, std::span<const ButtonPictureRow> rows)
{
    for (const ButtonPictureRow &row : rows) {
        auto *button = window->findChild<QAbstractButton *>(QLatin1String(row.button));
        const QIcon picture = DrawnPicture(QLatin1String(row.picture));
        if (!button || picture.isNull())
            continue;
        button->setIcon(picture);
        // A tool button would show the picture alone; its caption stays readable beside it.
        if (auto *tool = qobject_cast<QToolButton *>(button))
            tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
}

} // namespace tavix
