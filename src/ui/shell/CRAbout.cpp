/*
 * Shows the about box. Its version, user and system labels are filled once in the constructor from
 * the settings store's root values and the current system facts. It keeps the size of its form, is
 * centred on the screen on each show, and closes through OK or Esc.
 */
#include "ui/shell/CRAbout.h"
#include "ui_CRAbout.h"

#include "core/account/SystemFacts.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/controls/WindowPlacement.h"
#include "ui/shell/ProgramIcon.h"

namespace tavix {

TAboutBox::TAboutBox(const SettingsStore &settings, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TAboutBox>())
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The size is fixed to the form's design size as loaded by setupUi.
    setFixedSize(size());
    m_ui->ProgramIcon->setPixmap(ProgramIcon().pixmap(48, 48));
    // The version is appended to the label's design text rather than replacing it.
    m_ui->VersioneLabel->setText(m_ui->VersioneLabel->text() +
                                 settings.ReadRootValue(setting::kVersione));
    m_ui->UserLabel->setText(settings.ReadRootValue(setting::kUser));
    const SystemFacts facts = CurrentSystemFacts();
    m_ui->CpuLabel->setText(facts.processor);
    m_ui->SOpLabel->setText(facts.system);
    m_ui->WinCaption->setText(facts.versionCaption);
    m_ui->WinLabel->setText(facts.version);
    connect(m_ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    m_ui->OKButton->setFocus();
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::showEvent(QShowEvent *event)
{
    // The box is centred before the base handling, so it appears already in place.
    CentreOnScreen(this);
    QDialog::showEvent(event);
}

} // namespace tavix
