/*
 * Builds the map dock and keeps the map and the grid in step. Each change of the result reloads
 * the map, and the grid's selection and current row are copied onto it. A click on the map selects
 * the grid row and emits rowChosen; a double-click makes the row current and selected and emits
 * cardRequested. The dock's visibility follows VisualizzaMappa_Action and is stored as "1" or "0"
 * under MappaVisibile.
 */
#include "ui/mainwin/MapPanel.h"

#include "core/result/CurrentResult.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/mainwin/TafDBGrid.h"
#include "ui/mainwin/TafMapView.h"
#include "ui/shell/Help.h"

#include <QAction>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavix {

namespace {

const QString kMappaVisibile = QStringLiteral("MappaVisibile"); // "1" when the map is shown

} // namespace

MapPanel::MapPanel(CurrentResult &result, TafDBGrid *grid, SettingsStore &settings,
                   QAction *visualizzaMappa, QMainWindow *window)
    : QObject(window), m_result(result), m_grid(grid), m_settings(settings)
{
    m_dock = new QDockWidget(tr("Mappa"), window);
    m_dock->setObjectName(QStringLiteral("Mappa_Dock"));
    // makePanel creates m_map, so it must run before the connections below that use it.
    m_dock->setWidget(makePanel());
    // Shown and hidden by its action only, so the remembered choice is always the user's.
    m_dock->setFeatures(QDockWidget::DockWidgetMovable);
    window->addDockWidget(Qt::RightDockWidgetArea, m_dock);
    SetContextTopic(m_dock, 42); // the map's page, for F1 on its buttons

    connect(&m_result, &CurrentResult::changed, this, &MapPanel::followResult);
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MapPanel::syncMapSelection);
    // The current row is shown on the map too, and it can move without the selection changing, so
    // both signals resync.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &MapPanel::syncMapSelection);
    connect(m_map, &TafMapView::rowClicked, this, &MapPanel::chooseRow);
    connect(m_map, &TafMapView::rowActivated, this, [this](int row) {
        // The grid keeps its current column; with no current index the column is -1 and max makes
        // it 0.
        m_grid->setCurrentIndex(
            m_grid->model()->index(row, std::max(0, m_grid->currentIndex().column())));
        m_grid->selectRow(row);
        emit cardRequested();
    });

    // Any value but "1", an unset key included, starts with the map hidden.
    const bool shown = m_settings.ReadSetting(kMappaVisibile) == u"1";
    visualizzaMappa->setChecked(shown);
    m_dock->setVisible(shown);
}

// The map with its fit and zoom buttons above it.
QWidget *MapPanel::makePanel()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *buttons = new QHBoxLayout;
    m_map = new TafMapView;
    const auto button = [&](const char *name, const QString &text, const QString &tip) {
        auto *b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        buttons->addWidget(b);
        return b;
    };
    connect(button("MappaAdatta_SB", tr("Adatta"), tr("Mostra tutti i PF della mappa")),
            &QToolButton::clicked, m_map, &TafMapView::fit);
    connect(button("MappaZoomPiu_SB", QStringLiteral("+"), tr("Ingrandisce")),
            &QToolButton::clicked, m_map, [this] { m_map->zoomBy(1.5); });
    connect(button("MappaZoomMeno_SB", QStringLiteral("-"), tr("Riduce")), &QToolButton::clicked,
            m_map, [this] { m_map->zoomBy(1 / 1.5); });
    buttons->addStretch();
    layout->addLayout(buttons);
    // The stretch factor 1 gives the map all the height below the buttons.
    layout->addWidget(m_map, 1);
    return panel;
}

void MapPanel::VisualizzaMappa_ActionToggled(bool on)
{
    m_dock->setVisible(on);
    // Each showing refits the view to the map's points.
    if (on)
        m_map->fit();
    m_settings.WriteSetting(kMappaVisibile, on ? u"1"_qs : u"0"_qs);
}

// The points of the shown rows, and the circle of a zone search while its filter is on.
void MapPanel::followResult()
{
    // Cleared first, so a result without a zone search keeps no circle from an earlier one.
    m_map->clearZoneCircle();
    m_map->reload(m_result.table());
    if (const std::optional<ZoneCircle> zone = m_result.zone())
        m_map->setZoneCircle(QPointF(zone->east, zone->north), zone->radius);
    // The reload replaces the map's points, so the grid's selection is copied onto them again.
    syncMapSelection();
}

void MapPanel::syncMapSelection()
{
    QList<int> rows;
    for (const QModelIndex &index : m_grid->selectionModel()->selectedRows())
        rows << index.row();
    m_map->setSelectedRows(rows, m_grid->currentRow());
}

void MapPanel::chooseRow(int row, bool toggle)
{
    const QModelIndex index =
        m_grid->model()->index(row, std::max(0, m_grid->currentIndex().column()));
    // Toggle adds or removes the row without clearing the others; a plain click replaces the
    // selection with that one row.
    if (toggle) {
        m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Toggle |
                                                             QItemSelectionModel::Rows);
    } else {
        m_grid->setCurrentIndex(index);
        m_grid->selectRow(row);
    }
    m_grid->scrollTo(index);
    emit rowChosen();
}

} // namespace tavix
