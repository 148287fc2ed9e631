/*
 * Builds the distance matrix of the rows selected in the grid and shows it in
 * TMatriceDistanzeForm. An event filter on the grid's viewport turns Ctrl+left clicks into row
 * toggles of the selection, and every other click goes through to the grid. distanceMatrix
 * converts coordinates with GaussBoagaConverter and reports failure either as an Error or as a
 * text in matrix.error, each shown in a message box.
 */
#include "ui/mainwin/DistanceMatrixCommand.h"

#include "core/geo/DistanceMatrix.h"
#include "core/geo/GaussBoaga.h"
#include "core/result/CurrentResult.h"
#include "core/service/Error.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/mainwin/CRMatriceDistanze.h"
#include "ui/mainwin/TafDBGrid.h"

#include <QItemSelectionModel>
#include <QMouseEvent>

namespace tavix {

DistanceMatrixCommand::DistanceMatrixCommand(const CurrentResult &result, TafDBGrid *grid,
                                             QWidget *window)
    : QObject(window), m_result(result), m_grid(grid), m_viewport(grid->viewport()),
      m_window(window)
{
    m_grid->viewport()->installEventFilter(this);
}

bool DistanceMatrixCommand::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses and double-clicks on the viewport are examined; returning false lets the grid
    // handle everything else.
    if (watched != m_viewport ||
        (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick))
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // A Ctrl+double-click is filtered as well, so its second event toggles the same row again.
    if (mouse->button() != Qt::LeftButton || !(mouse->modifiers() & Qt::ControlModifier))
        return false;
    const QModelIndex index = m_grid->indexAt(mouse->position().toPoint());
    // A click outside any cell falls through to the grid.
    if (!index.isValid())
        return false;
    // Toggle with Rows flips the whole row in or out of the selection and moves the current index
    // there; returning true keeps the grid from applying its own click selection.
    m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Toggle |
                                                         QItemSelectionModel::Rows);
    return true;
}

QList<int> DistanceMatrixCommand::selectedGridRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_grid->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows need not follow grid order; sorting does, so Ctrl+clicks on rows 7 then 2 give
    // {2, 7}.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void DistanceMatrixCommand::UtilitaMatriceDistanze_ActionExecute()
{
    if (!m_result.table().isActive())
        return;
    DistanceMatrix matrix;
    try {
        const GaussBoagaConverter converter;
        matrix = distanceMatrix(m_result.table(), selectedGridRows(), converter);
    } catch (const Error &e) {
        ZRMessageBox(m_window, e.text(), tr("ERRORE"), MB_ICONERROR);
        return;
    }
    if (!matrix.error.isEmpty()) {
        ZRMessageBox(m_window, matrix.error, tr("AVVISO"), MB_ICONWARNING);
        return;
    }
    TMatriceDistanzeForm dialog(matrix, m_window);
    dialog.exec();
}

} // namespace tavix
