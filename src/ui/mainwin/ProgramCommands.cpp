/*
 * Runs the main window's program commands. The archive date needs server access, and a failed date
 * query still shows its message, with the date left empty. The update command tells the user when
 * no newer release is offered, and closes the window when CheckForUpdates reports true. The
 * settings dialog gets the window's current province and comune lists.
 */
#include "ui/mainwin/ProgramCommands.h"

#include "core/account/ServerAccess.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/mainwin/MainView.h"
#include "ui/settings/CRImpostazioniGenerali.h"
#include "ui/shell/CRAbout.h"

namespace tavix {

ProgramCommands::ProgramCommands(MainView &view, SettingsStore &settings, TDM_Data &dataModule,
                                 ServerAccess &access)
    : QObject(view.widget()), m_view(view), m_settings(settings), m_data(dataModule),
      m_access(access)
{
}

void ProgramCommands::UtilitaDataEstrazione_ActionExecute()
{
    if (!m_access.CheckServerAccess())
        return;
    QString date;
    try {
        date = m_data.QueryTafUpdateDate();
    } catch (const Error &) {
        // the message goes out all the same
    }
    ZRMessageBox(m_view.widget(), tr("Archivi TAF aggiornati al ") + date, tr("Informazione"),
                 MB_ICONINFORMATION);
}

void ProgramCommands::GuidaUpdate_ActionExecute()
{
    const TDM_Data::UpdateInfo update = m_access.QueryUpdate();
    // An empty address is taken as no newer release; only otherwise does CheckForUpdates run.
    if (update.address.isEmpty()) {
        ZRMessageBox(m_view.widget(), tr("Programma aggiornato all'ultima versione rilasciata"),
                     tr("INFORMAZIONE"), MB_ICONINFORMATION);
        return;
    }
    if (m_access.CheckForUpdates())
        m_view.widget()->close();
}

void ProgramCommands::StrumentiImpGen_ActionExecute()
{
    // The lists are copied as they stand in the window now.
    const ChoiceLists lists = m_view.choiceLists();
    TImpostazioniGeneraliForm dialog(m_settings, lists.provinces, lists.comuni, m_view.widget());
    dialog.exec();
}

void ProgramCommands::GuidaAbout_ActionExecute()
{
    TAboutBox about(m_settings, m_view.widget());
    about.exec();
}

} // namespace tavix
