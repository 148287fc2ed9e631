/*
 * Dialog for picking one PF on one sheet of a comune that is shown as a label. The sheet and PF
 * fields can be typed or filled from TListaPFoFogli_Form pickers. The sheet picker needs only the
 * comune, while the PF picker also needs a sheet, so its button is enabled only while the sheet
 * field holds text. The accessors read the label and the fields directly.
 */
#include "ui/mainwin/CRSelPFFoglio.h"
#include "ui_CRSelPFFoglio.h"

#include "core/settings/ListFont.h"
#include "ui/mainwin/CRListaPFFogli.h"

namespace tavix {

TSelPFFoglioForm::TSelPFFoglioForm(TDM_Data &dataModule, ServerAccess &access, QWidget *parent)
    : TSelectionDialog(dataModule, access, parent), m_ui(std::make_unique<Ui::TSelPFFoglioForm>())
{
    m_ui->setupUi(this);
    setupFrame(m_ui->StatusBar, m_ui->OkBT, m_ui->AnnullaBt, m_ui->AiutoBt);
    setHelpTopic(8);
    m_ui->Foglio_Edit->setSequenza(TFoglio::Sequenza::oFoglioPF);
    m_ui->Foglio_Edit->setFont(ReferenceListFont());
    m_ui->PF_Edit->setSequenza(TFoglio::Sequenza::oPFFoglio);
    // Starts disabled because the sheet field is empty at construction; Foglio_EditChange keeps it
    // in step from then on.
    m_ui->ListaPF_BT->setEnabled(false);
    StyleComuneLabel(m_ui->ComuneLabel);
    FitToChars(m_ui->Foglio_Edit, 6);
    FitToChars(m_ui->PF_Edit, 6);
    // A sheet set by the sheet picker goes through setText, which also emits textChanged, so it
    // enables the PF button like typing does.
    connect(m_ui->Foglio_Edit, &QLineEdit::textChanged, this, &TSelPFFoglioForm::Foglio_EditChange);
    connect(m_ui->Foglio_Edit, &TFoglio::exited, this, &TSelPFFoglioForm::Foglio_EditChange);
    connect(m_ui->ListaFogli_BT, &QToolButton::clicked, this,
            &TSelPFFoglioForm::ListaFogli_BTClick);
    connect(m_ui->ListaPF_BT, &QToolButton::clicked, this, &TSelPFFoglioForm::ListaPF_BTClick);
}

TSelPFFoglioForm::~TSelPFFoglioForm() = default;

void TSelPFFoglioForm::setComune(const QString &name)
{
    m_ui->ComuneLabel->setText(name);
}

QString TSelPFFoglioForm::comune() const
{
    return m_ui->ComuneLabel->text();
}

QString TSelPFFoglioForm::foglio() const
{
    return m_ui->Foglio_Edit->text();
}

QString TSelPFFoglioForm::pf() const
{
    return m_ui->PF_Edit->text();
}

void TSelPFFoglioForm::Foglio_EditChange()
{
    m_ui->ListaPF_BT->setEnabled(!m_ui->Foglio_Edit->text().isEmpty());
}

void TSelPFFoglioForm::ListaFogli_BTClick()
{
    TListaPFoFogli_Form pick(m_data, m_access, this);
    pick.SheetMode = true;
    pick.ComuneName = comune();
    if (pick.exec() == QDialog::Accepted)
        m_ui->Foglio_Edit->setText(pick.ChosenValue);
}

void TSelPFFoglioForm::ListaPF_BTClick()
{
    TListaPFoFogli_Form pick(m_data, m_access, this);
    // The PF list is asked for the sheet currently typed, in the label's comune; a cancelled pick
    // leaves the PF field unchanged.
    pick.SheetMode = false;
    pick.PFSheet = foglio();
    pick.ComuneName = comune();
    if (pick.exec() == QDialog::Accepted)
        m_ui->PF_Edit->setText(pick.ChosenValue);
}

} // namespace tavix
