/*
 * Result-grid view over a TafGridModel. Each model reset reapplies column widths and makes the
 * first row current. Column widths come from the layout, are widened for number formats, and fall
 * back to a width computed from the field metadata. Mouse handling turns a press-and-move into a
 * row drag only while armed. Arming is refreshed from the tool-window check on focus-in and on
 * every press, and cleared when a drag ends. Drag and drop events accept only row drags that come
 * from a grid.
 */
#include "ui/mainwin/TafDBGrid.h"

#include "ui/mainwin/TafGridDelegate.h"

#include "core/grid/TafGridModel.h"
#include "core/service/ResultTable.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace tavix {

TafDBGrid::TafDBGrid(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("TAF_DBGrid"));
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setWordWrap(false);
    // The delegate parents to the grid and paints each cell as plain single-line text.
    setItemDelegate(new TafGridDelegate(this));
    setCornerButtonEnabled(false);
    setAlternatingRowColors(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);

    QHeaderView *rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    // One fixed height for every row lets the view compute row positions without measuring rows.
    rows->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    // Left-aligned, a title cut by a narrow column keeps its start.
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    connect(this, &QAbstractItemView::clicked, this, &TafDBGrid::cellClicked);
    connect(this, &QAbstractItemView::doubleClicked, this, &TafDBGrid::cardRequested);
}

void TafDBGrid::setModel(QAbstractItemModel *model)
{
    // The old model's reset signal is disconnected, so a model no longer shown cannot resize this
    // grid.
    if (QAbstractItemModel *old = this->model())
        disconnect(old, &QAbstractItemModel::modelReset, this, &TafDBGrid::afterReset);
    QTableView::setModel(model);
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, &TafDBGrid::afterReset);
    // Called directly because setting a model emits no modelReset.
    afterReset();
}

TafGridModel *TafDBGrid::gridModel() const
{
    return qobject_cast<TafGridModel *>(model());
}

int TafDBGrid::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TafDBGrid::afterReset()
{
    const TafGridModel *grid = gridModel();
    // Any model that is not a TafGridModel keeps Qt's default widths.
    if (!grid)
        return;
    for (int column = 0; column < grid->columnCount(); ++column) {
        const int width = grid->columnWidth(column);
        // A layout width of 50 with a format needing 70 gives 70; a layout width of 0 uses the
        // computed default instead.
        setColumnWidth(column, width > 0 ? std::max(width, numberFormatWidth(column))
                                         : defaultColumnWidth(column));
    }
    // An empty result leaves no current row, so currentRow() returns -1.
    if (grid->rowCount() > 0)
        setCurrentIndex(grid->index(0, 0));
}

// The grid's own width: the title, or the declared text width in average characters when
// wider; no row is read, so a large result costs nothing here.
int TafDBGrid::defaultColumnWidth(int column) const
{
    const TafGridModel *grid = gridModel();
    const Field &field = grid->table().field(grid->fieldAt(column));
    // Numbers get 12 characters. Text uses its declared width capped at 40, so a width of 100
    // gives 40.
    const int characters = field.kind == FieldKind::Number ? 12 : std::min(field.width, 40);
    const int padding = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin) + 4;
    const int title = horizontalHeader()->fontMetrics().horizontalAdvance(field.displayTitle());
    const int content = fontMetrics().averageCharWidth() * characters;
    // The result is at least 16 px, plus header margins.
    return std::max({title, content, 16}) + padding;
}

// The widths of the layout were drawn for a small font: a coordinate must never be cut, so a
// formatted column is at least as wide as its number format's widest negative value.
int TafDBGrid::numberFormatWidth(int column) const
{
    const TafGridModel *grid = gridModel();
    const Field &field = grid->table().field(grid->fieldAt(column));
    if (field.kind != FieldKind::Number || field.displayFormat.isEmpty())
        return 0;
    // For example, a format "#,##0.00" is measured as "-0,000.00", taking '0' as the digit width.
    QString widest = QStringLiteral("-") + field.displayFormat;
    widest.replace(QLatin1Char('#'), QLatin1Char('0'));
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return fontMetrics().horizontalAdvance(widest) + 2 * margin + 2;
}

