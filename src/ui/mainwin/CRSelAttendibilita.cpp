/*
 * Reliability interval dialog: the caller sets the comune, which is shown in ComuneLabel and read
 * back by comune(). FormShow asks the service for that comune's reliability values and fills both
 * lists with them. OK passes the two picks to ReliabilityIntervalFault and accepts only when it
 * returns no text.
 */
#include "ui/mainwin/CRSelAttendibilita.h"
#include "ui_CRSelAttendibilita.h"

#include "core/account/ServerAccess.h"
#include "core/selection/SelectionRules.h"
#include "core/service/CommaText.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/settings/ListFont.h"
#include "ui/controls/PickList.h"
#include "ui/controls/ZRMessageBox.h"

#include <optional>

namespace tavix {

namespace {

// currentIndex -1 means no pick and becomes nullopt; valueDa and valueA turn that into an empty
// string, while the fault check still sees the difference.
std::optional<QString> selectedValue(const QComboBox *box)
{
    return box->currentIndex() >= 0 ? std::optional<QString>(box->currentText()) : std::nullopt;
}

} // namespace

TSelAttendibilitaForm::TSelAttendibilitaForm(TDM_Data &dataModule, ServerAccess &access,
                                             QWidget *parent)
    : TSelectionDialog(dataModule, access, parent),
      m_ui(std::make_unique<Ui::TSelAttendibilitaForm>())
{
    m_ui->setupUi(this);
    setupFrame(m_ui->StatusBar, m_ui->OkBT, m_ui->AnnullaBt, m_ui->AiutoBt);
    setHelpTopic(9);
    StyleComuneLabel(m_ui->ComuneLabel);
    for (QComboBox *box : {m_ui->Da_CB, m_ui->A_CB}) {
        box->setFont(ReferenceListFont());
        box->setMinimumContentsLength(6);
    }
}

TSelAttendibilitaForm::~TSelAttendibilitaForm() = default;

void TSelAttendibilitaForm::setComune(const QString &name)
{
    m_ui->ComuneLabel->setText(name);
}

QString TSelAttendibilitaForm::comune() const
{
    return m_ui->ComuneLabel->text();
}

QString TSelAttendibilitaForm::valueDa() const
{
    return selectedValue(m_ui->Da_CB).value_or(QString());
}

QString TSelAttendibilitaForm::valueA() const
{
    return selectedValue(m_ui->A_CB).value_or(QString());
}

bool TSelAttendibilitaForm::FormShow()
{
    // Returns false without querying when server access fails; the busy cursor lasts until the
    // method returns.
    if (!m_access.CheckServerAccess())
        return false;
    BusyCursor busy;
    const QStringList values = SplitCommaText(m_data.QueryReliabilitiesOfComune(comune()));
    FillPickList(m_ui->Da_CB, values);
    FillPickList(m_ui->A_CB, values);
    m_ui->OkBT->setFocus();
    return true;
}

bool TSelAttendibilitaForm::OkBTClick()
{
    const QString fault =
        ReliabilityIntervalFault(selectedValue(m_ui->Da_CB), selectedValue(m_ui->A_CB));
    if (fault.isEmpty())
        return true;
    // The fault text is shown as it is, and false is returned to the base dialog.
    ZRMessageBox(this, fault, tr("Errore"), MB_ICONERROR);
    return false;
}

} // namespace tavix
