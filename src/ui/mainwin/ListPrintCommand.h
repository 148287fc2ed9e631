#pragma once

#include <QObject>

class QWidget;

namespace tavix {

class CurrentResult;
class SettingsStore;
class TafDBGrid;
class TDM_Data;

// Printing the list of the shown rows: the list goes to the service's print page under
// `printBase` (the main window's print base address, read at each print) and its answer opens
// in the browser.
class ListPrintCommand : public QObject
{
    Q_OBJECT
public:
    ListPrintCommand(CurrentResult &result, TafDBGrid *grid, TDM_Data &dataModule,
                     SettingsStore &settings, const QString &printBase, QWidget *window);

    void StampaElenco_ActionExecute();

private:
    void backToFirstRow();

    CurrentResult &m_result;
    TafDBGrid *m_grid;
    TDM_Data &m_data;
    SettingsStore &m_settings;
    const QString &m_printBase;
    QWidget *m_window;
};

} // namespace tavix
