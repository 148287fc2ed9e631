/*
 * Lets the user review and change the general settings. Each time the dialog becomes visible it
 * loads the saved province, comune, print-coordinates flag and technician fields from the
 * SettingsStore. It writes them back only through OK. The province and comune boxes are filled
 * from the caller's lists, and leaving the province box reloads its comuni. Event filters restrict
 * typing in the registration number and open the combo lists as the user types, and status tips go
 * to the label at the top.
 */
#include "ui/settings/CRImpostazioniGenerali.h"
#include "ui_CRImpostazioniGenerali.h"

#include "core/service/Error.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/ListFont.h"
#include "core/settings/ReferenceLists.h"
#include "core/settings/SettingsFormRules.h"
#include "ui/controls/PickList.h"
#include "ui/shell/CRInfoAvvio.h"
#include "ui/shell/Help.h"
#include "ui/shell/TavixApplication.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStatusTipEvent>

namespace tavix {

namespace {

constexpr int kHelpTopic = 3;

// An edit as wide as `chars` characters of its font.
void fitToChars(QLineEdit *edit, int chars)
{
    // W serves as the widest character. With W at 10 px and a 1-pixel frame, two characters give
    // 10*2 + 2 + 8 = 30 px.
    const int charWidth = edit->fontMetrics().horizontalAdvance(QLatin1Char('W'));
    edit->setFixedWidth(charWidth * chars +
                        2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8);
}

} // namespace

TImpostazioniGeneraliForm::TImpostazioniGeneraliForm(SettingsStore &settings,
                                                     QStringList mainWindowProvinces,
                                                     QStringList mainWindowComuni, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TImpostazioniGeneraliForm>()),
      m_settings(settings), m_mainWindowProvinces(std::move(mainWindowProvinces)),
      m_mainWindowComuni(std::move(mainWindowComuni))
{
    m_ui->setupUi(this);
    // Removes the title-bar "?" button; help comes from F1 and the Aiuto button instead.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setupControls();
    SetHelpTopic(this, kHelpTopic);

    // activated fires only on a user's choice, so the setCurrentIndex in selectSaved does not
    // clear the comune.
    connect(m_ui->ProvCombo, &QComboBox::activated, this,
            &TImpostazioniGeneraliForm::ProvComboChange);
    connect(m_ui->ResetProvinciaBT, &QPushButton::clicked, this,
            &TImpostazioniGeneraliForm::ResetProvinciaBTClick);
    connect(m_ui->OkBT, &QPushButton::clicked, this, &TImpostazioniGeneraliForm::OkBTClick);
    connect(m_ui->AnnullaBt, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->AiutoBt, &QPushButton::clicked, this, [this] { ShowHelp(this, kHelpTopic); });

    // The fixed size is at least the size hint, so the character-based widths and minimum content
    // lengths are never clipped.
    setFixedSize(sizeHint().expandedTo(size()));
}

TImpostazioniGeneraliForm::~TImpostazioniGeneraliForm() = default;

void TImpostazioniGeneraliForm::setupControls()
{
    const QFont listFont = ReferenceListFont();
    const QList<QWidget *> fixedPitch{m_ui->ProvCombo,      m_ui->ComCombo,
                                      m_ui->Tecnico_Edit,   m_ui->NIscrizione_Edit,
                                      m_ui->Qualifica_Edit, m_ui->ProvTecnico_Edit};
    for (QWidget *w : fixedPitch)
        w->setFont(listFont);

    // One validator owned by the dialog serves all three edits.
    auto *upper = new UpperCaseValidator(this);
    m_ui->Tecnico_Edit->setValidator(upper);
    m_ui->Qualifica_Edit->setValidator(upper);
    m_ui->ProvTecnico_Edit->setValidator(upper);
    // Typing is filtered key by key below; the validator keeps pasted and dropped text to digits.
    m_ui->NIscrizione_Edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), m_ui->NIscrizione_Edit));
    fitToChars(m_ui->Tecnico_Edit, 40);
    fitToChars(m_ui->NIscrizione_Edit, 10);
    fitToChars(m_ui->Qualifica_Edit, 20);
    fitToChars(m_ui->ProvTecnico_Edit, 2);

    m_ui->ResetProvinciaBT->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    m_ui->ProvCombo->setMinimumContentsLength(20);
    m_ui->ComCombo->setMinimumContentsLength(32);

    // These filters carry the key restrictions and the province box's focus-out reload.
    m_ui->ProvCombo->installEventFilter(this);
    m_ui->ComCombo->installEventFilter(this);
    m_ui->NIscrizione_Edit->installEventFilter(this);
}

