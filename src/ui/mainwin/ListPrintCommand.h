#pragma once

#include <QObject>

class QWidget;

namespace tavix {

class CurrentResult;
class ServiceSession;
class TafDBGrid;

// Printing the list of the shown rows: the list goes to the service's print page under the
// session's print base address and its answer opens in the browser.
class ListPrintCommand : public QObject
{
    Q_OBJECT
public:
    ListPrintCommand(CurrentResult &result, TafDBGrid *grid, ServiceSession &session,
                     QWidget *window);

    void StampaElenco_ActionExecute();

private:
    void backToFirstRow();

    CurrentResult &m_result;
    TafDBGrid *m_grid;
    ServiceSession &m_session;
    QWidget *m_window;
};

} // namespace tavix
