/*
 * Gives the non-modal tool windows their shared behaviour. Coordinate fields are set up the same
 * way, dropped grid rows reach rowDropped, and Insert is swallowed in chosen fields. Status tips
 * go to a label, and FormShow runs on each show that is not spontaneous. Every field-level rule
 * here works through the event filter, and only setupCoordinateEdit installs it. A field given to
 * acceptRowDrops or discardInsert without that filter gets none of this handling.
 */
#include "ui/mainwin/ToolWindow.h"

#include "core/grid/TafGridModel.h"
#include "core/service/ResultTable.h"
#include "ui/controls/VXGenericNumEdit.h"
#include "ui/mainwin/TafDBGrid.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QShowEvent>
#include <QStatusTipEvent>

#include <memory>

namespace tavix {

TafToolWindow::TafToolWindow(TafDBGrid *grid, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_grid(grid)
{
    setModal(false);
}

void TafToolWindow::setupCoordinateEdit(TVXGenericNumEdit *edit)
{
    edit->setInteri(7);
    edit->setDecimali(3);
    edit->setMaxLength(12);
    edit->setAllineamento(Allineamento::Sinistra);
    edit->setObbligatorioText(tr("Questo campo é obbligatorio!!!"));
    edit->setGlobalSeparator(QLatin1Char(' '));
    edit->setDecimalPrecision(0);
    edit->setAcceptDrops(false); // text drops never; grid rows where acceptRowDrops says so
    // Without this filter, eventFilter never sees the field's key and drag events.
    edit->installEventFilter(this);
}

void TafToolWindow::acceptRowDrops(QWidget *field)
{
    m_dropFields << field;
    // This turns back on the drops that setupCoordinateEdit switched off, so it must come after
    // that call; the reverse order would disable them again.
    field->setAcceptDrops(true);
}

void TafToolWindow::prepareShow(bool (*choosesGauss)(const QMap<QString, QString> &row))
{
    const TafGridModel *model = m_grid ? m_grid->gridModel() : nullptr;
    // With no grid, a grid already destroyed (the QPointer is then null) or an inactive table,
    // UseGauss keeps its previous value.
    if (!model || !model->table().isActive())
        return;
    const std::unique_ptr<QMimeData> row(model->rowMimeData(m_grid->currentRow()));
    // When the current row yields no mime data, the chooser is given an empty map.
    UseGauss = choosesGauss(row ? TafGridModel::rowFromMime(row.get()) : QMap<QString, QString>());
}

void TafToolWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore from minimised; only shows
    // made by the program rerun FormShow.
    if (!event->spontaneous())
        FormShow();
}

bool TafToolWindow::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip && m_statusPanel) {
        m_statusPanel->setText(static_cast<QStatusTipEvent *>(event)->tip());
        // The tip is consumed here, so it does not travel on to the parent window's status
        // handling.
        return true;
    }
    return QDialog::event(event);
}

bool TafToolWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
        // Returning true swallows Insert in listed fields; any other key, or any field not listed,
        // returns false and goes through.
        return m_insertDiscarded.contains(field) &&
               static_cast<QKeyEvent *>(event)->key() == Qt::Key_Insert;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!m_dropFields.contains(field) || !TafDBGrid::isRowDrag(drop)) {
            drop->ignore();
            // Drags that are not grid rows, or that are over an unlisted field, are refused and
            // consumed, so the edit's own drop handling never sees them.
            return true;
        }
        // Enter and move must be accepted as well as the drop, otherwise Qt never delivers the
        // Drop event.
        drop->acceptProposedAction();
        if (event->type() == QEvent::Drop)
            rowDropped(field, TafGridModel::rowFromMime(drop->mimeData()));
        return true;
    }
    default: return QDialog::eventFilter(watched, event);
    }
}

} // namespace tavix
