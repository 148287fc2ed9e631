/*
 * Commands of the fiducial-triangle tool. The triangle window is created on first use, parented to
 * the main view and held through a QPointer, so it is rebuilt if destroyed. Map clicks feed it
 * survey points, and its marks are drawn on the map. Its row choices select grid rows, and it can
 * ask for the grid's current row. Its card and distance-check requests run here against the
 * current result table, after the server-access gate.
 */
#include "ui/mainwin/SurveyCommands.h"

#include "core/account/ServerAccess.h"
#include "core/card/CardBatchPrint.h"
#include "core/card/CardRow.h"
#include "core/card/ShellOpen.h"
#include "core/result/CurrentResult.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/survey/MeasuredDistances.h"
#include "ui/controls/CRAttendere.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/mainwin/MainView.h"
#include "ui/mainwin/MapPanel.h"
#include "ui/mainwin/TafDBGrid.h"
#include "ui/mainwin/TafMapView.h"
#include "ui/survey/DistanceCheckWindow.h"
#include "ui/survey/TriangleWindow.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QUrl>

namespace tavix {

SurveyCommands::SurveyCommands(CurrentResult &result, TafDBGrid *grid, MapPanel &map,
                               MainView &view, TDM_Data &dataModule, SettingsStore &settings,
                               ServerAccess &access)
    : QObject(view.widget()), m_result(result), m_grid(grid), m_map(map), m_view(view),
      m_data(dataModule), m_settings(settings), m_access(access)
{
}

SurveyCommands::~SurveyCommands() = default;

TTriangoloFiducialeForm *SurveyCommands::triangleWindow() const
{
    return m_window;
}

void SurveyCommands::UtilitaTriangolo_ActionExecute()
{
    // m_window is null both on first use and after the window object has been deleted.
    if (!m_window)
        makeWindow();
    // Showing an existing window, raising it and activating it brings it to the front instead of
    // creating a second one.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SurveyCommands::makeWindow()
{
    m_window = new TTriangoloFiducialeForm(m_result, m_view.widget());
    TafMapView *map = m_map.view();
    // Using m_window as the context drops this connection when the window is destroyed.
    connect(map, &TafMapView::planeClicked, m_window,
            [this](QPointF gauss) { m_window->takeMapPoint(gauss); });
    connect(m_window, &TTriangoloFiducialeForm::marksChanged, map, &TafMapView::setSurveyMarks);
    connect(m_window, &TTriangoloFiducialeForm::rowsChosen, this, &SurveyCommands::selectRows);
    connect(m_window, &TTriangoloFiducialeForm::rowPointWanted, this, [this] {
        // With no current row the request is ignored.
        if (m_grid->currentRow() >= 0)
            m_window->takeRowPoint(m_grid->currentRow());
    });
    connect(m_window, &TTriangoloFiducialeForm::cardsWanted, this, &SurveyCommands::printCards);
    connect(m_window, &TTriangoloFiducialeForm::distanceCheckWanted, this,
            &SurveyCommands::checkDistances);
}

// The triangle's PF selected in the grid, the first one current.
void SurveyCommands::selectRows(const QList<int> &rows)
{
    QItemSelectionModel *selection = m_grid->selectionModel();
    if (rows.isEmpty() || !selection)
        return;
    // currentIndex() has column -1 when there is no current cell, so column 0 is used then.
    const int column = std::max(0, m_grid->currentIndex().column());
    // ClearAndSelect drops any earlier selection and makes the first row current; the remaining
    // rows are only added.
    selection->setCurrentIndex(m_grid->model()->index(rows.first(), column),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    for (int row : rows.mid(1))
        selection->select(m_grid->model()->index(row, column),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_grid->scrollTo(m_grid->model()->index(rows.first(), column));
}

void SurveyCommands::printCards(const QList<int> &rows)
{
    // With an empty list, or when the access check refuses, nothing is printed.
    if (rows.isEmpty() || !m_access.CheckServerAccess())
        return;
    const ResultTable &table = m_result.table();
    CardBatchResult printed;
    try {
        // The wait window lives inside the try block, so it is already closed when any error box
        // appears.
        WaitWindowScope wait(m_window, tr("Attendere, preparazione delle schede in corso..."));
        std::vector<CardBatchItem> items;
        for (int row : rows) {
            CardBatchItem item;
            item.point = CardRowAt(table, row);
            item.comuneName = m_data.QueryComuneName(item.point.comune);
            items.push_back(std::move(item));
        }
        // mkpath also returns true when the folder already exists.
        const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                   .filePath(QStringLiteral("schede"));
        if (!QDir().mkpath(folder))
            throw Error(tr("Impossibile creare la cartella %1").arg(folder));
        printed = printCardsAsOnePdf(m_data, m_settings, items, folder);
    } catch (const Error &e) {
        ZRMessageBox(m_window, e.text(), tr("Errore"), MB_ICONERROR);
        return;
    }
    // Notes are only warnings: the PDF is still opened afterwards.
    if (!printed.notes.isEmpty())
        ZRMessageBox(m_window, printed.notes.join(QLatin1Char('\n')), tr("Avviso"), MB_ICONWARNING);
    if (!ShellOpen(QUrl::fromLocalFile(printed.pdfPath)))
        ZRMessageBox(m_window, tr("Impossibile aprire il documento %1").arg(printed.pdfPath),
                     tr("Errore"), MB_ICONERROR);
}

// The triangle's three pairs, checked against the measured distances of the comune of its
// first PF.
void SurveyCommands::checkDistances(const QList<int> &rows)
{
    // Only a complete triangle of exactly three rows is checked.
    if (rows.size() != 3 || !m_access.CheckServerAccess())
        return;
    const ResultTable &table = m_result.table();
    const CardRow first = CardRowAt(table, rows.first());
    MeasuredDistances measured;
    QString comuneName;
    try {
        WaitWindowScope wait(m_window, tr("Attendere, lettura delle distanze misurate..."));
        comuneName = m_data.QueryComuneName(first.comune);
        // The comune name from the first PF selects the measured distances to fetch.
        const ResultTable answer = m_data.QueryMeasuredDistances(comuneName).takeRows();
        measured = MeasuredDistances::fromTable(answer);
    } catch (const Error &e) {
        ZRMessageBox(m_window, e.text(), tr("Errore"), MB_ICONERROR);
        return;
    }
    DistanceCheckContext context{QStringLiteral("%1 (%2)").arg(comuneName, first.comune),
                                 m_settings.ReadSetting(setting::kNomeTecnico),
                                 m_window->surveyPointText()};
    TVerificaDistanzeForm check(table, std::move(measured), std::move(context), m_window);
    std::array<PfKey, 3> pf;
    for (int i = 0; i < 3; ++i)
        pf[std::size_t(i)] = pfKeyOfRow(table, rows[i]);
    // Pairs 0-1, 1-2 and 0-2 cover each side of the triangle once.
    check.addPair(pf[0], pf[1]);
    check.addPair(pf[1], pf[2]);
    check.addPair(pf[0], pf[2]);
    // Modal: the check dialog is destroyed when this method returns.
    check.exec();
}

} // namespace tavix
