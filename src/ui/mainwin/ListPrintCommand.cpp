/*
 * Prints the list of the shown rows. PrintList is given the result table, the session, the print
 * page address under the session's print base and a local folder, and returns a local page that
 * ShellOpen opens. Whatever happens, the result and the grid end on their first row.
 */
#include "ui/mainwin/ListPrintCommand.h"

#include "core/card/ShellOpen.h"
#include "core/listprint/ListPrint.h"
#include "core/result/CurrentResult.h"
#include "core/service/Error.h"
#include "core/service/ServiceConstants.h"
#include "core/service/ServiceSession.h"
#include "ui/controls/CRAttendere.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/mainwin/TafDBGrid.h"

#include <QUrl>

namespace tavix {

ListPrintCommand::ListPrintCommand(CurrentResult &result, TafDBGrid *grid, ServiceSession &session,
                                   QWidget *window)
    : QObject(window), m_result(result), m_grid(grid), m_session(session), m_window(window)
{
}

void ListPrintCommand::backToFirstRow()
{
    // Both the result and the grid move to the first row, the grid only when its model has rows.
    m_result.first();
    if (m_grid->model()->rowCount() > 0)
        m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
}

// A failed request shows why and opens nothing; in every case the grid ends on its first row.
void ListPrintCommand::StampaElenco_ActionExecute()
{
    // The guard's destructor calls backToFirstRow, so the error return, the open failure and the
    // normal end all reset the grid.
    struct BackToFirstRow
    {
        ListPrintCommand *command;
        ~BackToFirstRow() { command->backToFirstRow(); }
    } backToFirstRow{this};

    QString page;
    try {
        const QString folder = listPrintFolder();
        // The wait window lives only inside the try block, so it is gone before any message box
        // appears.
        WaitWindowScope wait(m_window, tr("Attendere, preparazione stampa in corso..."));
        page =
            PrintList(m_result.table(), m_session, m_session.printBase() + listPrintPage(), folder);
    } catch (const Error &e) {
        ZRMessageBox(m_window, e.text(), tr("Errore"), MB_ICONERROR);
        return;
    }
    if (!ShellOpen(QUrl::fromLocalFile(page)))
        ZRMessageBox(m_window, tr("Impossibile aprire la pagina di stampa %1").arg(page),
                     tr("Errore"), MB_ICONERROR);
}

} // namespace tavix
