#include "ui/mainwin/SelectionRunner.h"

#include "core/result/CurrentResult.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/TransferWatch.h"
#include "ui/controls/CRAttendere.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/mainwin/MainView.h"

namespace tavix {

SelectionRunner::SelectionRunner(CurrentResult &result, MainView &view, QObject *parent)
    : QObject(parent), m_result(result), m_view(view)
{
}

SelectionRunner::~SelectionRunner() = default;

void SelectionRunner::BeginSearch(const QString &what)
{
    m_result.setLayoutPending();
    m_view.setSearching(true);
    if (!what.isEmpty())
        m_watch = std::make_unique<TransferWatch>(what);
    // Shown and painted before the request.
    m_wait = std::make_unique<WaitWindowScope>(m_view.widget(), QString(), m_watch.get());
}

void SelectionRunner::endWait()
{
    m_wait.reset();
    m_watch.reset();
    m_view.setSearching(false);
}

void SelectionRunner::EndSearch()
{
    endWait();
    // New rows are counted without an earlier zone filter, which only ShowSelectionResult lifts.
    m_result.setFiltered(false);
    if (m_result.table().recordCount() == 0)
        showNegativeResult();
}

void SelectionRunner::ShowSelectionResult(const QString &name, bool filtered)
{
    m_result.setFiltered(filtered);
    const ResultTable &table = m_result.table();
    if (!table.isActive() || table.recordCount() == 0)
        return;
    m_view.showResult(name);
}

void SelectionRunner::showNegativeResult()
{
    ZRMessageBox(m_view.widget(),
                 tr("Ricerca negativa: i dati inseriti non hanno prodotto alcun risultato"),
                 tr("AVVISO"), MB_ICONWARNING);
    m_view.restoreEmpty();
}

// Runs one selection: wait window, query, result or the negative-result path. Errors after the
// wait window reach the general error report once the window has closed.
void SelectionRunner::runSelection(const QString &name, const std::function<QueryOutcome()> &query,
                                   const std::function<void()> &afterSearch)
{
    BeginSearch(tr("Selezione %1").arg(name));
    try {
        m_result.LoadTable(query().takeRows());
    } catch (const TransferCancelled &) {
        endWait(); // the user's choice: the result shown stays, nothing to tell
        return;
    } catch (...) {
        EndSearch();
        throw;
    }
    EndSearch();
    if (afterSearch)
        afterSearch();
    ShowSelectionResult(name, false);
}

} // namespace tavix
