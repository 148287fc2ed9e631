#pragma once

#include <QObject>

namespace tavix {

class CurrentResult;
class MainView;
class ServerAccess;
class SettingsStore;
class TafDBGrid;
class TDM_Data;

// The PF card commands of the main window: the card of the grid's current row (a double-click,
// VisualizzaSchedaPF_Action, SchedaPF_SB, the map), and the request to delete an image.
class CardCommands : public QObject
{
    Q_OBJECT
public:
    CardCommands(const CurrentResult &result, TafDBGrid *grid, MainView &view,
                 SettingsStore &settings, TDM_Data &dataModule, ServerAccess &access);

    void TAF_DBGridDblClick();
    void UtilitaDelImmagineExecute();

private:
    void OpenSchedaPF();

    const CurrentResult &m_result;
    TafDBGrid *m_grid;
    MainView &m_view;
    SettingsStore &m_settings;
    TDM_Data &m_data;
    ServerAccess &m_access;
};

} // namespace tavix