void TImpostazioniGeneraliForm::setVisible(bool visible)
{
    // FormShow runs before the base call and only on the hidden-to-visible change, so the fields
    // are filled before the first paint whether the caller uses show or exec. A repeated
    // setVisible(true) does not reload the fields.
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TImpostazioniGeneraliForm::FormShow()
{
    // The first-start note is shown modally before the settings are read.
    if (m_settings.ReadFirstStart()) {
        TInfoAvvioForm info(parentWidget());
        info.exec();
    }
    m_savedProvince = m_settings.ReadSetting(setting::kProvinciaDefault);
    m_savedComune = m_settings.ReadSetting(setting::kComuneDefault);
    m_ui->StampaCoordCB->setChecked(m_settings.ReadSettingFlag(setting::kStampaCoord));
    m_ui->Tecnico_Edit->setText(m_settings.ReadSetting(setting::kNomeTecnico));
    m_ui->NIscrizione_Edit->setText(m_settings.ReadSetting(setting::kNumIscrizTecnico));
    m_ui->Qualifica_Edit->setText(m_settings.ReadSetting(setting::kQualificaTecnico));
    m_ui->ProvTecnico_Edit->setText(m_settings.ReadSetting(setting::kProvTecnico));

    QStringList provinces;
    // The full list is built first, but it is kept only when the caller passed no provinces.
    FillProvinceList(provinces);
    // The main window's list, group marker included, is the one shown; the full list only
    // stands in when the caller has none.
    if (!m_mainWindowProvinces.isEmpty())
        provinces = m_mainWindowProvinces;
    FillPickList(m_ui->ProvCombo, provinces);
    // The comuni are the main window's items as given; they are not loaded here for the saved
    // province.
    FillPickList(m_ui->ComCombo, m_mainWindowComuni);
    // Selection must follow the filling, because it searches the items now in each box.
    selectSaved();

    m_ui->PageControl1->setCurrentWidget(m_ui->ImpStampa_TabSheet);
    m_ui->Tecnico_Edit->setFocus();
}

void TImpostazioniGeneraliForm::selectSaved()
{
    const auto select = [](QComboBox *combo, const QString &saved) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // The match ignores case, so a value saved in different case still selects its item.
        combo->setCurrentIndex(IndexOfIgnoringCase(items, saved));
    };
    select(m_ui->ProvCombo, m_savedProvince);
    select(m_ui->ComCombo, m_savedComune);
}

bool TImpostazioniGeneraliForm::event(QEvent *event)
{
    // The long hint of the control under the mouse goes to the panel at the top.
    if (event->type() == QEvent::StatusTip) {
        m_ui->StatusBar->setText(static_cast<QStatusTipEvent *>(event)->tip());
        // The tip is consumed so it does not travel on to the parent window.
        return true;
    }
    return QDialog::event(event);
}

bool TImpostazioniGeneraliForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_ui->NIscrizione_Edit)
            return DiscardedFromRegistrationNumber(key->key(), key->text());
        if (watched == m_ui->ProvCombo || watched == m_ui->ComCombo)
            return DropDownOnTyping(static_cast<QComboBox *>(watched), key);
    }
    if (watched == m_ui->ProvCombo && event->type() == QEvent::FocusOut) {
        // Opening its own drop-down or leaving the window is not leaving the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Tab, a click on another control, or any reason other than these two counts as leaving
        // the box and reloads the comuni.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            ProvComboExit();
    }
    // The FocusOut still goes through, so the combo keeps its normal focus handling.
    return QDialog::eventFilter(watched, event);
}

void TImpostazioniGeneraliForm::ProvComboChange()
{
    // Choosing a province clears the comune at once; the comuni list itself is reloaded only when
    // focus leaves the box.
    m_ui->ComCombo->setCurrentIndex(-1);
}

void TImpostazioniGeneraliForm::ProvComboExit()
{
    // With no province selected, the comune list is left as it is.
    if (m_ui->ProvCombo->currentIndex() < 0)
        return;
    QStringList comuni;
    try {
        LoadComuni(m_ui->ProvCombo->currentText(), comuni);
    } catch (const Error &e) {
        // On a load error the comune list is emptied, so it cannot show the previous province's
        // comuni, and the error is then reported.
        FillPickList(m_ui->ComCombo, {});
        TavixApplication::reportError(e.text());
        return;
    }
    // Passing through the box without changing the province keeps the comune chosen; a change
    // has already cleared it.
    FillPickList(m_ui->ComCombo, comuni, m_ui->ComCombo->currentText());
}

void TImpostazioniGeneraliForm::ResetProvinciaBTClick()
{
    // Only the selections are cleared; the items stay in both lists.
    m_ui->ProvCombo->setCurrentIndex(-1);
    m_ui->ComCombo->setCurrentIndex(-1);
}

void TImpostazioniGeneraliForm::OkBTClick()
{
    QString failure;
    try {
        // The keys are written one by one, so any written before a failure stay written.
        writeSettings();
    } catch (const Error &e) {
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // The dialog closes even when writing failed, and the error is reported after it has closed.
    accept();
    if (!failure.isEmpty())
        TavixApplication::reportError(failure);
}

void TImpostazioniGeneraliForm::writeSettings()
{
    m_settings.WriteSetting(setting::kProvinciaDefault, m_ui->ProvCombo->currentText());
    m_settings.WriteSetting(setting::kComuneDefault, m_ui->ComCombo->currentText());
    m_settings.WriteSettingFlag(setting::kStampaCoord, m_ui->StampaCoordCB->isChecked());
    m_settings.WriteSetting(setting::kNomeTecnico, m_ui->Tecnico_Edit->text());
    m_settings.WriteSetting(setting::kNumIscrizTecnico, m_ui->NIscrizione_Edit->text());
    m_settings.WriteSetting(setting::kQualificaTecnico, m_ui->Qualifica_Edit->text());
    m_settings.WriteSetting(setting::kProvTecnico, m_ui->ProvTecnico_Edit->text());
}

} // namespace tavix
