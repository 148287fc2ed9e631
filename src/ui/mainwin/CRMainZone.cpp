// The main window's zone search, distance calculator and list printing.
#include "ui/mainwin/CRMain.h"
#include "ui_CRMain.h"

#include "core/card/ShellOpen.h"
#include "core/grid/TafGridModel.h"
#include "core/listprint/ListPrint.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/ServiceConstants.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/zone/ZoneFilter.h"
#include "ui/controls/CRAttendere.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/mainwin/CRMisure.h"
#include "ui/mainwin/CRSelCoordForm.h"
#include "ui/mainwin/TafDBGrid.h"

#include <QAction>
#include <QUrl>

namespace tavix {

// The zone dialog and the distance window live as long as the main window, above it.
void TCRMainForm::setupZoneTools()
{
    m_selCoord = new TSelCoordForm(m_grid, this);
    m_misure = new TMisureForm(m_grid, this);
    m_selCoord->setApplyZoneFilter(
        [this](double north, double east, double radius) { ApplyZoneFilter(north, east, radius); });
    m_grid->setToolWindowCheck([this] { return m_selCoord->isVisible() || m_misure->isVisible(); });
    connect(action(u"UtilitaDistanzePF_Action"_qs), &QAction::triggered, this,
            &TCRMainForm::UtilitaDistanzePF_ActionExecute);
    connect(action(u"StampaElenco_Action"_qs), &QAction::triggered, this,
            &TCRMainForm::StampaElenco_ActionExecute);
}

void TCRMainForm::SelZona_ActionExecute()
{
    if (!ClientDataSet.isActive()) {
        ZRMessageBox(this,
                     tr("La ricerca per zona lavora solo su dati visualizzati: effettuare "
                        "prima una selezione"),
                     tr("AVVISO"), MB_ICONINFORMATION);
        return;
    }
    m_selCoord->show();
    m_selCoord->raise();
    m_selCoord->activateWindow();
}

// In memory: a further search starts again from every row of the loaded result.
void TCRMainForm::ApplyZoneFilter(double north, double east, double radius)
{
    if (!ClientDataSet.isActive()) { // the result went away while the dialog was open
        SelZona_ActionExecute();
        return;
    }
    tavix::ApplyZoneFilter(ClientDataSet, m_grid->currentRow(), north, east, radius);
    LayoutPending = true;
    ShowSelectionResult(tr("ZONA CIRCOLARE"), true);
    if (ClientDataSet.recordCount() > 0)
        ShowZoneOnMap(north, east, radius);
    if (ClientDataSet.recordCount() == 0) {
        ZRMessageBox(this,
                     tr("Ricerca negativa: i dati inseriti non hanno prodotto alcun risultato"),
                     tr("AVVISO"), MB_ICONWARNING);
        m_ui->Ripristina_SB->click();
    }
}

void TCRMainForm::UtilitaDistanzePF_ActionExecute()
{
    m_misure->show();
    m_misure->raise();
    m_misure->activateWindow();
}

// The list goes to the service's print page and its answer opens in the browser. A failed
// request shows why and opens nothing; in every case the grid ends on its first row.
void TCRMainForm::StampaElenco_ActionExecute()
{
    struct BackToFirstRow
    {
        TCRMainForm *window;
        ~BackToFirstRow()
        {
            if (window->ClientDataSet.isActive())
                window->ClientDataSet.first();
            if (window->m_model->rowCount() > 0)
                window->m_grid->setCurrentIndex(window->m_model->index(0, 0));
        }
    } backToFirstRow{this};

    QString page;
    try {
        const QString folder = listPrintFolder();
        WaitWindowScope wait(this, tr("Attendere, preparazione stampa in corso..."));
        page = PrintList(ClientDataSet, m_data.transport(), PrintBaseAddress + listPrintPage(),
                         m_settings.ReadRootValue(setting::kUser),
                         m_settings.ReadRootValue(setting::kPwd), folder);
    } catch (const Error &e) {
        ZRMessageBox(this, e.text(), tr("Errore"), MB_ICONERROR);
        return;
    }
    if (!ShellOpen(QUrl::fromLocalFile(page)))
        ZRMessageBox(this, tr("Impossibile aprire la pagina di stampa %1").arg(page), tr("Errore"),
                     MB_ICONERROR);
}

} // namespace tavix
