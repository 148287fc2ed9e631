// The main window's map panel, exports of the shown rows and the distance matrix.
#include "ui/mainwin/CRMain.h"
#include "ui_CRMain.h"

#include "core/geo/DistanceMatrix.h"
#include "core/geo/TafExport.h"
#include "core/grid/TafGridModel.h"
#include "core/service/Error.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/mainwin/ActionIcons.h"
#include "ui/mainwin/CRMatriceDistanze.h"
#include "ui/mainwin/TafDBGrid.h"
#include "ui/mainwin/TafMapView.h"

#include <QAction>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSaveFile>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavix {

namespace {

// Settings key for the map's visibility; VisualizzaMappa_ActionToggled writes "1" or "0" to it and
// setupMap reads it once, so any other stored value, or none, starts with the map hidden.
const QString kMappaVisibile = QStringLiteral("MappaVisibile"); // "1" when the map is shown

// Ctrl+click on a grid row adds it to the selection or takes it away, for the distance matrix;
// a plain click and a press and move keep the grid's single row.
class GridCtrlClick : public QObject
{
public:
    // The filter is a child of the grid, so Qt deletes it together with the grid.
    explicit GridCtrlClick(TafDBGrid *grid) : QObject(grid), m_grid(grid) {}

protected:
    // Consumes only a left press or double-click made with Ctrl held on a row; every other event
    // returns false and reaches the grid untouched. The double-click case matters because a quick
    // second Ctrl+click arrives as MouseButtonDblClick and must toggle again rather than reach the
    // grid's double-click handling.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress &&
            event->type() != QEvent::MouseButtonDblClick)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !(mouse->modifiers() & Qt::ControlModifier))
            return false;
        // The position is in viewport coordinates, which is what indexAt expects; a click below
        // the last row gives an invalid index and is left to the grid.
        const QModelIndex index = m_grid->indexAt(mouse->position().toPoint());
        if (!index.isValid())
            return false;
        // Toggle with Rows flips the whole row in or out of the selection and moves the current
        // index to it; returning true keeps the grid's own press handling from running.
        m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Toggle |
                                                             QItemSelectionModel::Rows);
        return true;
    }

private:
    TafDBGrid *m_grid;
};

