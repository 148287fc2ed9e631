/*
 * Drives ServerAccess, the access gate, against a local HTTP server, a scripted user interface and
 * a fake connection, and checks the dialogs shown, the connection calls and the requests sent. The
 * server handler set up in init reads the fields userAnswer, updateRow, updateStatus and
 * installerSignature when each request arrives, so a test shapes the replies by setting them
 * before calling the gate. init rebuilds the server, settings, connection, interface and
 * ServerAccess before every test. queriesSent turns the requests the server recorded into labels
 * whose order the tests compare.
 */
#include "LoopbackHttpServer.h"
#include "RecordingNotifier.h"
#include "ReleaseSigner.h"

#include "core/account/AccountUi.h"
#include "core/account/Connection.h"
#include "core/account/ServerAccess.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/ServiceConstants.h"
#include "core/service/TempFolder.h"
#include "core/settings/CRGestioneRegistro.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace tavix;
using Req = LoopbackHttpServer::Request;
using Resp = LoopbackHttpServer::Response;

namespace {

// Records what the flows show and answers from a script.
class ScriptedUi : public AccountUi
{
public:
    // One line per call, in call order; message boxes are written as "box <flags> <caption>:
    // <text>" so tests can match exact flags and texts.
    QStringList log;
    QList<int> answers; // message results, in order; 1 when exhausted
    // Value runLoginDialog returns; tests set 1 where CheckLogin is expected to report true after
    // the dialog.
    int loginResult = 2;
    // Optional hook run while the login dialog is shown, before its result is returned.
    std::function<void()> onLogin;
    // Path the save dialog returns; the download tests point it into a temporary folder.
    QString saveAs;

    int message(const QString &text, const QString &caption, int flags) override
    {
        log << QStringLiteral("box %1 %2: %3").arg(flags).arg(caption, text);
        // Scripted answers are consumed front first, so their order must match the order in which
        // boxes appear.
        return answers.isEmpty() ? 1 : answers.takeFirst();
    }
    // Counts busy-cursor calls up and down; a depth of 0 after a gate call shows every busy-on was
    // matched by a busy-off.
    void setBusyCursor(bool busy) override { busyDepth += busy ? 1 : -1; }
    void showWait(const QString &text) override { log << QStringLiteral("wait ") + text; }
    void closeWait() override { log << QStringLiteral("close wait"); }
    void processEvents() override {}
    int runLoginDialog() override
    {
        log << QStringLiteral("login dialog");
        if (onLogin)
            onLogin();
        return loginResult;
    }
    QString askSaveFile(const QString &name, const QString &) override
    {
        log << QStringLiteral("save ") + name;
        return saveAs;
    }
    void openWithShell(const QString &path) override { log << QStringLiteral("open ") + path; }
    void closeMainWindow() override { log << QStringLiteral("close main"); }
    int busyDepth = 0;
};

class FakeConnection : public Connection
{
public:
    // Connected over a LAN by default, so the gate needs no dial unless a test changes this.
    State current{true, Lan};
    bool dialAccepted = true;
    int connectAfterPolls = -1; // after dial, connected after this many state queries
    int queries = 0;
    QStringList log;
    State state() override
    {
        ++queries;
        log << QStringLiteral("state");
        // With connectAfterPolls at 3 the counter falls to 2, 1 and 0 on the first three queries
        // and to -1 on the fourth, which is the first to report a modem connection; afterwards the
        // state stays as set.
        if (connectAfterPolls >= 0 && --connectAfterPolls < 0)
            current = {true, Modem};
        return current;
    }
    // Only records the dial and reports dialAccepted; the connection itself comes up later,
    // through state().
    bool dial() override
    {
        log << QStringLiteral("dial");
        return dialAccepted;
    }
    void hangUp() override { log << QStringLiteral("hang up"); }
};

// Wraps field definitions and row data in the XML datapacket shape both service answers use; the
// parts are concatenated unescaped, so a quote in a value would end its attribute.
QByteArray packet(const QByteArray &fields, const QByteArray &rows)
{
    return "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
           "</FIELDS></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

QString tipo(const Req &r)
{
    // The request target holds only path and query, so a placeholder scheme and host are prepended
    // to let QUrl parse it and read the tipoquery parameter.
    return QUrlQuery(QUrl::fromEncoded("http://x" + r.target))
        .queryItemValue(QStringLiteral("tipoquery"));
}

} // namespace

class TestServerAccess : public QObject
{
    Q_OBJECT

