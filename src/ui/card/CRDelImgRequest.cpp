/*
 * Shows the service's deletion request page inside an embedded web view, at a fixed size and with
 * its own help topic. The address is built once from the user and the token at construction, and
 * navigation starts on the first show only. A failed load replaces the view's content with a local
 * Italian page in place of the engine's error page. Each time the dialog is shown it is centred on
 * its owner's window.
 */
#include "ui/card/CRDelImgRequest.h"
#include "ui_CRDelImgRequest.h"

#include "core/card/DeletionAddress.h"
#include "ui/shell/Help.h"

#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tavix {

namespace {
constexpr int kHelpTopic = 27;

// In place of the engine's own error page, which speaks English.
const char *const kUnreachablePage =
    "<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\">"
    "<title>Pagina non raggiungibile</title></head>"
    "<body style=\"font-family: sans-serif; margin: 2em;\">"
    "<h3>La pagina della richiesta di cancellazione non si &egrave; potuta aprire.</h3>"
    "<p>Il servizio non risponde o la connessione a Internet non &egrave; disponibile. "
    "Chiudere la finestra e riprovare pi&ugrave; tardi.</p></body></html>";
} // namespace

// The token is read once here, so the address stays the same for the life of the dialog.
TCRDelImgRequestForm::TCRDelImgRequestForm(const QString &user, const QString &token,
                                           QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_ui(std::make_unique<Ui::TCRDelImgRequestForm>()),
      m_address(DeletionRequestAddress(user, token))
{
    m_ui->setupUi(this);
    setFixedSize(535, 566);
    SetHelpTopic(this, kHelpTopic);
    connect(m_ui->SpeedButton1, &QPushButton::clicked, this,
            &TCRDelImgRequestForm::SpeedButton1Click);
    connect(m_ui->SpeedButton2, &QPushButton::clicked, this,
            &TCRDelImgRequestForm::SpeedButton2Click);
    // With the engine's own error page turned off, a failed load leaves the view to the handler
    // below.
    m_ui->WebBrowser->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(m_ui->WebBrowser, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // Only a failed load is replaced; the local page is Latin-1 text whose accented letters
        // are written as HTML entities.
        if (!ok)
            m_ui->WebBrowser->setHtml(QString::fromLatin1(kUnreachablePage));
    });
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
    // Centres on the owner's top-level window, measured with its frame; without an owner Qt's own
    // placement stays.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        move(owner->frameGeometry().center() - rect().center());
    // A dialog hidden and shown again keeps whatever the view holds instead of loading the page a
    // second time.
    if (!m_navigated) {
        m_navigated = true;
        m_ui->WebBrowser->load(m_address);
    }
    QDialog::showEvent(event);
}

} // namespace tavix