// Matches a top-level menu by its exact text, mnemonic ampersand included, so callers must pass
// the same translated title the menu bar shows; null means no such menu, and the caller then skips
// the insertion.
QMenu *menuWithTitle(QMenuBar *bar, const QString &title)
{
    for (QAction *a : bar->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

} // namespace

// Builds the dock, the three actions and every connection between grid, model and map. It needs
// m_grid, m_model, m_ui and the actions StampaElenco_Action and UtilitaDataEstrazione_Action to
// exist already. It restores the map's visibility last, once the toggled connection exists.
void TCRMainForm::setupMap()
{
    // The panel: the map with its zoom and fit buttons, docked beside the grid.
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *buttons = new QHBoxLayout;
    m_map = new TafMapView;
    // Each button gets an object name that the connects below look up again with findChild, so a
    // name changed here must change there too.
    for (const auto &[name, text, tip] :
         {std::tuple{"MappaAdatta_SB", tr("Adatta"), tr("Mostra tutti i PF della mappa")},
          std::tuple{"MappaZoomPiu_SB", QStringLiteral("+"), tr("Ingrandisce")},
          std::tuple{"MappaZoomMeno_SB", QStringLiteral("-"), tr("Riduce")}}) {
        auto *b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(m_map, 1);
    connect(panel->findChild<QToolButton *>(u"MappaAdatta_SB"_qs), &QToolButton::clicked, m_map,
            &TafMapView::fit);
    // The two factors are inverses: one "+" then one "-" multiplies the scale by 1.5 × (1 / 1.5) =
    // 1 and returns to where it was.
    connect(panel->findChild<QToolButton *>(u"MappaZoomPiu_SB"_qs), &QToolButton::clicked, m_map,
            [this] { m_map->zoomBy(1.5); });
    connect(panel->findChild<QToolButton *>(u"MappaZoomMeno_SB"_qs), &QToolButton::clicked, m_map,
            [this] { m_map->zoomBy(1 / 1.5); });

    m_mapDock = new QDockWidget(tr("Mappa"), this);
    m_mapDock->setObjectName(QStringLiteral("Mappa_Dock"));
    m_mapDock->setWidget(panel);
    // Shown and hidden by its action only, so the remembered choice is always the user's.
    m_mapDock->setFeatures(QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::RightDockWidgetArea, m_mapDock);

    // Actions: the map, the export and the distance matrix.
    QAction *mappa =
        makeAction(QStringLiteral("VisualizzaMappa_Action"), tr("&Mappa"),
                   tr("Mappa|Mostra o nasconde la mappa dei PF visualizzati"), QKeySequence(), 0);
    // Checkable so its toggled(bool) carries the wanted state to VisualizzaMappa_ActionToggled;
    // the same QAction sits in the menu and on the toolbar, so both show one check state.
    mappa->setCheckable(true);
    mappa->setIcon(ActionIcon(QStringLiteral("M"), QColor(0x2e, 0x8b, 0x57)));
    QAction *esporta = makeAction(QStringLiteral("FileEsporta_Action"), tr("&Esporta…"),
                                  tr("Esporta|Salva i PF visualizzati in CSV, GeoJSON, KML o GPX"),
                                  QKeySequence(), 0);
    QAction *matrice =
        makeAction(QStringLiteral("UtilitaMatriceDistanze_Action"), tr("&Matrice distanze"),
                   tr("Matrice distanze|Distanze tra i PF selezionati nella griglia (da 2 a 10)"),
                   QKeySequence(), 0);
    // They follow the result as list printing does.
    for (QAction *a : {esporta, matrice}) {
        // The current state is copied first because enabledChanged fires only on later changes.
        a->setEnabled(action(u"StampaElenco_Action"_qs)->isEnabled());
        connect(action(u"StampaElenco_Action"_qs), &QAction::enabledChanged, a,
                &QAction::setEnabled);
    }
    QMenuBar *bar = m_ui->ActionMainMenuBar;
    // With no menu of that title the action goes into no menu; export and the matrix are placed
    // just before the actions named here.
    if (QMenu *file = menuWithTitle(bar, tr("&File")))
        file->insertAction(action(u"StampaElenco_Action"_qs), esporta);
    if (QMenu *utilita = menuWithTitle(bar, tr("&Utilità")))
        utilita->insertAction(action(u"UtilitaDataEstrazione_Action"_qs), matrice);
    if (QMenu *visualizza = menuWithTitle(bar, tr("&Visualizza")))
        visualizza->addAction(mappa);
    m_ui->ActionToolBar->addAction(mappa);

    connect(esporta, &QAction::triggered, this, &TCRMainForm::FileEsporta_ActionExecute);
    connect(matrice, &QAction::triggered, this, &TCRMainForm::UtilitaMatriceDistanze_ActionExecute);
    connect(mappa, &QAction::toggled, this, &TCRMainForm::VisualizzaMappa_ActionToggled);
    // Installed on the viewport rather than the grid, because an item view receives its mouse
    // events there.
    m_grid->viewport()->installEventFilter(new GridCtrlClick(m_grid));

    // The map follows the result and the grid's selection, and the grid follows the map.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (!ClientDataSet.isFiltered())
            m_map->clearZoneCircle();
        m_map->reload(ClientDataSet);
        syncMapSelection();
    });
    // Both signals are needed: the map gets the current row apart from the selection, and moving
    // the current row does not always change the selection.
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TCRMainForm::syncMapSelection);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TCRMainForm::syncMapSelection);
    connect(m_map, &TafMapView::rowClicked, this, [this](int row, bool toggle) {
        // The grid's current column is kept so the click does not move the grid sideways; with no
        // current index column() is -1, and std::max turns it into 0.
        const QModelIndex index = m_model->index(row, std::max(0, m_grid->currentIndex().column()));
        // toggle mirrors a Ctrl+click in the grid, as GridCtrlClick does; otherwise the clicked
        // row becomes the only selected row and the current one.
        if (toggle) {
            m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Toggle |
                                                                 QItemSelectionModel::Rows);
        } else {
            m_grid->setCurrentIndex(index);
            m_grid->selectRow(row);
        }
        m_grid->scrollTo(index);
        UpdateStatusLabels();
    });
    connect(m_map, &TafMapView::rowActivated, this, [this](int row) {
        // The row is made current and selected first, as a click in the grid would leave it, and
        // only then does the grid's double-click handler run.
        m_grid->setCurrentIndex(m_model->index(row, std::max(0, m_grid->currentIndex().column())));
        m_grid->selectRow(row);
        TAF_DBGridDblClick();
    });

    // setChecked(true) emits toggled, which runs VisualizzaMappa_ActionToggled (show, fit, write
    // "1" back); setChecked(false) on the unchecked action emits nothing, so the next line sets
    // the dock's visibility directly in both cases.
    const bool shown = m_settings.ReadSetting(kMappaVisibile) == u"1";
    mappa->setChecked(shown);
    m_mapDock->setVisible(shown);
}

// Reached only through the action's toggled signal, so the dock's visibility and the stored
// setting always change together; fit on showing brings all the map's PF into view.
void TCRMainForm::VisualizzaMappa_ActionToggled(bool on)
{
    m_mapDock->setVisible(on);
    if (on)
        m_map->fit();
    m_settings.WriteSetting(kMappaVisibile, on ? u"1"_qs : u"0"_qs);
}

