/*
 * Dialog that builds a list of sheets or of PF for one search, with SheetMode set before it is
 * shown. Picking a province reloads the comuni; confirming a comune fetches its ComuneCode and
 * fills either the possible list with sheet entries or, in PF mode, the sheet list, whose pick
 * then fills the possible list with that sheet's PF. Entries move between the possible and chosen
 * lists through ListPair and the Move helpers, and the chosen list survives changes of province or
 * comune. OK requires chosen entries and sets SeveralComuni and SeveralProvinces for the caller.
 */
#include "ui/mainwin/CRSelListaPFFogli.h"
#include "ui_CRSelListaPFFogli.h"

#include "core/account/ServerAccess.h"
#include "core/selection/SelectionRules.h"
#include "core/service/CommaText.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/settings/ListFont.h"
#include "core/settings/ReferenceLists.h"
#include "ui/controls/CRAttendere.h"
#include "ui/controls/PickList.h"
#include "ui/controls/ZRMessageBox.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace tavix {

namespace {

// Copies the texts in list order; the Move helpers work on these copies, not on the widgets.
QStringList itemsOf(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

void setItems(QListWidget *list, const QStringList &items)
{
    // Replacing the items drops the list's selection and current row, which is why applyMoves sets
    // a row afterwards.
    list->clear();
    list->addItems(items);
}

} // namespace

TSelListaPFFogliForm::TSelListaPFFogliForm(TDM_Data &dataModule, ServerAccess &access,
                                           ChoiceLists lists, QWidget *parent)
    : TSelectionDialog(dataModule, access, parent),
      m_ui(std::make_unique<Ui::TSelListaPFFogliForm>()), m_lists(std::move(lists))
{
    m_ui->setupUi(this);
    setupFrame(m_ui->StatusBar, m_ui->OkBT, m_ui->AnnullaBt, m_ui->AiutoBt);
    for (QComboBox *box : {m_ui->Provincia_ComboBox, m_ui->Comuni_ComboBox}) {
        box->setFont(ReferenceListFont());
        box->setMinimumContentsLength(28);
        // These combos, and Fogli_CB below, go through eventFilter, which handles Enter, typing
        // and leaving the control.
        box->installEventFilter(this);
    }
    m_ui->Fogli_CB->installEventFilter(this);
    StyleEntryList(m_ui->DatiPossibili_ListBox);
    StyleEntryList(m_ui->DatiScelti_ListBox);

    // Activating a province clears the comune and lists only when its text differs from
    // m_province, the last province accepted; the comuni are reloaded either way.
    connect(m_ui->Provincia_ComboBox, &QComboBox::activated, this, [this] {
        if (m_ui->Provincia_ComboBox->currentText() != m_province)
            Provincia_ComboBoxChange();
        Provincia_ComboBoxExit();
    });
    connect(m_ui->Comuni_ComboBox, &QComboBox::activated, this,
            &TSelListaPFFogliForm::Comuni_ComboBoxExit);
    connect(m_ui->Fogli_CB, &QComboBox::activated, this, &TSelListaPFFogliForm::Fogli_CBExit);
    connect(m_ui->SB_Aggiungi, &QToolButton::clicked, this,
            &TSelListaPFFogliForm::SB_AggiungiClick);
    connect(m_ui->SB_Elimina, &QToolButton::clicked, this, &TSelListaPFFogliForm::SB_EliminaClick);
    connect(m_ui->SB_Ripristina, &QToolButton::clicked, this,
            &TSelListaPFFogliForm::SB_RipristinaClick);
    // Double-clicks click the move buttons, so both paths run the same code.
    connect(m_ui->DatiPossibili_ListBox, &QListWidget::itemDoubleClicked, m_ui->SB_Aggiungi,
            &QToolButton::click);
    connect(m_ui->DatiScelti_ListBox, &QListWidget::itemDoubleClicked, m_ui->SB_Elimina,
            &QToolButton::click);
}

TSelListaPFFogliForm::~TSelListaPFFogliForm() = default;

QStringList TSelListaPFFogliForm::chosenEntries() const
{
    return itemsOf(m_ui->DatiScelti_ListBox);
}

QString TSelListaPFFogliForm::selectedComune() const
{
    // Text typed into the combo without picking an item gives an empty string, which callers treat
    // as no comune.
    return m_ui->Comuni_ComboBox->currentIndex() >= 0 ? m_ui->Comuni_ComboBox->currentText()
                                                      : QString();
}

bool TSelListaPFFogliForm::FormShow()
{
    if (!m_access.CheckServerAccess())
        return false;
    FillPickList(m_ui->Provincia_ComboBox, m_lists.provinces, m_lists.province);
    FillPickList(m_ui->Comuni_ComboBox, m_lists.comuni, m_lists.comune);
    m_province = m_lists.province;
    // ComuneCode must be known before FillForComune runs, because each sheet or PF entry is built
    // with it.
    ComuneCode = withWaitWindow(this, QString(), [&] {
        return m_data.QueryComuneCode(m_ui->Comuni_ComboBox->currentText());
    });
    const QString kind = SheetMode ? tr("Fogli") : tr("PF");
    setWindowTitle(windowTitle() + kind);
    m_ui->Label2->setText(kind + m_ui->Label2->text());
    // In sheet mode the possible list covers the sheet list and its label.
    m_ui->Fogli_CB->setVisible(!SheetMode);
    m_ui->Label5->setVisible(!SheetMode);
    setHelpTopic(SheetMode ? 5 : 6);
    FillForComune();
    // The flags stay false unless OkBTClick sets them.
    SeveralComuni = false;
    SeveralProvinces = false;
    return true;
}

// Appends without clearing, so callers clear the lists first and FormShow relies on their starting
// empty. In sheet mode each sheet becomes an entry at once; in PF mode the sheets go into Fogli_CB
// with no current item, so nothing loads until the user picks a sheet.
void TSelListaPFFogliForm::FillForComune()
{
    if (!m_access.CheckServerAccess())
        return;
    BusyCursor busy;
    const QStringList sheets = SplitCommaText(m_data.QueryFogliOfComune(selectedComune()));
    if (SheetMode) {
        for (const QString &sheet : sheets)
            m_ui->DatiPossibili_ListBox->addItem(SheetEntry(sheet, ComuneCode));
        m_ui->DatiPossibili_ListBox->setFocus();
    } else {
        m_ui->Fogli_CB->addItems(sheets);
        m_ui->Fogli_CB->setCurrentIndex(-1);
        m_ui->Fogli_CB->setFocus();
    }
}

void TSelListaPFFogliForm::FillPFForSheet()
{
    if (!m_access.CheckServerAccess())
        return;
    // Only the possible list is replaced; entries already chosen from other sheets stay.
    m_ui->DatiPossibili_ListBox->clear();
    BusyCursor busy;
    const QString sheet = m_ui->Fogli_CB->currentText();
    for (const QString &pf : SplitCommaText(m_data.QueryPFOfComuneFoglio(selectedComune(), sheet)))
        m_ui->DatiPossibili_ListBox->addItem(PFEntry(pf, sheet, ComuneCode));
}

// Enter in the comuni combo confirms the comune at once and is consumed, so it travels no further.
// Typing in the province and comuni combos may open their drop-down; Fogli_CB is left out of that.
// Leaving a combo runs the same handlers as activating it. Every event not consumed above still
// reaches the base class filter.
bool TSelListaPFFogliForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QComboBox *>(watched);
    if (box && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (box == m_ui->Comuni_ComboBox &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            Comuni_ComboBoxExit();
            return true;
        }
        if (box != m_ui->Fogli_CB && DropDownOnTyping(box, key))
            return true;
    }
    if (box && event->type() == QEvent::FocusOut &&
        LeavesControl(static_cast<QFocusEvent *>(event))) {
        if (box == m_ui->Provincia_ComboBox) {
            if (box->currentText() != m_province)
                Provincia_ComboBoxChange();
            Provincia_ComboBoxExit();
        } else if (box == m_ui->Comuni_ComboBox)
            Comuni_ComboBoxExit();
        else if (box == m_ui->Fogli_CB)
            Fogli_CBExit();
    }
    return TSelectionDialog::eventFilter(watched, event);
}