void TafDBGrid::setToolWindowCheck(std::function<bool()> visible)
{
    m_toolWindowVisible = std::move(visible);
}

void TafDBGrid::armDrag(bool toolWindowVisible)
{
    m_dragArmed = toolWindowVisible;
}

bool TafDBGrid::shouldStartDrag(QPoint pressPos, QPoint movePos, bool armed)
{
    // Manhattan distance: with a drag distance of 10, a move of (6,5) gives 11 and starts the
    // drag.
    return armed && (movePos - pressPos).manhattanLength() >= QApplication::startDragDistance();
}

namespace {
constexpr const char *kSourceGrid = "tavixSourceGrid";
}

bool TafDBGrid::isRowDrag(const QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    const QObject *source = event->source();
    // When the event has no source, the mark stored on the mime data by rowDragData identifies the
    // grid.
    if (!source && mime)
        source = mime->property(kSourceGrid).value<QObject *>();
    // Both a grid source and the row format are required.
    return qobject_cast<const TafDBGrid *>(source) && mime &&
           mime->hasFormat(QLatin1String(TafGridModel::RowMimeType));
}

QMimeData *TafDBGrid::rowDragData() const
{
    const TafGridModel *grid = gridModel();
    QMimeData *mime = grid ? grid->rowMimeData(currentRow()) : nullptr;
    if (mime)
        mime->setProperty(kSourceGrid, QVariant::fromValue(
                                           static_cast<QObject *>(const_cast<TafDBGrid *>(this))));
    return mime;
}

void TafDBGrid::TAF_DBGridEnter()
{
    // With no check installed, the armed state is left as it was.
    if (m_toolWindowVisible)
        armDrag(m_toolWindowVisible());
}

void TafDBGrid::focusInEvent(QFocusEvent *event)
{
    TAF_DBGridEnter();
    QTableView::focusInEvent(event);
}

void TafDBGrid::mousePressEvent(QMouseEvent *event)
{
    TAF_DBGridEnter(); // the grid may have kept the focus since the tool window appeared
    QTableView::mousePressEvent(event);
    // Only a left press on a cell can begin a drag; a press on empty space never does.
    m_pressed = event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
    m_pressPos = event->position().toPoint();
}

void TafDBGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Unarmed, or with no press held, the base class moves the selection as usual.
    if (!m_dragArmed || !m_pressed || !(event->buttons() & Qt::LeftButton)) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    // Armed: the pressed row stays current until the drag starts.
    if (shouldStartDrag(m_pressPos, event->position().toPoint(), m_dragArmed)) {
        // Cleared before the blocking drag, so moves delivered afterwards cannot start a second
        // one.
        m_pressed = false;
        execRowDrag();
        // Runs whether the drag was dropped or cancelled.
        TAF_DBGridEndDrag();
    }
}

void TafDBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    QTableView::mouseReleaseEvent(event);
}

void TafDBGrid::execRowDrag()
{
    QMimeData *mime = rowDragData();
    if (!mime)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

void TafDBGrid::TAF_DBGridEndDrag()
{
    m_dragArmed = false;
    // Clears the interaction state the press left in the view, since the release happened inside
    // the drag.
    setState(NoState);
    // The QPointer is null if the target widget has been deleted, and then the focus stays where
    // it is.
    if (m_focusAfterDrag)
        m_focusAfterDrag->setFocus(Qt::OtherFocusReason);
}

void TafDBGrid::dragEnterEvent(QDragEnterEvent *event)
{
    // Enter and move are both tested, so a foreign drag shows as refused throughout.
    if (isRowDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TafDBGrid::dragMoveEvent(QDragMoveEvent *event)
{
    if (isRowDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TafDBGrid::dropEvent(QDropEvent *event)
{
    if (isRowDrag(event))
        event->acceptProposedAction(); // nothing to do: the drag's end moves the focus
    else
        event->ignore();
}

} // namespace tavix