    QByteArray userAnswer = "OK Benvenuto";
    // Rows for the update-check answer; tests that expect an update offer fill it with one ROW
    // giving percorsoremoto and fileremoto.
    QByteArray updateRow;
    // HTTP status for the update check; 500 makes the check fail.
    int updateStatus = 200;
    // Signature served for .sig requests; by default it signs exactly the bytes the download route
    // serves, "INSTALLER".
    QByteArray installerSignature = signReleaseForTest("INSTALLER");
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<TDM_Data> dm;
    MemoryKeyStore keys;
    std::unique_ptr<SettingsStore> settings;
    FakeConnection connection;
    ScriptedUi ui;
    std::unique_ptr<ServerAccess> access;

    QStringList queriesSent() const
    {
        QStringList out;
        // The .sig test comes first because a signature is fetched from the download path with
        // .sig appended, so it also starts with /download/.
        for (const Req &r : server->requests)
            out << (r.target.endsWith(".sig")           ? QStringLiteral("signature")
                    : r.target.startsWith("/download/") ? QStringLiteral("download")
                                                        : tipo(r));
        return out;
    }

private slots:
    void init()
    {
        // Fields are reset here as well as at declaration because init runs before every test
        // function on the same object.
        userAnswer = "OK Benvenuto";
        updateRow.clear();
        updateStatus = 200;
        installerSignature = signReleaseForTest("INSTALLER");
        // Routes by target: signatures, then downloads, then the user check by tipoquery; any
        // other query is treated as the update check and answered with updateStatus and updateRow.
        server = std::make_unique<LoopbackHttpServer>([this](const Req &r) {
            if (r.target.endsWith(".sig"))
                return Resp{200, installerSignature, "text/plain"};
            if (r.target.startsWith("/download/"))
                return Resp{200, "INSTALLER", "application/octet-stream"};
            if (tipo(r) == QLatin1String("controlla_user"))
                return Resp{
                    200,
                    packet("<FIELD attrname=\"messaggio\" fieldtype=\"string\" WIDTH=\"200\"/>",
                           "<ROW messaggio=\"" + userAnswer + "\"/>")};
            return Resp{
                updateStatus,
                packet("<FIELD attrname=\"percorsoremoto\" fieldtype=\"string\" WIDTH=\"200\"/>"
                       "<FIELD attrname=\"fileremoto\" fieldtype=\"string\" WIDTH=\"200\"/>",
                       updateRow)};
        });
        // Points the service base URL at the loopback server so the gate's queries reach it.
        setServiceBaseOverride(server->url().toString());
        dm = std::make_unique<TDM_Data>();
        keys = MemoryKeyStore();
        settings = std::make_unique<SettingsStore>(keys);
        // User, password and version the gate loads into the session; a test may overwrite them
        // between calls.
        settings->WriteRootValue(setting::kUser, QStringLiteral("geo@studio.it"));
        settings->WriteRootValue(setting::kPwd, QStringLiteral("segreta"));
        settings->WriteRootValue(setting::kVersione, QStringLiteral("1.0"));
        connection = FakeConnection();
        ui = ScriptedUi();
        // Built last, from the freshly reset settings, data module, connection and interface.
        access = std::make_unique<ServerAccess>(*settings, *dm, connection, ui);
        access->dialWaitMs = 300;
    }

    void userCheckAnswers_data()
    {
        QTest::addColumn<QString>("messaggio");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        // The rows show the rule: an answer is accepted when its first two characters are OK in
        // any case, and the message is the rest with surrounding spaces trimmed, so "KO  Password
        // errata " gives "Password errata"; a one-character answer is refused.
        QTest::newRow("ok and greeting") << "OK Benvenuto Mario" << true << "Benvenuto Mario";
        QTest::newRow("lower case") << "ok Benvenuto" << true << "Benvenuto";
        QTest::newRow("bare OK") << "OK" << true << "";
        QTest::newRow("refused") << "KO  Password errata " << false << "Password errata";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("one char") << "O" << false << "";
    }
    void userCheckAnswers()
    {
        QFETCH(QString, messaggio);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        const UserCheckAnswer a = ParseUserCheckAnswer(messaggio);
        QCOMPARE(a.accepted, accepted);
        QCOMPARE(a.message, message);
    }

