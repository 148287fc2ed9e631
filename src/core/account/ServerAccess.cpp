/*
 * Guards access to the service before the program works with it. CheckServerAccess makes sure a
 * connection exists, verifies the user, and checks for updates, and the UserVerified and
 * UpdateChecked flags let each of the last two be skipped after it succeeds. EnsureConnection
 * dials when needed, waits, and then runs CheckLogin, which falls back to the login dialog. The
 * update path queries the service, asks the user, picks a file, fetches the signed download and
 * opens it; success makes CheckServerAccess close the main window. Every window goes through
 * AccountUi, with the busy cursor and wait window held for a scope.
 */
#include "core/account/ServerAccess.h"

#include "core/account/AccountUi.h"
#include "core/account/Connection.h"
#include "core/account/SignedUpdate.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/settings/CRGestioneRegistro.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

namespace tavix {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("tavix", text);
}

// Windows message-box flag values and the Yes result code, in the form AccountUi::message takes
// and returns them.
constexpr int MB_OK_ERROR = 16;
constexpr int MB_OK_INFORMATION = 64;
constexpr int MB_YESNO_INFORMATION = 68;
constexpr int IDYES = 6;

// The hourglass for a scope, given back on every way out.
class BusyCursor
{
public:
    explicit BusyCursor(AccountUi &ui) : m_ui(ui) { m_ui.setBusyCursor(true); }
    ~BusyCursor() { m_ui.setBusyCursor(false); }

private:
    AccountUi &m_ui;
};

// Shows the wait window for a scope and closes it on every way out, exceptions included.
class WaitWindow
{
public:
    WaitWindow(AccountUi &ui, const QString &text) : m_ui(ui) { m_ui.showWait(text); }
    ~WaitWindow() { m_ui.closeWait(); }

private:
    AccountUi &m_ui;
};

// The name the save dialog proposes: the service's file name without any folder in front, so
// an answer cannot steer the download out of the chosen folder.
QString ProposedFileName(const QString &remote)
{
    // Keeps what follows the last slash or backslash; with neither, lastIndexOf gives -1 and the
    // whole name is kept. "upd/x\setup.exe" gives "setup.exe", while "a/.." gives an empty name.
    const QString name = remote.mid(
        qMax(remote.lastIndexOf(QLatin1Char('/')), remote.lastIndexOf(QLatin1Char('\\'))) + 1);
    return name == QLatin1String("..") || name == QLatin1String(".") ? QString() : name;
}

} // namespace

UserCheckAnswer ParseUserCheckAnswer(const QString &messaggio)
{
    // An answer starting with OK, in any case, is an acceptance, and the message is what follows
    // the third character, trimmed. "ok Benvenuto" is accepted with "Benvenuto"; an empty answer
    // is refused with an empty message.
    return {messaggio.left(2).toUpper() == QLatin1String("OK"), messaggio.mid(3).trimmed()};
}

QString UpdatesFolder(const QString &documentsFolder)
{
    // Without a documents folder the result is empty, and that is the folder the save dialog
    // receives.
    if (documentsFolder.isEmpty())
        return {};
    // For "/home/u/Documenti" the result is "/home/u/Documenti/Calderix/Aggiornamenti", in native
    // separators.
    QString path = documentsFolder;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QDir::separator()))
        path += QLatin1Char('/');
    path += QLatin1String("Calderix");
    // A new account may have no documents folder yet: it is made with the rest.
    QDir().mkpath(path);
    path += QLatin1String("/Aggiornamenti");
    QDir().mkdir(path);
    return QDir::toNativeSeparators(path);
}

