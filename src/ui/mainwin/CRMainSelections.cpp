// The main window's selections through their dialogs: lists of sheets and PF, an interval of
// sheets, one PF of a sheet, an interval of reliability.
#include "ui/mainwin/CRMain.h"
#include "ui_CRMain.h"

#include "core/account/ServerAccess.h"
#include "core/service/CommaText.h"
#include "core/service/DMTAFQueryPhp.h"
#include "ui/controls/PickList.h"
#include "ui/mainwin/CRSelAttendibilita.h"
#include "ui/mainwin/CRSelListaPFFogli.h"
#include "ui/mainwin/CRSelPFFoglio.h"
#include "ui/mainwin/CRSelRangeFogli.h"

#include <QAction>

namespace tavix {

// Each pair ties an action's object name to its handler; a new selection needs a row here and an
// action of that name in the form.
void TCRMainForm::setupSelectionActions()
{
    const std::pair<const char *, void (TCRMainForm::*)()> handlers[] = {
        {"SelListaFogli_Action", &TCRMainForm::SelListaFogli_ActionExecute},
        {"SelListaPF_Action", &TCRMainForm::SelListaPF_ActionExecute},
        {"SelIntFogli_Action", &TCRMainForm::SelIntFogli_ActionExecute},
        {"SelPFFoglio_Action", &TCRMainForm::SelPFFoglio_ActionExecute},
        {"SelAttendib_Action", &TCRMainForm::SelAttendib_ActionExecute},
    };
    for (const auto &[name, handler] : handlers)
        connect(action(QLatin1String(name)), &QAction::triggered, this, handler);
}

void TCRMainForm::SelListaFogli_ActionExecute()
{
    runListSelection(true);
}

void TCRMainForm::SelListaPF_ActionExecute()
{
    runListSelection(false);
}

// One dialog serves both sheets and PF; the main window's province and comune lists and their
// current choices are passed in, so the dialog starts where the window is. The lambdas capture the
// dialog and entries by reference, which holds because runSelection runs while they are still in
// scope.
void TCRMainForm::runListSelection(bool sheetMode)
{
    if (!m_access.CheckServerAccess())
        return;
    TSelListaPFFogliForm dialog(m_data, m_access,
                                {PickListItems(m_ui->Provincia_CB),
                                 m_ui->Provincia_CB->currentText(), PickListItems(m_ui->Comune_CB),
                                 m_ui->Comune_CB->currentText()},
                                this);
    // Set before exec because the dialog's FormShow builds its title, lists and help topic from
    // it.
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
        if (ClientDataSet.isActive() && ClientDataSet.recordCount() > 0)
            MarkGroupResult(dialog.SeveralComuni, dialog.SeveralProvinces);
    };
    runSelection(sheetMode ? tr("LISTA DI FOGLI") : tr("LISTA PF"), query, markGroups);
}

void TCRMainForm::SelIntFogli_ActionExecute()
{
    if (!m_access.CheckServerAccess())
        return;
    TSelRangeFogliForm dialog(m_data, m_access,
                              {PickListItems(m_ui->Provincia_CB), m_ui->Provincia_CB->currentText(),
                               PickListItems(m_ui->Comune_CB), m_ui->Comune_CB->currentText()},
                              this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The query reads the dialog's comune and sheet bounds after exec has returned; the dialog is
    // still alive here as a local.
    runSelection(tr("INTERVALLO DI FOGLI"), [&] {
        return m_data.QueryTafByFogliInterval(dialog.comune(), dialog.foglioDa(), dialog.foglioA());
    });
}

void TCRMainForm::SelPFFoglio_ActionExecute()
{
    if (!m_access.CheckServerAccess())
        return;
    TSelPFFoglioForm dialog(m_data, m_access, this);
    // The dialog starts from the main window's current comune.
    dialog.setComune(m_ui->Comune_CB->currentText());
    if (dialog.exec() != QDialog::Accepted)
        return;
    runSelection(tr("PF/FOGLIO"), [&] {
        return m_data.QueryTafByPFFoglio(dialog.comune(), dialog.pf(), dialog.foglio());
    });
}

void TCRMainForm::SelAttendib_ActionExecute()
{
    if (!m_access.CheckServerAccess())
        return;
    TSelAttendibilitaForm dialog(m_data, m_access, this);
    dialog.setComune(m_ui->Comune_CB->currentText());
    if (dialog.exec() != QDialog::Accepted)
        return;
    runSelection(tr("ATTENDIBILITA'"), [&] {
        return m_data.QueryTafByReliabilityInterval(dialog.comune(), dialog.valueDa(),
                                                    dialog.valueA());
    });
}

} // namespace tavix