    void firstGateCallChecksConnectionUserAndUpdatesInOrder()
    {
        QVERIFY(access->CheckServerAccess());
        // The user check is sent before the update check, and the first call sets both flags.
        QCOMPARE(queriesSent(), (QStringList{"controlla_user", "controlla_aggiornamenti"}));
        QVERIFY(access->UserVerified);
        QVERIFY(access->UpdateChecked);
        QCOMPARE(dm->session().user(), QStringLiteral("geo@studio.it"));
        QCOMPARE(ui.busyDepth, 0);

        // The second call only asks the connection state and reloads the credentials.
        settings->WriteRootValue(setting::kPwd, QStringLiteral("nuova"));
        connection.log.clear();
        QVERIFY(access->CheckServerAccess());
        // The request count staying at 2 shows neither check is repeated once both flags are set.
        QCOMPARE(server->requests.size(), 2);
        QCOMPARE(connection.log, QStringList{"state"});
        QCOMPARE(dm->session().password(), QStringLiteral("nuova"));
    }

    void firstUseInvitesToRegisterAndOpensTheDialog()
    {
        // Without WriteRegistered(true) a refusal is treated as first use: the invitation box is
        // shown, and with loginResult left at 2 the gate returns false.
        userAnswer = "KO Utente sconosciuto";
        QVERIFY(!access->CheckServerAccess());
        QVERIFY(ui.log.contains(QStringLiteral(
            "box 64 Avviso: Per cominciare a lavorare con Tavix occorre che ti registri")));
        QCOMPARE(ui.log.last(), QStringLiteral("login dialog"));
        QVERIFY(!access->UserVerified);
        // No update check is sent after the user is refused.
        QCOMPARE(queriesSent(), QStringList{"controlla_user"});
    }

    void aRefusedRegisteredUserSeesTheServersMessage()
    {
        // For a registered user the server's text after KO is shown in a box with flags 16, once
        // the wait message has been closed.
        settings->WriteRegistered(true);
        userAnswer = "KO Password cambiata";
        // With the dialog result set to 1, CheckLogin reports true even though the server refused.
        ui.loginResult = 1;
        QVERIFY(access->CheckLogin());
        QCOMPARE(ui.log, (QStringList{"wait Attendere...", "close wait",
                                      "box 16 Errore: Password cambiata", "login dialog"}));
    }

    void aFailedUserCheckRefusesAndOpensTheDialog()
    {
        // Captures the failure notification raised when the query gets no answer.
        RecordingNotifier failures;
        settings->WriteRegistered(true);
        // Destroying the server leaves the service URL with no listener, so the user-check request
        // fails.
        server.reset(); // the service does not answer
        QVERIFY(!access->CheckLogin());
        QCOMPARE(failures.messages, QStringList{"Errore|Interrogazione fallita"});
        // The error box carries no text after the caption, since no server message was received.
        QCOMPARE(ui.log, (QStringList{"wait Attendere...", "close wait",
                                      "box 16 Errore: ", "login dialog"}));
        QVERIFY(!access->UserVerified);
    }

    void noConnectionAndRefusedDialEndsQuietly()
    {
        // Not connected and the dial refused: the only visible step is one information box, and no
        // request reaches the server.
        connection.current = {false, 0};
        connection.dialAccepted = false;
        QVERIFY(!access->CheckServerAccess());
        QCOMPARE(ui.log.size(), 1);
        QVERIFY(ui.log[0].startsWith(QLatin1String("box 64 INFORMAZIONE: Per proseguire")));
        QVERIFY(server->requests.isEmpty());
    }

