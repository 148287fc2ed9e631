#pragma once

#include <QObject>

class QAction;
class QDockWidget;
class QMainWindow;

namespace tavix {

class CurrentResult;
class SettingsStore;
class TafDBGrid;
class TafMapView;

// The map of the current result, docked beside the grid with its zoom and fit buttons: it
// follows the result (the zone search's circle included) and the grid's selection, and the
// grid follows a click on it. Shown and hidden by VisualizzaMappa_Action, the choice kept in
// the settings ("MappaVisibile").
class MapPanel : public QObject
{
    Q_OBJECT
public:
    // Connect the grid's model to the result first: the map reads the grid's new current row.
    MapPanel(CurrentResult &result, TafDBGrid *grid, SettingsStore &settings,
             QAction *visualizzaMappa, QMainWindow *window);

    TafMapView *view() const { return m_map; }
    void VisualizzaMappa_ActionToggled(bool on);

signals:
    void rowChosen();     // a click on the map made a row the grid's current one
    void cardRequested(); // a double-click: the card of that row, now current

private:
    QWidget *makePanel();
    void followResult();
    void syncMapSelection();
    void chooseRow(int row, bool toggle);

    CurrentResult &m_result;
    TafDBGrid *m_grid;
    SettingsStore &m_settings;
    TafMapView *m_map = nullptr;
    QDockWidget *m_dock = nullptr;
};

} // namespace tavix
