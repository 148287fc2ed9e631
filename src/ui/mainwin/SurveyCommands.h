#pragma once

#include <QObject>
#include <QPointer>

namespace tavix {

class CurrentResult;
class MainView;
class MapPanel;
class ServerAccess;
class SettingsStore;
class TafDBGrid;
class TDM_Data;
class TTriangoloFiducialeForm;

// "Utilità > Triangolo fiduciale" and what follows from it: the triangle window tied to the
// map (its clicks choose the survey point, the chosen triangle is drawn there) and to the grid
// (the triangle's PF selected, the current row as survey point); the cards of the three PF as
// one PDF; the distance check of the triangle's pairs with the archive's measured distances.
class SurveyCommands : public QObject
{
    Q_OBJECT
public:
    SurveyCommands(CurrentResult &result, TafDBGrid *grid, MapPanel &map, MainView &view,
                   TDM_Data &dataModule, SettingsStore &settings, ServerAccess &access);
    ~SurveyCommands() override;

    void UtilitaTriangolo_ActionExecute();
    TTriangoloFiducialeForm *triangleWindow() const;

private:
    void makeWindow();
    void selectRows(const QList<int> &rows);
    void printCards(const QList<int> &rows);
    void checkDistances(const QList<int> &rows);

    CurrentResult &m_result;
    TafDBGrid *m_grid;
    MapPanel &m_map;
    MainView &m_view;
    TDM_Data &m_data;
    SettingsStore &m_settings;
    ServerAccess &m_access;
    QPointer<TTriangoloFiducialeForm> m_window;
};

} // namespace tavix
