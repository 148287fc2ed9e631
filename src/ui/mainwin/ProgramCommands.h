#pragma once

#include <QObject>

namespace tavix {

class MainView;
class ServerAccess;
class SettingsStore;
class TDM_Data;

// The main window's commands about the program and the archive: the archive's date, the
// update check, the general settings and the About box.
class ProgramCommands : public QObject
{
    Q_OBJECT
public:
    ProgramCommands(MainView &view, SettingsStore &settings, TDM_Data &dataModule,
                    ServerAccess &access);

    void UtilitaDataEstrazione_ActionExecute();
    // A newer release that the user chooses to install now closes the main window.
    void GuidaUpdate_ActionExecute();
    void StrumentiImpGen_ActionExecute();
    void GuidaAbout_ActionExecute();

private:
    MainView &m_view;
    SettingsStore &m_settings;
    TDM_Data &m_data;
    ServerAccess &m_access;
};

} // namespace tavix
