#pragma once

#include <QObject>

class QWidget;

namespace tavix {

class CurrentResult;
class SelectionRunner;
class TafDBGrid;
class TMisureForm;
class TSelCoordForm;

// The zone search and the distance calculator: their two windows, created once and shown
// above the main window without waiting, fed by drags from the grid. The zone search narrows
// the current result to its circle.
class ZoneTools : public QObject
{
    Q_OBJECT
public:
    ZoneTools(CurrentResult &result, SelectionRunner &runner, TafDBGrid *grid, QWidget *window);

    void SelZona_ActionExecute();
    void UtilitaDistanzePF_ActionExecute();
    // In memory: a further search starts again from every row of the loaded result.
    void ApplyZoneFilter(double north, double east, double radius);

    TSelCoordForm *zoneDialog() const { return m_selCoord; }
    TMisureForm *distanceWindow() const { return m_misure; }

private:
    CurrentResult &m_result;
    SelectionRunner &m_runner;
    TafDBGrid *m_grid;
    QWidget *m_window;
    TSelCoordForm *m_selCoord;
    TMisureForm *m_misure;
};

} // namespace tavix
