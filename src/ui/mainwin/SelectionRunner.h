#pragma once

#include <QObject>

#include <functional>
#include <memory>

class WaitWindowScope;

namespace tavix {

class CurrentResult;
class MainView;
struct QueryOutcome;
class TransferWatch;

// Runs a selection in the main window: the wait window around the query, its rows into the
// current result, the negative-result path, and the result state. The zone search ends through
// it too.
class SelectionRunner : public QObject
{
    Q_OBJECT
public:
    SelectionRunner(CurrentResult &result, MainView &view, QObject *parent = nullptr);
    ~SelectionRunner() override;

    // `afterSearch` runs once the search has ended, before the result is shown. "Annulla" in
    // the wait window ends the transfer and keeps the result that was shown.
    void runSelection(const QString &name, const std::function<QueryOutcome()> &query,
                      const std::function<void()> &afterSearch = {});
    // With `what`, the wait window follows the transfers it names and offers "Annulla".
    void BeginSearch(const QString &what = QString());
    void EndSearch();
    void ShowSelectionResult(const QString &name, bool filtered);
    // "Ricerca negativa", then the empty state.
    void showNegativeResult();

private:
    void endWait();

    CurrentResult &m_result;
    MainView &m_view;
    std::unique_ptr<TransferWatch> m_watch;
    std::unique_ptr<WaitWindowScope> m_wait;
};

} // namespace tavix
