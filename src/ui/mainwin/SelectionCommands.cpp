// The main window's selections through their dialogs: lists of sheets and PF, an interval of
// sheets, one PF of a sheet, an interval of reliability.
#include "ui/mainwin/SelectionCommands.h"

#include "core/account/ServerAccess.h"
#include "core/result/CurrentResult.h"
#include "core/service/CommaText.h"
#include "core/service/DMTAFQueryPhp.h"
#include "ui/mainwin/CRSelAttendibilita.h"
#include "ui/mainwin/CRSelListaPFFogli.h"
#include "ui/mainwin/CRSelPFFoglio.h"
#include "ui/mainwin/CRSelRangeFogli.h"
#include "ui/mainwin/MainView.h"

namespace tavix {

void SelectionCommands::SelListaFogli_ActionExecute()
{
    runListSelection(true);
}

void SelectionCommands::SelListaPF_ActionExecute()
{
    runListSelection(false);
}

void SelectionCommands::runListSelection(bool sheetMode)
{
    if (!m_access.CheckServerAccess())
        return;
    TSelListaPFFogliForm dialog(m_data, m_access, m_view.choiceLists(), m_view.widget());
    dialog.SheetMode = sheetMode;
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString entries = JoinCommaText(dialog.chosenEntries());
    const auto query = [&] {
        return sheetMode ? m_data.QueryTafByFogliList(entries) : m_data.QueryTafByPFList(entries);
    };
    // A result of several comuni or provinces is marked in the lists; an empty one has already
    // brought the window back to its empty state, which has no group.
    const auto markGroups = [&] {
        if (m_result.table().isActive() && m_result.table().recordCount() > 0)
            m_view.MarkGroupResult(dialog.SeveralComuni, dialog.SeveralProvinces);
    };
    runSelection(sheetMode ? tr("LISTA DI FOGLI") : tr("LISTA PF"), query, markGroups);
}

void SelectionCommands::SelIntFogli_ActionExecute()
{
    if (!m_access.CheckServerAccess())
        return;
    TSelRangeFogliForm dialog(m_data, m_access, m_view.choiceLists(), m_view.widget());
    if (dialog.exec() != QDialog::Accepted)
        return;
    runSelection(tr("INTERVALLO DI FOGLI"), [&] {
        return m_data.QueryTafByFogliInterval(dialog.comune(), dialog.foglioDa(), dialog.foglioA());
    });
}

void SelectionCommands::SelPFFoglio_ActionExecute()
{
    if (!m_access.CheckServerAccess())
        return;
    TSelPFFoglioForm dialog(m_data, m_access, m_view.widget());
    dialog.setComune(m_view.choiceLists().comune);
    if (dialog.exec() != QDialog::Accepted)
        return;
    runSelection(tr("PF/FOGLIO"), [&] {
        return m_data.QueryTafByPFFoglio(dialog.comune(), dialog.pf(), dialog.foglio());
    });
}

void SelectionCommands::SelAttendib_ActionExecute()
{
    if (!m_access.CheckServerAccess())
        return;
    TSelAttendibilitaForm dialog(m_data, m_access, m_view.widget());
    dialog.setComune(m_view.choiceLists().comune);
    if (dialog.exec() != QDialog::Accepted)
        return;
    runSelection(tr("ATTENDIBILITA'"), [&] {
        return m_data.QueryTafByReliabilityInterval(dialog.comune(), dialog.valueDa(),
                                                    dialog.valueA());
    });
}

// And the whole comune, without a dialog.
void SelectionCommands::SelComune_ActionExecute()
{
    if (!m_access.CheckServerAccess())
        return;
    if (!m_view.bothListsSelected())
        return;
    const QString comune = m_view.choiceLists().comune;
    runSelection(tr("PROVINCIA E COMUNE"), [&] { return m_data.QueryTafByComune(comune); });
}

} // namespace tavix
