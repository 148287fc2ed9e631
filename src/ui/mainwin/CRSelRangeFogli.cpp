/*
 * Dialog choosing a province, a comune of it and a range of sheets from one to another. FormShow
 * fills both combo boxes from the ChoiceLists given to the constructor, and m_province records
 * which province the comune list holds. When the province box is activated or loses focus with a
 * different text, the comune and both sheet fields are cleared; the comune list is reloaded
 * whenever a province is chosen. OkBTClick accepts only when province, comune and both sheets are
 * filled, and otherwise reports the first missing one and focuses it.
 */
#include "ui/mainwin/CRSelRangeFogli.h"
#include "ui_CRSelRangeFogli.h"

#include "core/settings/ListFont.h"
#include "core/settings/ReferenceLists.h"
#include "ui/controls/PickList.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/mainwin/CRListaPFFogli.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace tavix {

TSelRangeFogliForm::TSelRangeFogliForm(TDM_Data &dataModule, ServerAccess &access,
                                       ChoiceLists lists, QWidget *parent)
    : TSelectionDialog(dataModule, access, parent),
      m_ui(std::make_unique<Ui::TSelRangeFogliForm>()), m_lists(std::move(lists))
{
    m_ui->setupUi(this);
    setupFrame(m_ui->StatusBar, m_ui->OkBT, m_ui->AnnullaBt, m_ui->AiutoBt);
    setHelpTopic(7);
    // Both ends of the range get the same sheet ordering, font and width.
    for (TFoglio *field : {m_ui->FoglioDa_Edit, m_ui->FoglioA_Edit}) {
        field->setSequenza(TFoglio::Sequenza::oFoglioPF);
        field->setFont(ReferenceListFont());
        FitToChars(field, 6);
    }
    for (QComboBox *box : {m_ui->Provincia_ComboBox, m_ui->Comuni_ComboBox}) {
        box->setFont(ReferenceListFont());
        box->setMinimumContentsLength(28);
        // The filter handles key presses on both boxes and focus loss on the province box; see
        // eventFilter.
        box->installEventFilter(this);
    }
    // activated is emitted even when the same item is chosen again, so the comparison with
    // m_province decides whether the dependent fields must be cleared, while the comune list is
    // reloaded either way.
    connect(m_ui->Provincia_ComboBox, &QComboBox::activated, this, [this] {
        if (m_ui->Provincia_ComboBox->currentText() != m_province)
            Provincia_ComboBoxChange();
        Provincia_ComboBoxExit();
    });
    connect(m_ui->ListaFogli_BT, &QToolButton::clicked, this,
            [this] { pickSheetInto(m_ui->FoglioDa_Edit); });
    // This button lists sheets too, not PFs: it fills the upper end of the range.
    connect(m_ui->ListaPF_BT, &QToolButton::clicked, this,
            [this] { pickSheetInto(m_ui->FoglioA_Edit); });
}

TSelRangeFogliForm::~TSelRangeFogliForm() = default;

QString TSelRangeFogliForm::comune() const
{
    // An index of -1, as set by Provincia_ComboBoxChange, means no comune is chosen, and whatever
    // text the box holds is ignored, so callers get an empty string.
    return m_ui->Comuni_ComboBox->currentIndex() >= 0 ? m_ui->Comuni_ComboBox->currentText()
                                                      : QString();
}

QString TSelRangeFogliForm::foglioDa() const
{
    return m_ui->FoglioDa_Edit->text();
}

QString TSelRangeFogliForm::foglioA() const
{
    return m_ui->FoglioA_Edit->text();
}

bool TSelRangeFogliForm::FormShow()
{
    FillPickList(m_ui->Provincia_ComboBox, m_lists.provinces, m_lists.province);
    FillPickList(m_ui->Comuni_ComboBox, m_lists.comuni, m_lists.comune);
    // m_province starts as the preselected province, so leaving the province box unchanged does
    // not clear the preselected comune.
    m_province = m_lists.province;
    m_ui->OkBT->setFocus();
    return true;
}

bool TSelRangeFogliForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QComboBox *>(watched);
    if (box && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter in the comune list does nothing here: it must not close the dialog either.
        if (box == m_ui->Comuni_ComboBox &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            return true;
        if (DropDownOnTyping(box, key))
            return true;
    }
    // Leaving the province box acts like choosing from it, but only when LeavesControl accepts the
    // focus event.
    if (box == m_ui->Provincia_ComboBox && event->type() == QEvent::FocusOut &&
        LeavesControl(static_cast<QFocusEvent *>(event))) {
        if (box->currentText() != m_province)
            Provincia_ComboBoxChange();
        Provincia_ComboBoxExit();
    }
    // Every event not consumed above goes on to TSelectionDialog's filter, including the focus-out
    // just handled.
    return TSelectionDialog::eventFilter(watched, event);
}

void TSelRangeFogliForm::Provincia_ComboBoxChange()
{
    // Index -1 empties the comune choice, so comune() returns empty until a comune of the new
    // province is chosen; the sheets belonged to the old comune, so they go too.
    m_ui->Comuni_ComboBox->setCurrentIndex(-1);
    m_ui->FoglioDa_Edit->clear();
    m_ui->FoglioA_Edit->clear();
}

void TSelRangeFogliForm::Provincia_ComboBoxExit()
{
    // With no province chosen there is no list to load, and m_province keeps its old value.
    if (m_ui->Provincia_ComboBox->currentIndex() < 0)
        return;
    m_province = m_ui->Provincia_ComboBox->currentText();
    // Leaving the list without changing the province keeps the comune chosen.
    LoadComuniPickList(m_ui->Comuni_ComboBox, m_province, comune());
}

// Both "..." buttons list the comune's sheets; without a comune there is nothing to list.
void TSelRangeFogliForm::pickSheetInto(TFoglio *field)
{
    if (comune().isEmpty()) {
        ZRMessageBox(this, tr("Scegliere un comune"), tr("Errore"), MB_ICONERROR);
        m_ui->Comuni_ComboBox->setFocus();
        return;
    }
    TListaPFoFogli_Form pick(m_data, m_access, this);
    pick.SheetMode = true;
    pick.ComuneName = comune();
    if (pick.exec() == QDialog::Accepted)
        field->setText(pick.ChosenValue);
}

bool TSelRangeFogliForm::OkBTClick()
{
    // Each check pairs a condition with its message and the control to focus. They run in order
    // and the first failure ends the loop, so with neither province nor sheets only "Scegliere una
    // provincia" is shown.
    struct Check
    {
        bool failed;
        // QT_TR_NOOP only marks the text for translation; tr translates it when the message is
        // shown.
        const char *text;
        QWidget *focus;
    };
    const Check checks[] = {
        {m_ui->Provincia_ComboBox->currentIndex() < 0, QT_TR_NOOP("Scegliere una provincia"),
         m_ui->Provincia_ComboBox},
        {comune().isEmpty(), QT_TR_NOOP("Scegliere un comune"), m_ui->Comuni_ComboBox},
        {foglioDa().isEmpty(), QT_TR_NOOP("Scegliere un foglio"), m_ui->FoglioDa_Edit},
        {foglioA().isEmpty(), QT_TR_NOOP("Scegliere un foglio"), m_ui->FoglioA_Edit},
    };
    for (const Check &check : checks) {
        if (check.failed) {
            ZRMessageBox(this, tr(check.text), tr("Errore"), MB_ICONERROR);
            check.focus->setFocus();
            // The false result tells TSelectionDialog that the checks failed.
            return false;
        }
    }
    return true;
}

} // namespace tavix