    void aDialledConnectionVerifiesTheUserAgain()
    {
        connection.current = {false, 0};
        // The connection comes up on the fourth state query after the dial.
        connection.connectAfterPolls = 3;
        // UserVerified is set beforehand, yet the user check is still sent once the dialled
        // connection is up.
        access->UserVerified = true;
        QVERIFY(access->EnsureConnection());
        QCOMPARE(queriesSent(), QStringList{"controlla_user"});
        QCOMPARE(ui.busyDepth, 0);
    }

    void hangUpOfferedOnlyForModems()
    {
        // On a LAN no question is asked; on a modem the scripted answer 6 to the box with flags 68
        // is followed by a hang-up.
        connection.current = {true, Connection::Lan};
        access->OfferHangUp();
        QVERIFY(ui.log.isEmpty());
        connection.current = {true, Connection::Modem};
        ui.answers = {6};
        access->OfferHangUp();
        QCOMPARE(ui.log, QStringList{"box 68 Informazione: Disconnettere prima di uscire?"});
        QCOMPARE(connection.log.last(), QStringLiteral("hang up"));
    }

    void anUpdateIsOfferedDownloadedAndDeclined()
    {
        QTemporaryDir dir;
        // percorsoremoto points at the loopback download route, so both the download and its .sig
        // request reach the test server.
        updateRow = "<ROW percorsoremoto=\"" +
                    server->url(QStringLiteral("download/")).toEncoded() +
                    "\" fileremoto=\"TavixSetup-2.0.exe\"/>";
        // The first answer takes the download; with 7 as the second, the installation is not
        // started, so the file stays saved and the main window stays open.
        ui.answers = {6, 7};
        ui.saveAs = dir.filePath(QStringLiteral("TavixSetup-2.0.exe"));
        QVERIFY(access->CheckServerAccess());
        QCOMPARE(queriesSent(), (QStringList{"controlla_user", "controlla_aggiornamenti",
                                             "download", "signature"}));
        // The signature is fetched after the download, from the same location with .sig appended.
        QCOMPARE(server->requests.last().target, QByteArray("/download/TavixSetup-2.0.exe.sig"));
        QVERIFY(ui.log.contains(QStringLiteral("save TavixSetup-2.0.exe")));
        QVERIFY(ui.log.contains(QStringLiteral("wait Attendere, download in corso...")));
        QFile f(ui.saveAs);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("INSTALLER"));
        QVERIFY(!ui.log.contains(QStringLiteral("close main")));

        // Accepting the installation hands the file over and closes the program.
        access->UpdateChecked = false;
        // With UpdateChecked cleared the next call checks for updates again; both answers now
        // accept, so the saved installer is opened, the main window is closed and the gate returns
        // false.
        ui.answers = {6, 6};
        QVERIFY(!access->CheckServerAccess());
        QCOMPARE(ui.log.mid(ui.log.size() - 2), (QStringList{"open " + ui.saveAs, "close main"}));
    }

    void anUpdateWithoutAValidSignatureIsNeitherSavedNorRun_data()
    {
        QTest::addColumn<QByteArray>("signature");
        // Three bad signatures: one valid for other bytes, none at all, and text that is not
        // Base64; each must be refused.
        QTest::newRow("signature of other bytes") << signReleaseForTest("INSTALLER, altered");
        QTest::newRow("no signature") << QByteArray();
        QTest::newRow("not Base64") << QByteArray("firma!!");
    }
    void anUpdateWithoutAValidSignatureIsNeitherSavedNorRun()
    {
        QFETCH(QByteArray, signature);
        installerSignature = signature;
        QTemporaryDir dir;
        updateRow = "<ROW percorsoremoto=\"" +
                    server->url(QStringLiteral("download/")).toEncoded() +
                    "\" fileremoto=\"TavixSetup-2.0.exe\"/>";
        ui.answers = {6, 6};
        ui.saveAs = dir.filePath(QStringLiteral("TavixSetup-2.0.exe"));
        QVERIFY(access->CheckServerAccess()); // refused: the operation goes on
        QVERIFY(!ui.log
                     .filter(QStringLiteral("box 16 ERRORE: L'aggiornamento scaricato non ha "
                                            "una firma valida"))
                     .isEmpty());
        // After a refused signature, neither the chosen path nor the temporary folder keeps the
        // downloaded bytes.
        QVERIFY(!QFile::exists(ui.saveAs));
        QVERIFY(QDir(TempFolder()).entryList(QDir::Files).isEmpty());
        QVERIFY(!ui.log.contains(QStringLiteral("close main")));
    }

