/*
 * Drives login, refusal and the update offer end to end against a real archive service process.
 * The test case starts the server, points the service base at it and adds one user; each test then
 * builds a fresh key store, settings, data module and ServerAccess, whose login dialog is a real
 * TAutenticaForm. Modal boxes are answered by ModalHelper callbacks, and each callback arms the
 * helper for the next modal before dismissing its own box, so chained dialogs are answered in
 * order. The update test signs a release on the server and checks the save dialog, the messages
 * and the saved file for a good, a tampered and an unsigned installer.
 */
#include "ModalHelper.h"
#include "TafServerProcess.h"

#include "core/account/Connection.h"
#include "core/account/ServerAccess.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/ServiceConstants.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/account/CRAutentica.h"
#include "ui/account/WidgetAccountUi.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

namespace {

// The real windows, but the update's save dialog answers with a chosen path.
class TestAccountUi : public WidgetAccountUi
{
public:
    // The path the save dialog answers with; the update test sets it to a file in a temporary
    // folder.
    QString saveAs;
    // The file name the program proposed, kept for the test to compare.
    QString proposed;
    QString askSaveFile(const QString &name, const QString &) override
    {
        proposed = name;
        return saveAs;
    }
    // Records the path instead of opening it, so the update test can check that nothing was run.
    void openWithShell(const QString &path) override { opened = path; }
    QString opened;
};

// Answers the box with its default button.
void pressReturn(QWidget *box)
{
    ModalHelper::pressKey(box, Qt::Key_Return);
}

} // namespace

// Login, refusal and update offer, from the gate down to a real archive service.
class TestAccountE2E : public QObject
{
    Q_OBJECT

    TafServerProcess server;
    // Rebuilt by init for each test; the server and its user last for the whole case.
    MemoryKeyStore keys;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<TDM_Data> dm;
    AlwaysConnected connection;
    TestAccountUi ui;
    std::unique_ptr<ServerAccess> access;

    // The pair added to the server in initTestCase; tests store either this pair or a wrong
    // password.
    const QString user = QStringLiteral("nuovo@studio.it");
    const QString password = QStringLiteral("s3greta");

private slots:
    void initTestCase()
    {
        QString error;
        // The add-user tool must exit with 0, or no login can succeed.
        QVERIFY2(server.start(&error), qPrintable(error));
        setServiceBaseOverride(server.baseUrl());
        QCOMPARE(TafServerProcess::run({QStringLiteral("add-user"), QStringLiteral("--db"),
                                        server.databasePath(), user, password}),
                 0);
    }

    void init()
    {
        // A fresh key store, so no user, password or registration carries over from the previous
        // test.
        keys = MemoryKeyStore();
        settings = std::make_unique<SettingsStore>(keys);
        // The update test lowers this to 1.0 so that release 2.0 is offered; the other tests keep
        // 99.0.
        settings->WriteRootValue(setting::kVersione, QStringLiteral("99.0"));
        dm = std::make_unique<TDM_Data>();
        access = std::make_unique<ServerAccess>(*settings, *dm, connection, ui);
        // Set again in each init because access is rebuilt, and the form must use the current
        // access and settings.
        ui.setLoginDialogRunner([this] {
            TAutenticaForm login(*access, *settings, ui);
            return login.exec();
        });
    }

