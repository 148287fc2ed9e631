/*
 * Owns the zone search and distance windows and opens them above the main window. The zone dialog
 * reports its circle through the callback set in the constructor. ApplyZoneFilter narrows the
 * current result with it and shows the outcome through the selection runner. The grid asks the
 * check installed here whether either window is open.
 */
#include "ui/mainwin/ZoneTools.h"

#include "core/result/CurrentResult.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/mainwin/CRMisure.h"
#include "ui/mainwin/CRSelCoordForm.h"
#include "ui/mainwin/SelectionRunner.h"
#include "ui/mainwin/TafDBGrid.h"

namespace tavix {

namespace {

void showAbove(QWidget *tool)
{
    // show makes a hidden window visible, raise brings one already open to the front, and
    // activateWindow gives it the keyboard.
    tool->show();
    tool->raise();
    tool->activateWindow();
}

} // namespace

// The two windows live as long as the main window, above it.
ZoneTools::ZoneTools(CurrentResult &result, SelectionRunner &runner, TafDBGrid *grid,
                     QWidget *window)
    : QObject(window), m_result(result), m_runner(runner), m_grid(grid), m_window(window),
      m_selCoord(new TSelCoordForm(grid, window)), m_misure(new TMisureForm(grid, window))
{
    m_selCoord->setApplyZoneFilter(
        [this](double north, double east, double radius) { ApplyZoneFilter(north, east, radius); });
    // The check is evaluated on each call, so it answers true for as long as either window is
    // open.
    m_grid->setToolWindowCheck([this] { return m_selCoord->isVisible() || m_misure->isVisible(); });
}

void ZoneTools::SelZona_ActionExecute()
{
    if (!m_result.table().isActive()) {
        ZRMessageBox(m_window,
                     tr("La ricerca per zona lavora solo su dati visualizzati: effettuare "
                        "prima una selezione"),
                     tr("AVVISO"), MB_ICONINFORMATION);
        // With no result loaded, the window stays closed and only the notice appears.
        return;
    }
    showAbove(m_selCoord);
}

void ZoneTools::UtilitaDistanzePF_ActionExecute()
{
    showAbove(m_misure);
}

void ZoneTools::ApplyZoneFilter(double north, double east, double radius)
{
    if (!m_result.table().isActive()) { // the result went away while the dialog was open
        // This reuses the notice path; because the table is inactive it shows the message and does
        // not raise the dialog.
        SelZona_ActionExecute();
        return;
    }
    // The filter is applied starting from the grid's current row.
    m_result.applyZoneFilter(m_grid->currentRow(), north, east, radius);
    m_runner.ShowSelectionResult(tr("ZONA CIRCOLARE"), true);
    // An empty filtered result also gets the negative-result message after the result is shown.
    if (m_result.table().recordCount() == 0)
        m_runner.showNegativeResult();
}

} // namespace tavix