// A new province: no comune yet and nothing to pick from; the chosen entries stay.
void TSelListaPFFogliForm::Provincia_ComboBoxChange()
{
    // Index -1 makes selectedComune empty until a comune of the new province is picked.
    m_ui->Comuni_ComboBox->setCurrentIndex(-1);
    m_ui->DatiPossibili_ListBox->clear();
    if (!SheetMode)
        m_ui->Fogli_CB->clear();
}

void TSelListaPFFogliForm::Provincia_ComboBoxExit()
{
    // A province typed but not picked from the list is ignored.
    if (m_ui->Provincia_ComboBox->currentIndex() < 0)
        return;
    m_province = m_ui->Provincia_ComboBox->currentText();
    // Leaving the list without changing the province keeps the comune chosen.
    LoadComuniPickList(m_ui->Comuni_ComboBox, m_province, selectedComune());
}

// Each confirmation fetches ComuneCode again and rebuilds the lists, even for the same comune; an
// empty pick changes nothing.
void TSelListaPFFogliForm::Comuni_ComboBoxExit()
{
    if (!m_access.CheckServerAccess())
        return;
    const QString comune = selectedComune();
    if (comune.isEmpty())
        return;
    {
        BusyCursor busy;
        ComuneCode = m_data.QueryComuneCode(comune);
    }
    m_ui->DatiPossibili_ListBox->clear();
    if (!SheetMode)
        m_ui->Fogli_CB->clear();
    FillForComune();
}

