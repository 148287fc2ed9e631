/*
 * A dialog that shows a user's image deletion request page in an embedded web view, with a close
 * button and a help button. The page address is built from the user once, at construction. The
 * page is loaded the first time the dialog is shown, and each time it is shown it is centred on
 * its owner's window.
 */
#include "card/CRDelImgRequest.h"
#include "ui_CRDelImgRequest.h"

#include "account/Help.h"
#include "card/DeletionAddress.h"

#include <QWebEngineView>

namespace tavix {

namespace {
constexpr int kHelpTopic = 27;
} // namespace

TCRDelImgRequestForm::TCRDelImgRequestForm(const QString &user, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_ui(std::make_unique<Ui::TCRDelImgRequestForm>()), m_address(DeletionRequestAddress(user))
{
    m_ui->setupUi(this);
    setFixedSize(535, 566);
    SetHelpTopic(this, kHelpTopic);
    connect(m_ui->SpeedButton1, &QPushButton::clicked, this, &TCRDelImgRequestForm::SpeedButton1Click);
    connect(m_ui->SpeedButton2, &QPushButton::clicked, this, &TCRDelImgRequestForm::SpeedButton2Click);
}

TCRDelImgRequestForm::~TCRDelImgRequestForm() = default;

QWebEngineView *TCRDelImgRequestForm::browser() const
{
    return m_ui->WebBrowser;
}

void TCRDelImgRequestForm::SpeedButton1Click()
{
    close();
}

void TCRDelImgRequestForm::SpeedButton2Click()
{
    ShowHelp(this, kHelpTopic);
}

void TCRDelImgRequestForm::showEvent(QShowEvent *event)
{
    // The dialog is centred on the owner's top-level window rather than on the owner widget
    // itself; with no parent it keeps its default position.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        move(owner->frameGeometry().center() - rect().center());
    // The flag makes only the first show load the page, so hiding and showing the dialog again
    // keeps the page and any navigation made in it.
    if (!m_navigated) {
        m_navigated = true;
        m_ui->WebBrowser->load(m_address);
    }
    QDialog::showEvent(event);
}

} // namespace tavix