    void firstUseInvitesThenTheDialogAcceptsAndStores()
    {
        std::unique_ptr<ModalHelper> dialogHelper;
        // The login dialog opens only after the invitation closes, so its helper is armed before
        // Return is pressed.
        ModalHelper invitation([&](QWidget *box) {
            // The login dialog comes next: fill it in and confirm.
            dialogHelper = std::make_unique<ModalHelper>([this](QWidget *dialog) {
                QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("UserEdit")), user);
                QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("PwdEdit")),
                                 password);
                dialog->findChild<QPushButton *>(QStringLiteral("OKBT"))->click();
            });
            pressReturn(box);
        });
        // True only after the login dialog's OK is accepted by the server; the pair is then stored
        // and marked registered.
        QVERIFY(access->CheckServerAccess());
        QVERIFY(invitation.seen());
        QCOMPARE(invitation.text(),
                 QStringLiteral("Per cominciare a lavorare con Tavix occorre che ti registri"));
        QVERIFY(dialogHelper && dialogHelper->seen());
        QCOMPARE(dialogHelper->title(), QStringLiteral("Identificazione"));
        QCOMPARE(settings->ReadRootValue(setting::kUser), user);
        QCOMPARE(settings->ReadRootValue(setting::kPwd), password);
        QVERIFY(settings->ReadRegistered());
        QCOMPARE(dm->session().user(), user);
    }

    void aChangedPasswordShowsTheServersMessageAndKeepsTheStoredPair()
    {
        settings->WriteRegistered(true);
        settings->WriteRootValue(setting::kUser, user);
        settings->WriteRootValue(setting::kPwd, QStringLiteral("vecchia"));
        std::unique_ptr<ModalHelper> dialogHelper;
        // The server refuses the old password; after the error box, the login dialog that follows
        // is cancelled with Escape.
        ModalHelper refusal([&](QWidget *box) {
            dialogHelper = std::make_unique<ModalHelper>(
                [](QWidget *dialog) { ModalHelper::pressKey(dialog, Qt::Key_Escape); });
            pressReturn(box);
        });
        QVERIFY(!access->CheckServerAccess());
        QCOMPARE(refusal.title(), QStringLiteral("Errore"));
        QVERIFY(!refusal.text().isEmpty());
        QVERIFY(dialogHelper && dialogHelper->seen());
        QVERIFY(!access->UserVerified);
        // The refused password stays stored rather than being cleared.
        QCOMPARE(settings->ReadRootValue(setting::kPwd), QStringLiteral("vecchia"));
    }

    // The service signs the release; the program saves and offers to run only an installer
    // whose signature verifies.
    void anUpdateIsSavedOnlyWhenItsSignatureVerifies_data()
    {
        // Empty leaves the release signed; "tamper" rewrites the installer after signing so it no
        // longer matches; "unsign" deletes the .sig file.
        QTest::addColumn<QString>("damage"); // what happens to the release after signing
        QTest::newRow("good") << QString();
        QTest::newRow("tampered") << QStringLiteral("tamper");
        QTest::newRow("unsigned") << QStringLiteral("unsign");
    }
    void anUpdateIsSavedOnlyWhenItsSignatureVerifies()
    {
        QFETCH(QString, damage);
        const QString installerPath =
            server.rootPath() + QStringLiteral("/aggiornamenti/TavixSetup-2.0.exe");
        QDir().mkpath(server.rootPath() + QStringLiteral("/aggiornamenti"));
        QFile installer(installerPath);
        QVERIFY(installer.open(QIODevice::WriteOnly));
        installer.write("MZ installer");
        installer.close();
        QByteArray errors;
        // add-release registers version 2.0 and writes a .sig beside the installer; its error
        // output is shown if the file is missing.
        QCOMPARE(TafServerProcess::run({QStringLiteral("add-release"), QStringLiteral("--db"),
                                        server.databasePath(), QStringLiteral("2.0"),
                                        QStringLiteral("TavixSetup-2.0.exe"),
                                        QStringLiteral("--root"), server.rootPath()},
                                       &errors),
                 0);
        QVERIFY2(QFile::exists(installerPath + QStringLiteral(".sig")), errors.constData());
        if (damage == u"tamper") {
            QVERIFY(installer.open(QIODevice::WriteOnly));
            installer.write("MZ installer with a surprise");
            installer.close();
        } else if (damage == u"unsign") {
            QVERIFY(QFile::remove(installerPath + QStringLiteral(".sig")));
        }
        settings->WriteRootValue(setting::kUser, user);
        settings->WriteRootValue(setting::kPwd, password);
        // Valid credentials and a version below 2.0, so the check offers the update.
        settings->WriteRootValue(setting::kVersione, QStringLiteral("1.0"));
        // The folder is removed when the test ends, taking the saved installer with it.
        QTemporaryDir folder;
        ui.saveAs = folder.filePath(QStringLiteral("TavixSetup-2.0.exe"));

        std::unique_ptr<ModalHelper> next;
        // The offer is answered "Si"; the next box is either the "update now?" question, answered
        // No, or the refusal, which has no No button and is closed with Return.
        ModalHelper offer([&](QWidget *box) {
            next = std::make_unique<ModalHelper>([](QWidget *b) {
                if (!ModalHelper::clickButton(b, QStringLiteral("No")))
                    ModalHelper::pressKey(b, Qt::Key_Return); // the refusal's OK
            });
            ModalHelper::clickButton(box, QStringLiteral("Si"));
        });
        // Declining or refusing the installer does not fail the access check.
        QVERIFY(access->CheckServerAccess()); // declined or refused: the operation goes on
        QCOMPARE(offer.text(),
                 QStringLiteral(
                     "E' disponibile una versione aggiornata di Tavix, vuoi scaricarla ora?"));
        QVERIFY(next && next->seen());
        QCOMPARE(ui.proposed, QStringLiteral("TavixSetup-2.0.exe"));
        // Empty in every row: the good installer is declined, the others are refused before any
        // save.
        QVERIFY(ui.opened.isEmpty());
        QVERIFY(access->UpdateChecked);
        if (damage.isEmpty()) {
            QVERIFY(next->text().startsWith(QLatin1String("Vuoi aggiornare ora il programma?")));
            QFile got(ui.saveAs);
            QVERIFY(got.open(QIODevice::ReadOnly));
            QCOMPARE(got.readAll(), QByteArray("MZ installer"));
        } else {
            QCOMPARE(next->title(), QStringLiteral("ERRORE"));
            QVERIFY(next->text().contains(QLatin1String("non ha una firma valida")));
            // On a bad or missing signature nothing is written at the chosen path.
            QVERIFY(!QFile::exists(ui.saveAs));
        }
    }
};

QTEST_MAIN(TestAccountE2E)
#include "tst_account_e2e.moc"
