#pragma once

#include "ui/mainwin/SelectionRunner.h"

#include <QObject>

#include <functional>

namespace tavix {

class CurrentResult;
class MainView;
class ServerAccess;
class TDM_Data;

// The main window's selections: the whole comune, and the five through their dialogs (lists
// of sheets and PF, an interval of sheets, one PF of a sheet, an interval of reliability).
// Each passes the gate, reads its dialog and runs its query through the SelectionRunner.
class SelectionCommands : public QObject
{
    Q_OBJECT
public:
    SelectionCommands(SelectionRunner &runner, CurrentResult &result, MainView &view,
                      TDM_Data &dataModule, ServerAccess &access, QObject *parent = nullptr)
        : QObject(parent), m_runner(runner), m_result(result), m_view(view), m_data(dataModule),
          m_access(access)
    {
    }

    void SelComune_ActionExecute();
    void SelListaFogli_ActionExecute();
    void SelListaPF_ActionExecute();
    void SelIntFogli_ActionExecute();
    void SelPFFoglio_ActionExecute();
    void SelAttendib_ActionExecute();

private:
    void runListSelection(bool sheetMode);
    void runSelection(const QString &name, const std::function<QueryOutcome()> &query,
                      const std::function<void()> &afterSearch = {})
    {
        m_runner.runSelection(name, query, afterSearch);
    }

    SelectionRunner &m_runner;
    CurrentResult &m_result;
    MainView &m_view;
    TDM_Data &m_data;
    ServerAccess &m_access;
};

} // namespace tavix
