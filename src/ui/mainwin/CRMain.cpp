/*
 * The main window: province and comune lists, a grid over the current selection result with its
 * navigator, a map panel and the command objects that share m_result. Choosing a province loads
 * its comuni. UpdateActionStates enables the selection actions only while both lists hold an
 * enabled choice, and the result actions only once showResult has run. A selection moves the
 * window through setSearching, showResult, MarkGroupResult and restoreEmpty, and Ripristina closes
 * the result and puts back the default comune from the settings. FormShow runs on the first show
 * only, and the first-start help follows it from the event loop.
 */
#include "ui/mainwin/CRMain.h"
#include "ui_CRMain.h"

#include "core/account/ServerAccess.h"
#include "core/grid/TafGridModel.h"
#include "core/service/CommaText.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/ServiceConstants.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/ListFont.h"
#include "core/settings/ReferenceLists.h"
#include "ui/controls/PickList.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/mainwin/MainActions.h"
#include "ui/mainwin/MapBackground.h"
#include "ui/mainwin/TafDBGrid.h"
#include "ui/shell/Help.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

namespace tavix {

namespace {

const QString kGruppoComuni = QStringLiteral("GRUPPO DI COMUNI");
const QString kGruppoProvince = QStringLiteral("GRUPPO DI PROVINCE");

void selectText(QComboBox *box, const QString &text)
{
    // An empty name clears the selection rather than searching for it; a name not in the list also
    // leaves no selection, since findText then gives -1.
    box->setCurrentIndex(text.isEmpty() ? -1 : box->findText(text, Qt::MatchExactly));
}

void removeMarker(QComboBox *box, const QString &marker)
{
    const int at = box->findText(marker, Qt::MatchExactly);
    if (at < 0)
        return;
    // Cleared first, so that removing the current item does not make the box select a neighbouring
    // entry.
    box->setCurrentIndex(-1);
    box->removeItem(at);
}

} // namespace

TCRMainForm::TCRMainForm(SettingsStore &settings, TDM_Data &dataModule, ServerAccess &access,
                         QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TCRMainForm>()), m_settings(settings),
      m_data(dataModule), m_access(access)
{
    m_ui->setupUi(this);
    m_actions = std::make_unique<MainActions>(this, m_ui->ActionMainMenuBar, m_ui->ActionToolBar);
    // The buttons share the actions, so they are enabled and disabled together with them.
    m_ui->SelComuni_SB->setDefaultAction(action(u"SelComune_Action"_qs));
    m_ui->SchedaPF_SB->setDefaultAction(action(u"VisualizzaSchedaPF_Action"_qs));
    setupChoiceLists();
    setupGrid();
    setupNavigator();
    setupControllers();
    connectActions();
    connect(m_ui->Ripristina_SB, &QToolButton::clicked, this, &TCRMainForm::Ripristina_SBClick);
    // The panel's resizes reach eventFilter, which keeps the grid and the instructions label
    // fitted to it.
    m_ui->Griglia_Panel->installEventFilter(this);
    SetHelpTopic(this, 2);
    setupContextHelp();
    // Nothing is shown yet, so the result actions start disabled.
    UpdateActionStates(false);
}

TCRMainForm::~TCRMainForm()
{
    // Hidden while the result table still exists: hiding makes the grid read it once more.
    hide();
}

void TCRMainForm::setupChoiceLists()
{
    const QFont fixed = ReferenceListFont();
    for (QComboBox *box : {m_ui->Provincia_CB, m_ui->Comune_CB}) {
        box->setFont(fixed);
        box->setEditable(false);
        // The filter handles focus leaving the province list, Enter in the comune list and typing
        // in either list.
        box->installEventFilter(this);
    }
    // activated comes only from the user's choice, not from setCurrentIndex, so the program's own
    // selections load nothing.
    connect(m_ui->Provincia_CB, &QComboBox::activated, this, &TCRMainForm::Provincia_CBChange);
    connect(m_ui->Comune_CB, &QComboBox::activated, this, &TCRMainForm::Comune_CBChange);
}

QAction *TCRMainForm::action(const QString &name) const
{
    return m_actions->action(name);
}

void TCRMainForm::setupGrid()
{
    m_model = new TafGridModel(m_result.table(), this);
    // The first to follow the result: the map and the tools read the grid once it has.
    connect(&m_result, &CurrentResult::changed, m_model, &TafGridModel::reload);
    m_grid = new TafDBGrid(m_ui->Griglia_Panel);
    m_grid->setObjectName(QStringLiteral("TAF_DBGrid"));
    m_grid->setModel(m_model);
    m_grid->setFocusAfterDrag(m_ui->ActionToolBar);
    // The grid stays hidden until showResult; until then the instructions label shows over the
    // panel.
    m_grid->hide();
    m_ui->Istruzioni_Label->raise();
    connect(m_grid, &TafDBGrid::cardRequested, this, &TCRMainForm::TAF_DBGridDblClick);
    connect(m_grid, &TafDBGrid::cellClicked, this, &TCRMainForm::UpdateStatusLabels);
}

void TCRMainForm::setupNavigator()
{
    // Moves the current cell to row `to`, clamped into the table, keeping the current column (0
    // when there is none). With 5 rows, Next on row 4 asks for row 5 and stays on 4; Prior with no
    // current row asks for -2 and goes to row 0.
    auto move = [this](int to) {
        const int rows = m_model->rowCount();
        // An empty table has no row to clamp to, and std::clamp with an upper bound of -1 below
        // the lower bound 0 would be undefined.
        if (rows == 0)
            return;
        const int row = std::clamp(to, 0, rows - 1);
        m_grid->setCurrentIndex(m_model->index(row, std::max(0, m_grid->currentIndex().column())));
    };
    connect(m_ui->NavFirst, &QToolButton::clicked, this, [move] { move(0); });
    connect(m_ui->NavPrior, &QToolButton::clicked, this,
            [this, move] { move(m_grid->currentRow() - 1); });
    connect(m_ui->NavNext, &QToolButton::clicked, this,
            [this, move] { move(m_grid->currentRow() + 1); });
    connect(m_ui->NavLast, &QToolButton::clicked, this,
            [this, move] { move(m_model->rowCount() - 1); });
}

void TCRMainForm::setupControllers()
{
    // Order matters: the runner is built before the commands and zone tools that take it, and the
    // map panel before the background that draws in its view.
    m_selections = new SelectionRunner(m_result, *this, this);
    m_selectionCommands =
        new SelectionCommands(*m_selections, m_result, *this, m_data, m_access, this);
    m_zoneTools = new ZoneTools(m_result, *m_selections, m_grid, this);
    m_mapPanel =
        new MapPanel(m_result, m_grid, m_settings, action(u"VisualizzaMappa_Action"_qs), this);
    // Parented to the window, which owns it; no pointer to it is kept.
    new MapBackground(m_result, m_mapPanel->view(), m_settings,
                      action(u"VisualizzaSfondo_Action"_qs), action(u"MappaAllinea_Action"_qs),
                      action(u"MappaAllineaAzzera_Action"_qs), this);
    connect(m_mapPanel, &MapPanel::rowChosen, this, &TCRMainForm::UpdateStatusLabels);
    connect(m_mapPanel, &MapPanel::cardRequested, this, &TCRMainForm::TAF_DBGridDblClick);
    m_export = new ExportCommand(m_result, this);
    m_matrix = new DistanceMatrixCommand(m_result, m_grid, this);
    m_listPrint = new ListPrintCommand(m_result, m_grid, m_data.session(), this);
    m_card = new CardCommands(m_result, m_grid, *this, m_settings, m_data, m_access);
    m_program = new ProgramCommands(*this, m_settings, m_data, m_access);
    m_survey =
        new SurveyCommands(m_result, m_grid, *m_mapPanel, *this, m_data, m_settings, m_access);
}

void TCRMainForm::connectActions()
{
    // Each named action calls its handler when triggered. VisualizzaSchedaPF shares the grid's
    // double-click handler, so the menu entry and a double click act alike.
    const std::pair<const char *, void (TCRMainForm::*)()> handlers[] = {
        {"StampaElenco_Action", &TCRMainForm::StampaElenco_ActionExecute},
        {"FileEsporta_Action", &TCRMainForm::FileEsporta_ActionExecute},
        {"SelListaFogli_Action", &TCRMainForm::SelListaFogli_ActionExecute},
        {"SelIntFogli_Action", &TCRMainForm::SelIntFogli_ActionExecute},
        {"SelListaPF_Action", &TCRMainForm::SelListaPF_ActionExecute},
        {"SelPFFoglio_Action", &TCRMainForm::SelPFFoglio_ActionExecute},
        {"SelZona_Action", &TCRMainForm::SelZona_ActionExecute},
        {"SelAttendib_Action", &TCRMainForm::SelAttendib_ActionExecute},
        {"SelComune_Action", &TCRMainForm::SelComune_ActionExecute},
        {"UtilitaDistanzePF_Action", &TCRMainForm::UtilitaDistanzePF_ActionExecute},
        {"UtilitaMatriceDistanze_Action", &TCRMainForm::UtilitaMatriceDistanze_ActionExecute},
        {"UtilitaDataEstrazione_Action", &TCRMainForm::UtilitaDataEstrazione_ActionExecute},
        {"UtilitaTriangolo_Action", &TCRMainForm::UtilitaTriangolo_ActionExecute},
        {"UtilitaDelImmagine", &TCRMainForm::UtilitaDelImmagineExecute},
        {"VisualizzaSchedaPF_Action", &TCRMainForm::TAF_DBGridDblClick},
        {"StrumentiImpGen_Action", &TCRMainForm::StrumentiImpGen_ActionExecute},
        {"GuidaUpdate_Action", &TCRMainForm::GuidaUpdate_ActionExecute},
        {"GuidaAbout_Action", &TCRMainForm::GuidaAbout_ActionExecute},
    };
    for (const auto &[name, handler] : handlers)
        connect(action(QLatin1String(name)), &QAction::triggered, this, handler);
    connect(action(u"Esci_Action"_qs), &QAction::triggered, this, &QWidget::close);
    connect(action(u"GuidaGuida_Action"_qs), &QAction::triggered, this,
            [this] { ShowHelp(this, 2); });
    // The map action is checkable: toggled passes its new state to the handler.
    connect(action(u"VisualizzaMappa_Action"_qs), &QAction::toggled, this,
            &TCRMainForm::VisualizzaMappa_ActionToggled);
}

// The menus, the menu bar and the toolbar have theirs from the action table.
void TCRMainForm::setupContextHelp()
{
    SetContextTopic(m_ui->DBNavigator, 25);
    SetContextTopic(m_ui->Ripristina_SB, 11);
}

// ---- showing, resizing, closing ------------------------------------------------------------

void TCRMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window shown again after being hidden or minimised must not refill its lists, so FormShow
    // runs only once.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TCRMainForm::FormShow()
{
    m_data.session().setPrintBase(defaultPrintBase());
    // An empty print base only warns; the window still opens.
    if (m_data.session().printBase().isEmpty())
        QMessageBox::warning(this, windowTitle(), tr("Attenzione: URL non impostato!!!"));
    QStringList provinces;
    FillProvinceList(provinces);
    m_ui->Provincia_CB->clear();
    m_ui->Provincia_CB->addItems(provinces);
    // The province list is refilled first, since the default province is looked up in it.
    RestoreDefaultComune();
    m_result.setLayoutPending();
    m_access.UpdateChecked = false;
    m_access.UserVerified = false;
    FormResize();
    // Queued, so the first-start help opens after the show event has finished and the window is on
    // screen.
    QMetaObject::invokeMethod(this, &TCRMainForm::FirstStartMessage, Qt::QueuedConnection);
}

void TCRMainForm::FormResize()
{
    const QWidget *panel = m_ui->Griglia_Panel;
    QLabel *label = m_ui->Istruzioni_Label;
    label->adjustSize();
    label->move((panel->width() - label->width()) / 2, panel->height() / 3);
    if (m_grid)
        m_grid->setGeometry(panel->contentsRect());
}

void TCRMainForm::FirstStartMessage()
{
    if (!m_settings.ReadFirstStart())
        return;
    m_ui->Istruzioni_Label->hide();
    // The label comes back through this guard's destructor even when the help or the settings
    // dialog throws.
    struct ShowLabelAgain
    {
        QLabel *label;
        ~ShowLabelAgain() { label->show(); }
    } again{m_ui->Istruzioni_Label};
    ShowHelp(this, 1);
    StrumentiImpGen_ActionExecute();
    m_settings.WriteFirstStart(false); // reached only when the dialog closed normally
    // The settings dialog may have changed the default province and comune, so they are selected
    // again.
    RestoreDefaultComune();
}

void TCRMainForm::closeEvent(QCloseEvent *event)
{
    try {
        const QStringList &printed = m_data.session().printedCards();
        // Printed cards are sent as one comma-joined list, and only after the server access check
        // passes.
        if (!printed.isEmpty() && m_access.CheckServerAccess())
            m_data.SendPrintedCards(JoinCommaText(printed));
    } catch (const Error &e) {
        // Flags 16 ask for the error picture with an OK button; a failed send does not stop the
        // close.
        ZRMessageBox(this, e.text(), tr("Errore"), 16);
    }
    m_access.OfferHangUp();
    event->accept();
}

bool TCRMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->Griglia_Panel && event->type() == QEvent::Resize)
        FormResize();
    // Leaving the list for another control of this window; a window or popup taking the focus
    // (the wait window, a message box) is not leaving it.
    if (watched == m_ui->Provincia_CB && event->type() == QEvent::FocusOut &&
        LeavesControl(static_cast<QFocusEvent *>(event)))
        Provincia_CBChange();
    // Enter in the comune list presses the select-comune button and is consumed, so the list does
    // not handle it too.
    if (watched == m_ui->Comune_CB && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_ui->SelComuni_SB->click();
            return true;
        }
    }
    // Typing drops the list down; when DropDownOnTyping has taken the key, it goes no further.
    if ((watched == m_ui->Provincia_CB || watched == m_ui->Comune_CB) &&
        event->type() == QEvent::KeyPress &&
        DropDownOnTyping(static_cast<QComboBox *>(watched), static_cast<QKeyEvent *>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// ---- province and comune -----------------------------------------------------------------------

void TCRMainForm::RestoreDefaultComune()
{
    m_ui->Comune_CB->setEnabled(true);
    m_ui->Provincia_CB->setEnabled(true);
    // Group markers from an earlier result go first, so the defaults are looked up among real
    // entries.
    removeMarker(m_ui->Comune_CB, kGruppoComuni);
    removeMarker(m_ui->Provincia_CB, kGruppoProvince);
    const QString province = m_settings.ReadSetting(setting::kProvinciaDefault);
    const QString comune = m_settings.ReadSetting(setting::kComuneDefault);
    selectText(m_ui->Provincia_CB, province);
    // The comuni are loaded and the default comune chosen only when the saved province was found.
    if (m_ui->Provincia_CB->currentIndex() >= 0) {
        QStringList comuni;
        try {
            LoadComuni(province, comuni);
        } catch (const Error &e) {
            m_ui->Comune_CB->clear();
            ZRMessageBox(this, e.text(), tr("ERRORE"), 16);
        }
        // The list is rebuilt even after a loading error, with whatever `comuni` holds.
        m_ui->Comune_CB->clear();
        m_ui->Comune_CB->addItems(comuni);
        // Chosen only after the rebuild, since clear drops the selection.
        selectText(m_ui->Comune_CB, comune);
    }
    UpdateStatusLabels();
    UpdateActionStates(false);
}

void TCRMainForm::Provincia_CBChange()
{
    // The group entry is no province: marking a group disables the list, and the focus it
    // loses then must not load "comuni" of it.
    const int at = m_ui->Provincia_CB->currentIndex();
    if (at < 0 || m_ui->Provincia_CB->itemText(at) == kGruppoProvince)
        return;
    QStringList comuni;
    // The comuni of the previous province go before loading, so a failed load cannot leave them in
    // place.
    m_ui->Comune_CB->clear();
    try {
        LoadComuni(m_ui->Provincia_CB->itemText(at), comuni);
    } catch (const Error &e) {
        ZRMessageBox(this, e.text(), tr("ERRORE"), 16);
    }
    m_ui->Comune_CB->addItems(comuni);
    // No comune is preselected, so the selection actions stay off until the user picks one.
    m_ui->Comune_CB->setCurrentIndex(-1);
    UpdateActionStates(false);
}

void TCRMainForm::Comune_CBChange()
{
    UpdateActionStates(false);
}

bool TCRMainForm::comuneChosen() const
{
    // Disabled lists show a group marker, so a group result never counts as a chosen comune.
    return m_ui->Comune_CB->isEnabled() && m_ui->Provincia_CB->isEnabled() &&
           m_ui->Comune_CB->currentIndex() >= 0 && m_ui->Provincia_CB->currentIndex() >= 0;
}

void TCRMainForm::UpdateActionStates(bool resultShown)
{
    for (const char *name :
         {"StampaElenco_Action", "UtilitaDistanzePF_Action", "VisualizzaSchedaPF_Action",
          "FileEsporta_Action", "UtilitaMatriceDistanze_Action", "UtilitaTriangolo_Action"})
        action(QLatin1String(name))->setEnabled(resultShown);
    const bool chosen = comuneChosen();
    for (const char *name : {"SelListaFogli_Action", "SelIntFogli_Action", "SelListaPF_Action",
                             "SelPFFoglio_Action", "SelAttendib_Action", "SelComune_Action"})
        action(QLatin1String(name))->setEnabled(chosen);
}

// ---- the states a selection moves the window through --------------------------------------

ChoiceLists TCRMainForm::choiceLists() const
{
    // Reports both lists with their current texts; a group marker, when shown, is the current
    // text.
    return {PickListItems(m_ui->Provincia_CB), m_ui->Provincia_CB->currentText(),
            PickListItems(m_ui->Comune_CB), m_ui->Comune_CB->currentText()};
}

bool TCRMainForm::bothListsSelected() const
{
    // Unlike comuneChosen, this ignores whether the lists are enabled, so a shown group marker
    // counts as selected.
    return m_ui->Comune_CB->currentIndex() >= 0 && m_ui->Provincia_CB->currentIndex() >= 0;
}

void TCRMainForm::setSearching(bool searching)
{
    m_ui->Istruzioni_Label->setVisible(!searching);
}

void TCRMainForm::showResult(const QString &name)
{
    m_ui->SelezioneLabel->setText(name);
    m_grid->show();
    // Lowered beneath the grid, which now covers the panel.
    m_ui->Istruzioni_Label->lower();
    UpdateStatusLabels();
    UpdateActionStates(true);
}

void TCRMainForm::restoreEmpty()
{
    // A click runs the same handler as the user's own click on the restore button.
    m_ui->Ripristina_SB->click();
}

void TCRMainForm::MarkGroupResult(bool severalComuni, bool severalProvinces)
{
    // The marker is added as the last entry and selected, and the list is disabled, so it cannot
    // be changed until RestoreDefaultComune removes it.
    auto mark = [](QComboBox *box, const QString &marker) {
        box->addItem(marker);
        box->setCurrentIndex(box->count() - 1);
        box->setEnabled(false);
    };
    if (severalComuni)
        mark(m_ui->Comune_CB, kGruppoComuni);
    if (severalProvinces)
        mark(m_ui->Provincia_CB, kGruppoProvince);
}

void TCRMainForm::Ripristina_SBClick()
{
    m_result.close();
    m_grid->hide();
    RestoreDefaultComune();
    // The program moves the focus here, not the user: the province list losing it this way
    // must not reload its comuni and drop the default comune just selected.
    m_ui->Provincia_CB->removeEventFilter(this);
    m_ui->Comune_CB->setFocus();
    m_ui->Provincia_CB->installEventFilter(this);
}

void TCRMainForm::UpdateStatusLabels()
{
    // With no result shown, both labels are cleared; with an inactive table, they keep their text.
    if (m_grid->isHidden()) {
        m_ui->NComuneLabel->clear();
        m_ui->TotPFLabel->clear();
        return;
    }
    const ResultTable &table = m_result.table();
    if (!table.isActive())
        return;
    // An enabled comune list means a single comune, whose name the list already shows. For a
    // group, the comune code of the current row (row 0 when there is none) is looked up on the
    // server.
    if (m_ui->Comune_CB->isEnabled()) {
        m_ui->NComuneLabel->setText(m_ui->Comune_CB->currentText());
    } else {
        try {
            const int row = std::max(0, m_grid->currentRow());
            if (m_access.CheckServerAccess() && row < table.rowCount()) {
                const QString code = table.textAt(row, table.fieldByName(u"Comune"_qs));
                m_ui->NComuneLabel->setText(m_data.QueryComuneName(code));
            }
        } catch (const Error &) {
            // the label keeps what it showed
        }
    }
    m_ui->TotPFLabel->setText(QString::number(table.recordCount()));
}

} // namespace tavix