void TCRMainForm::syncMapSelection()
{
    // Passes every selected grid row plus the current row, which is -1 when the grid has none.
    QList<int> rows;
    for (const QModelIndex &index : m_grid->selectionModel()->selectedRows())
        rows << index.row();
    m_map->setSelectedRows(rows, m_grid->currentRow());
}

void TCRMainForm::ShowZoneOnMap(double north, double east, double radius)
{
    // The circle's centre takes east as x and north as y: north 5000, east 1600 gives
    // QPointF(1600, 5000).
    m_map->setZoneCircle(QPointF(east, north), radius);
}

QList<int> TCRMainForm::selectedGridRows() const
{
    // selectedRows() need not come in row order, so the rows are sorted: Ctrl-clicking row 7 and
    // then row 2 gives {2, 7}, and the matrix lists the PF in grid order.
    QList<int> rows;
    for (const QModelIndex &index : m_grid->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TCRMainForm::FileEsporta_ActionExecute()
{
    // Without an active result there is nothing to export, and no dialog opens.
    if (!ClientDataSet.isActive())
        return;
    QStringList filters;
    for (ExportFormat f :
         {ExportFormat::Csv, ExportFormat::GeoJson, ExportFormat::Kml, ExportFormat::Gpx})
        filters << exportFilter(f);
    // The filters are built in the order Csv, GeoJson, Kml, Gpx, so index 2 offers KML first.
    QString chosen = filters[2];
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Esporta i PF visualizzati"), QString(),
                                     filters.join(QStringLiteral(";;")), &chosen);
    if (path.isEmpty())
        return;
    // The format comes from the chosen filter's position, which relies on ExportFormat's
    // enumerators counting from 0 in that order; a suffix the exporter knows wins over it.
    // Choosing the GPX filter and typing "points.kml" exports KML; typing "points" exports GPX to
    // "points." plus the GPX suffix; "points.txt" keeps the filter's format and the name as typed.
    ExportFormat format = ExportFormat(filters.indexOf(chosen) < 0 ? 0 : filters.indexOf(chosen));
    if (const std::optional<ExportFormat> bySuffix = exportFormatByName(QFileInfo(path).suffix()))
        format = *bySuffix;
    const QString file =
        QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + exportSuffix(format) : path;
    ExportShownRows(file, format);
}

// Returns true only once the whole file is written and committed. QSaveFile writes to a temporary
// file and replaces the target only on commit, so a failure leaves any existing file as it was.
// Conversion errors thrown as Error are reported before anything is written.
bool TCRMainForm::ExportShownRows(const QString &path, ExportFormat format)
{
    TafExport result;
    try {
        const GaussBoagaConverter converter;
        result = exportTaf(ClientDataSet, format, converter);
    } catch (const Error &e) {
        ZRMessageBox(this, e.text(), tr("ERRORE"), MB_ICONERROR);
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(result.bytes) != result.bytes.size() ||
        !out.commit()) {
        ZRMessageBox(this,
                     tr("Impossibile scrivere il file %1: %2")
                         .arg(QDir::toNativeSeparators(path), out.errorString()),
                     tr("ERRORE"), MB_ICONERROR);
        return false;
    }
    // CSV counts every row of the result, the other formats only the located ones: 10 rows with 8
    // located report 10 for CSV and 8 for KML, and the unlocated summary accounts for the rest.
    const int written =
        format == ExportFormat::Csv ? result.rows.rows : int(result.rows.located.size());
    QString text =
        tr("Esportati %1 PF nel file %2.").arg(written).arg(QDir::toNativeSeparators(path));
    const QString left = unlocatedSummary(result.rows);
    if (!left.isEmpty())
        text += QLatin1Char('\n') + left +
                (format == ExportFormat::Csv ? tr(" Nel CSV hanno latitudine e longitudine vuote.")
                                             : tr(" Non sono nel file."));
    ZRMessageBox(this, text, tr("INFORMAZIONE"), MB_ICONINFORMATION);
    return true;
}

// Two kinds of failure are told apart: an Error thrown while building the matrix shows an error
// box, while a refusal the matrix reports in its error text shows a warning. Only a matrix without
// error opens the modal dialog.
void TCRMainForm::UtilitaMatriceDistanze_ActionExecute()
{
    if (!ClientDataSet.isActive())
        return;
    DistanceMatrix matrix;
    try {
        const GaussBoagaConverter converter;
        matrix = distanceMatrix(ClientDataSet, selectedGridRows(), converter);
    } catch (const Error &e) {
        ZRMessageBox(this, e.text(), tr("ERRORE"), MB_ICONERROR);
        return;
    }
    if (!matrix.error.isEmpty()) {
        ZRMessageBox(this, matrix.error, tr("AVVISO"), MB_ICONWARNING);
        return;
    }
    TMatriceDistanzeForm dialog(matrix, this);
    dialog.exec();
}

} // namespace tavix
