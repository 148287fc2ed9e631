#include "RowDrag.h"

#include "ui/mainwin/TafDBGrid.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <memory>

// Drives a grid row onto a widget by sending drag-enter, drag-move and drop events in turn. Each
// stage runs only when the target accepted the one before it.
bool dropGridRow(tavix::TafDBGrid *grid, int row, QWidget *target)
{
    // Makes the row current before the MIME data is taken, as a drag started from that row would.
    grid->setCurrentIndex(grid->model()->index(row, 0));
    // The MIME data stays owned here for all three events and is freed when the function returns.
    const std::unique_ptr<QMimeData> mime(grid->rowDragData());
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}