QString UpdatesFolder()
{
    return UpdatesFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

ServerAccess::ServerAccess(SettingsStore &settings, TDM_Data &data, Connection &connection,
                           AccountUi &ui)
    : m_settings(settings), m_data(data), m_connection(connection), m_ui(ui)
{
}

bool ServerAccess::EnsureConnection()
{
    // When already connected, nothing is dialled and no login check is made here.
    if (m_connection.state().connected)
        return true;
    m_ui.message(tr("Per proseguire occorre stabilire una connessione: il programma avvierà "
                    "quella predefinita"),
                 tr("INFORMAZIONE"), MB_OK_INFORMATION);
    BusyCursor busy(m_ui);
    // A refused dial request returns false at once, before any wait.
    if (!m_connection.dial())
        return false;
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms for up to dialWaitMs, letting window messages run so the windows stay
    // painted.
    while (!m_connection.state().connected && clock.elapsed() < dialWaitMs) {
        m_ui.processEvents();
        QThread::msleep(20);
    }
    // A connection still missing after the wait lets the caller's request go on; it then
    // fails with the data module's own message.
    if (!m_connection.state().connected)
        return true;
    // A connection made here is followed by the login check, whose result becomes the outcome.
    return CheckLogin();
}

void ServerAccess::OfferHangUp()
{
    const Connection::State s = m_connection.state();
    // Only a connection through a modem, busy or not, offers a hang-up; AlwaysConnected reports
    // Lan and so is never asked.
    if (!s.connected || !(s.kinds & (Connection::Modem | Connection::ModemBusy)))
        return;
    if (m_ui.message(tr("Disconnettere prima di uscire?"), tr("Informazione"),
                     MB_YESNO_INFORMATION) == IDYES)
        m_connection.hangUp();
}

bool ServerAccess::VerifyUser(const QString &user, const QString &password, QString *message)
{
    const QString version = m_settings.ReadRootValue(setting::kVersione);
    QString u = user;
    QString p = password;
    // If either credential is missing, both are replaced by the stored pair, so a stored user is
    // never mixed with a typed password.
    if (u.isEmpty() || p.isEmpty()) {
        u = m_settings.ReadRootValue(setting::kUser);
        p = m_settings.ReadRootValue(setting::kPwd);
    }
    QString answer;
    {
        BusyCursor busy(m_ui);
        // With no connection the answer stays empty and parses as a refusal with an empty message.
        if (EnsureConnection())
            answer = m_data.QueryUserCheck(u, p, version);
    }
    const UserCheckAnswer parsed = ParseUserCheckAnswer(answer);
    if (message)
        *message = parsed.message;
    return parsed.accepted;
}

bool ServerAccess::CheckLogin()
{
    QString message;
    bool ok = false;
    {
        BusyCursor busy(m_ui);
        WaitWindow wait(m_ui, tr("Attendere..."));
        // Empty credentials make VerifyUser use the stored account, and the wait window closes
        // before any message is shown.
        ok = VerifyUser(QString(), QString(), &message);
    }
    if (!ok) {
        // A registered user sees the service's refusal, and an unregistered one an invitation to
        // register. Either way the login dialog then decides, and only its acceptance (1) counts.
        if (m_settings.ReadRegistered())
            m_ui.message(message, tr("Errore"), MB_OK_ERROR);
        else
            m_ui.message(tr("Per cominciare a lavorare con Tavix occorre che ti registri"),
                         tr("Avviso"), MB_OK_INFORMATION);
        ok = m_ui.runLoginDialog() == 1;
    }
    // The flag is stored even when false, so the next CheckServerAccess tries the login again.
    UserVerified = ok;
    return ok;
}

void ServerAccess::useStoredAccount()
{
    m_data.session().setAccount(m_settings.ReadRootValue(setting::kUser),
                                m_settings.ReadRootValue(setting::kPwd));
}

TDM_Data::UpdateInfo ServerAccess::QueryUpdate()
{
    // The session's account is reset to the stored one, and the query is sent with those same
    // credentials.
    useStoredAccount();
    const ServiceSession &session = m_data.session();
    return m_data.QueryUpdateCheck(session.user(), session.password(),
                                   m_settings.ReadRootValue(setting::kVersione));
}

bool ServerAccess::CheckForUpdates()
{
    TDM_Data::UpdateInfo update;
    try {
        BusyCursor busy(m_ui);
        if (EnsureConnection()) {
            update = QueryUpdate();
            UpdateChecked = true;
        }
    } catch (const Error &) {
        update = {}; // the data module has already told the user
    }
    // An empty address means no update is on offer.
    if (update.address.isEmpty())
        return false;
    if (m_ui.message(tr("E' disponibile una versione aggiornata di Tavix, vuoi scaricarla ora?"),
                     tr("INFORMAZIONE"), MB_YESNO_INFORMATION) != IDYES)
        return false;
    const QString file = m_ui.askSaveFile(ProposedFileName(update.fileName), UpdatesFolder());
    if (file.isEmpty())
        return false;
    QString refusal;
    {
        BusyCursor busy(m_ui);
        WaitWindow wait(m_ui, tr("Attendere, download in corso..."));
        refusal = FetchSignedUpdate(m_data.session(), update.address, file);
    }
    // A non-empty refusal from FetchSignedUpdate is shown as an error, and nothing is opened.
    if (!refusal.isEmpty()) {
        m_ui.message(refusal, tr("ERRORE"), MB_OK_ERROR);
        return false;
    }
    if (m_ui.message(tr("Vuoi aggiornare ora il programma?\r\n\r\nATTENZIONE: se confermi, Tavix "
                        "sarà chiuso e sarà avviata l'installazione dell'aggiornamento"),
                     tr("INFORMAZIONE"), MB_YESNO_INFORMATION) != IDYES)
        return false;
    // The downloaded file is opened with the desktop's Open; returning true makes
    // CheckServerAccess close the main window.
    m_ui.openWithShell(file);
    return true;
}

bool ServerAccess::CheckServerAccess()
{
    if (!EnsureConnection())
        return false;
    // CheckLogin may already have run inside EnsureConnection, which sets UserVerified and skips
    // the check here.
    if (!UserVerified && !CheckLogin())
        return false;
    useStoredAccount();
    // An update accepted for installation closes the main window and reports no access.
    if (!UpdateChecked && CheckForUpdates()) {
        m_ui.closeMainWindow();
        return false;
    }
    return true;
}

} // namespace tavix