void TSelListaPFFogliForm::Fogli_CBExit()
{
    if (m_ui->Fogli_CB->currentIndex() < 0)
        return;
    // The service is queried only when PFListNeedsRefill finds that the possible list does not
    // already hold that sheet's PF.
    if (PFListNeedsRefill(itemsOf(m_ui->DatiPossibili_ListBox), m_ui->Fogli_CB->currentText()))
        FillPFForSheet();
}

void TSelListaPFFogliForm::applyMoves(const ListPair &lists, QListWidget *selectIn, int row)
{
    setItems(m_ui->DatiPossibili_ListBox, lists.possible);
    setItems(m_ui->DatiScelti_ListBox, lists.chosen);
    // A negative row, meaning the helper had nothing to select, leaves both lists without a
    // current row.
    if (row >= 0)
        selectIn->setCurrentRow(row);
}

void TSelListaPFFogliForm::SB_AggiungiClick()
{
    ListPair lists{itemsOf(m_ui->DatiPossibili_ListBox), itemsOf(m_ui->DatiScelti_ListBox)};
    const QList<QListWidgetItem *> selected = m_ui->DatiPossibili_ListBox->selectedItems();
    // Only the first selected item counts, and -1 when none is selected is passed on as well; the
    // row MoveToChosen returns is then selected in the chosen list.
    const int at = selected.isEmpty() ? -1 : m_ui->DatiPossibili_ListBox->row(selected.first());
    const int select = MoveToChosen(lists, at);
    applyMoves(lists, m_ui->DatiScelti_ListBox, select);
}

void TSelListaPFFogliForm::SB_EliminaClick()
{
    ListPair lists{itemsOf(m_ui->DatiPossibili_ListBox), itemsOf(m_ui->DatiScelti_ListBox)};
    const QList<QListWidgetItem *> selected = m_ui->DatiScelti_ListBox->selectedItems();
    const int at = selected.isEmpty() ? -1 : m_ui->DatiScelti_ListBox->row(selected.first());
    const int select = MoveToPossible(lists, at);
    applyMoves(lists, m_ui->DatiPossibili_ListBox, select);
}

void TSelListaPFFogliForm::SB_RipristinaClick()
{
    ListPair lists{itemsOf(m_ui->DatiPossibili_ListBox), itemsOf(m_ui->DatiScelti_ListBox)};
    const int select = MoveAllToPossible(lists);
    // When MoveAllToPossible returns a negative row, the widgets are not rewritten at all.
    if (select >= 0)
        applyMoves(lists, m_ui->DatiPossibili_ListBox, select);
}

bool TSelListaPFFogliForm::OkBTClick()
{
    if (!m_access.CheckServerAccess())
        return true;
    const QStringList entries = chosenEntries();
    // An empty chosen list is refused with a message naming the current mode's list.
    if (entries.isEmpty()) {
        const QString text =
            SheetMode ? tr("Non c'è alcun dato nella lista \"Fogli selezionati\": impossibile "
                           "avviare la ricerca ")
                      : tr("Non c'è alcun dato nella lista \"PF selezionati\": impossibile "
                           "avviare la ricerca ");
        ZRMessageBox(this, text, tr("Errore"), MB_ICONERROR);
        return false;
    }
    SeveralComuni = tavix::SeveralComuni(entries);
    BusyCursor busy;
    // SeveralProvinces may ask the service for the province of each comune code, hence the busy
    // cursor.
    SeveralProvinces = tavix::SeveralProvinces(
        entries, [this](const QString &code) { return m_data.QueryComuneProvince(code); });
    return true;
}

} // namespace tavix
