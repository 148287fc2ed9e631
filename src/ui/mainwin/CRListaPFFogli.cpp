/*
 * A selection dialog that lists the sheets of a comune or, with SheetMode off, the PF of one
 * sheet, fetched from the server as comma-separated text. The caller sets SheetMode, ComuneName
 * and PFSheet before showing. FormShow fills the list, and OkBTClick stores the picked entry in
 * ChosenValue, returning false to keep the dialog open when nothing is picked.
 */
#include "ui/mainwin/CRListaPFFogli.h"
#include "ui_CRListaPFFogli.h"

#include "core/account/ServerAccess.h"
#include "core/service/CommaText.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/settings/ListFont.h"

#include <QMessageBox>

namespace tavix {

TListaPFoFogli_Form::TListaPFoFogli_Form(TDM_Data &dataModule, ServerAccess &access,
                                         QWidget *parent)
    : TSelectionDialog(dataModule, access, parent),
      m_ui(std::make_unique<Ui::TListaPFoFogli_Form>())
{
    m_ui->setupUi(this);
    setupFrame(m_ui->StatusBar, m_ui->OkBT, m_ui->AnnullaBt, m_ui->AiutoBt);
    StyleEntryList(m_ui->Lista_ListBox);
    // A double click picks the entry, as selecting it and pressing OK would.
    connect(m_ui->Lista_ListBox, &QListWidget::itemDoubleClicked, m_ui->OkBT, &QPushButton::click);
}

TListaPFoFogli_Form::~TListaPFoFogli_Form() = default;

QListWidget *TListaPFoFogli_Form::list() const
{
    return m_ui->Lista_ListBox;
}

bool TListaPFoFogli_Form::FormShow()
{
    // Without server access the show is refused and the list stays empty.
    if (!m_access.CheckServerAccess())
        return false;
    ChosenValue.clear();
    BusyCursor busy;
    QString values;
    if (SheetMode) {
        setHelpTopic(5);
        m_ui->Label1->setText(m_ui->Label1->text() + tr(" Fogli esistenti"));
        values = m_data.QueryFogliOfComune(ComuneName);
    } else {
        setHelpTopic(6);
        m_ui->Label1->setText(m_ui->Label1->text() + tr(" PF esistenti"));
        values = m_data.QueryPFOfComuneFoglio(ComuneName, PFSheet);
    }
    m_ui->Lista_ListBox->addItems(SplitCommaText(values));
    m_ui->OkBT->setFocus();
    return true;
}

bool TListaPFoFogli_Form::OkBTClick()
{
    QListWidgetItem *item = m_ui->Lista_ListBox->currentItem();
    // A current item that is not selected counts as no choice.
    if (!item || !item->isSelected()) {
        QMessageBox::critical(this, tr("Errore"), tr("Selezionare un dato dalla lista "));
        return false;
    }
    ChosenValue = item->text();
    return true;
}

} // namespace tavix