    // The service's file name may carry folders; only the name is proposed, so the download
    // stays in the folder the dialog opens on.
    void theSaveDialogProposesTheFileNameAlone_data()
    {
        QTest::addColumn<QByteArray>("fileremoto");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("a name") << QByteArray("TavixSetup-2.0.exe") << "TavixSetup-2.0.exe";
        QTest::newRow("folders up")
            << QByteArray("../../.config/autostart/tavix.desktop") << "tavix.desktop";
        QTest::newRow("Windows folders")
            << QByteArray("..\\..\\Esecuzione automatica\\Setup.exe") << "Setup.exe";
        QTest::newRow("a parent alone") << QByteArray("..") << "";
    }
    void theSaveDialogProposesTheFileNameAlone()
    {
        QFETCH(QByteArray, fileremoto);
        QFETCH(QString, proposed);
        // Only the proposed name is checked; QVERIFY2 prints the whole log when it is missing.
        updateRow = "<ROW percorsoremoto=\"http://x/\" fileremoto=\"" + fileremoto + "\"/>";
        ui.answers = {6}; // download it; the dialog is then cancelled
        QVERIFY(access->CheckServerAccess());
        QVERIFY2(ui.log.contains(QStringLiteral("save ") + proposed),
                 qPrintable(ui.log.join('\n')));
    }

    // No update is offered, and the next gate call asks again.
    void aFailedUpdateCheckIsRepeatedByTheNextGateCall()
    {
        RecordingNotifier notes;
        // A 500 answer to the update check is reported through the notifier, not a message box,
        // and leaves UpdateChecked false.
        updateStatus = 500;
        QVERIFY(access->CheckServerAccess());
        QVERIFY(!access->UpdateChecked);
        QCOMPARE(notes.messages, QStringList{"Errore|Interrogazione fallita"});
        QVERIFY(ui.log.filter(QStringLiteral("box")).isEmpty());

        updateStatus = 200;
        // The retry sends only the update check, since the user stays verified.
        QVERIFY(access->CheckServerAccess());
        QVERIFY(access->UpdateChecked);
        QCOMPARE(queriesSent(), (QStringList{"controlla_user", "controlla_aggiornamenti",
                                             "controlla_aggiornamenti"}));
        // Once both checks have succeeded, a further call sends nothing, so the count stays at 3.
        QVERIFY(access->CheckServerAccess());
        QCOMPARE(server->requests.size(), 3);
    }

    void declinedDownloadLetsTheOperationGoOn()
    {
        updateRow = "<ROW percorsoremoto=\"http://x/\" fileremoto=\"S.exe\"/>";
        // Declining the offered download sends no download or signature request.
        ui.answers = {7};
        QVERIFY(access->CheckServerAccess());
        QCOMPARE(queriesSent(), (QStringList{"controlla_user", "controlla_aggiornamenti"}));
    }

    void updatesFolderHasNoDoubledSeparator()
    {
        QTemporaryDir dir;
        const QString expected = dir.path() + QStringLiteral("/Calderix/Aggiornamenti");
        // A trailing separator on the base gives the same path, and the folders are created on
        // disk.
        QCOMPARE(UpdatesFolder(dir.path()), expected);
        QCOMPARE(UpdatesFolder(dir.path() + QLatin1Char('/')), expected);
        QVERIFY(QDir(expected).exists());
        // A null base QString yields a null QString.
        QCOMPARE(UpdatesFolder(QString()), QString());

        // An account without a documents folder yet: it is made with the rest.
        const QString documents = dir.path() + QStringLiteral("/Documenti");
        QCOMPARE(UpdatesFolder(documents), documents + QStringLiteral("/Calderix/Aggiornamenti"));
        QVERIFY(QDir(documents + QStringLiteral("/Calderix/Aggiornamenti")).exists());
    }
};

// Runs under QCoreApplication; the .moc include is required for the Q_OBJECT class defined in this
// file.
QTEST_GUILESS_MAIN(TestServerAccess)
#include "tst_serveraccess.moc"
