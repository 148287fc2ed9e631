/*
 * PF card and image deletion request commands of the main window. A grid double-click checks
 * server access, then opens the card of the current row once TDM_Data has given the comune's name.
 * The deletion request first needs a request token from TDM_Data. In both cases a service Error is
 * reported and nothing opens.
 */
#include "ui/mainwin/CardCommands.h"

#include "core/account/ServerAccess.h"
#include "core/result/CurrentResult.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/ServiceSession.h"
#include "ui/card/CRDelImgRequest.h"
#include "ui/card/CRSchedaPF.h"
#include "ui/mainwin/MainView.h"
#include "ui/mainwin/TafDBGrid.h"
#include "ui/shell/TavixApplication.h"

namespace tavix {

CardCommands::CardCommands(const CurrentResult &result, TafDBGrid *grid, MainView &view,
                           SettingsStore &settings, TDM_Data &dataModule, ServerAccess &access)
    : QObject(view.widget()), m_result(result), m_grid(grid), m_view(view), m_settings(settings),
      m_data(dataModule), m_access(access)
{
}

void CardCommands::TAF_DBGridDblClick()
{
    if (!m_access.CheckServerAccess())
        return;
    OpenSchedaPF();
}

void CardCommands::OpenSchedaPF()
{
    const ResultTable &table = m_result.table();
    const int row = m_grid->currentRow();
    // An inactive table, no current row (-1) or a row beyond the table opens nothing.
    if (!table.isActive() || row < 0 || row >= table.rowCount())
        return;
    const CardRow point = CardRowAt(table, row);
    QString comuneName;
    try {
        comuneName = m_data.QueryComuneName(point.comune);
    } catch (const Error &e) {
        // Without its comune the card would print a document that does not name it.
        TavixApplication::reportError(e.text());
        return;
    }
    const ChoiceLists lists = m_view.choiceLists();
    // The card receives access checking as a callable that calls CheckServerAccess each time it is
    // invoked, together with the view's current province and comune lists.
    SchedaPFContext context{m_settings, m_data, [this] { return m_access.CheckServerAccess(); },
                            lists.provinces, lists.comuni};
    TSchedaPFForm card(std::move(context), m_view.widget());
    card.SetPoint(point, comuneName);
    card.exec();
}

void CardCommands::UtilitaDelImmagineExecute()
{
    if (!m_access.CheckServerAccess())
        return;
    QString token;
    try {
        token = m_data.QueryRequestToken();
    } catch (const Error &e) {
        // Without a token the page would only say that the access is not recognised.
        TavixApplication::reportError(e.text());
        return;
    }
    // The form gets the session's user and the token just fetched.
    TCRDelImgRequestForm form(m_data.session().user(), token, m_view.widget());
    form.exec();
}

} // namespace tavix
