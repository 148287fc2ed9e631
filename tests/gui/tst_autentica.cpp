/*
 * GUI tests for the login form, run against a loopback HTTP server. init builds a fresh server,
 * data module, in-memory key store, settings and server access for each test, and points the
 * service base at the server. The server answers every request with a data packet whose single row
 * carries answer in its messaggio field. The tests cover how typed, composed and pasted characters
 * reach the hidden password, the four ways out that give result 2, the message for empty fields,
 * and a login that is accepted, which stores the user, password and registration. They also cover
 * a login that is refused, which changes nothing stored.
 */
#include "LoopbackHttpServer.h"
#include "ModalHelper.h"

#include "core/account/Connection.h"
#include "core/account/HiddenPassword.h"
#include "core/account/ServerAccess.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/ServiceConstants.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/account/CRAutentica.h"
#include "ui/account/WidgetAccountUi.h"

#include <QDesktopServices>
#include <QIcon>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

using namespace tavix;
using Req = LoopbackHttpServer::Request;
using Resp = LoopbackHttpServer::Response;

// Stands in for the user's web browser.
class Browser : public QObject
{
    Q_OBJECT
public:
    // URLs handed to the handler, kept in the order they arrived.
    QList<QUrl> opened;
public slots:
    // The slot's name has to match the "open" that setUrlHandler is given, and it has to be a slot
    // for QDesktopServices to invoke it.
    void open(const QUrl &url) { opened << url; }
};

class TestAutentica : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<TDM_Data> dm;
    MemoryKeyStore keys;
    std::unique_ptr<SettingsStore> settings;
    AlwaysConnected connection;
    WidgetAccountUi ui;
    std::unique_ptr<ServerAccess> access;
    // Read by the server's handler at the moment of each request. init does not reset it, so every
    // test that depends on the reply sets it before clicking OK.
    QByteArray answer = "OK Benvenuto";

    // The request target holds only a path and a query, so a dummy scheme and host are put in
    // front to parse it as a URL. The pwd value is read fully decoded, so the comparison is
    // against the typed password, not its percent-encoded form.
    static QString sentPassword(const Req &r)
    {
        return QUrlQuery(QUrl::fromEncoded("http://x" + r.target))
            .queryItemValue(QStringLiteral("pwd"), QUrl::FullyDecoded);
    }

private slots:
    void init()
    {
        // The handler captures this, not a copy of answer, so a change to answer made after init
        // still shapes the replies.
        server = std::make_unique<LoopbackHttpServer>([this](const Req &) {
            return Resp{
                200, "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"messaggio\""
                     " fieldtype=\"string\" WIDTH=\"200\"/></FIELDS></METADATA><ROWDATA><ROW "
                     "messaggio=\"" +
                         answer + "\"/></ROWDATA></DATAPACKET>"};
        });
        setServiceBaseOverride(server->url().toString());
        dm = std::make_unique<TDM_Data>();
        // A fresh key store replaces the old one, so values written by an earlier test do not leak
        // into this one. The settings are then rebuilt over it.
        keys = MemoryKeyStore();
        settings = std::make_unique<SettingsStore>(keys);
        access = std::make_unique<ServerAccess>(*settings, *dm, connection, ui);
    }

    void passwordKeys_data()
    {
        QTest::addColumn<QString>("typed"); // '<' stands for Backspace, '>' for Delete
        QTest::addColumn<QString>("hidden");
        // Rows, in order: a space is dropped; Backspace removes the last letter; a double quote, a
        // single quote and a backslash are refused; Backspace on empty does nothing; non-ASCII
        // letters and symbols are kept; Delete inserts nothing.
        QTest::newRow("letter space letter") << "a b"
                                             << "ab";
        QTest::newRow("three, backspace, fourth") << "abc<d"
                                                  << "abd";
        QTest::newRow("refused characters") << "x\"'\\y"
                                            << "xy";
        QTest::newRow("backspace on empty") << "<<a"
                                            << "a";
        QTest::newRow("accented and symbols") << "è€#!"
                                              << "è€#!";
        QTest::newRow("delete adds nothing") << "ab>c"
                                             << "abc";
    }
    void passwordKeys()
    {
        QFETCH(QString, typed);
        QFETCH(QString, hidden);
        TAutenticaForm form(*access, *settings, ui);
        form.show();
        auto *pwd = form.findChild<QLineEdit *>(QStringLiteral("PwdEdit"));
        pwd->setFocus();
        // Each character of typed is turned into a key event. Plain ASCII goes through keyClicks,
        // and the two markers and non-ASCII characters are sent as explicit key events.
        for (QChar c : typed) {
            if (c == QLatin1Char('<'))
                QTest::keyClick(pwd, Qt::Key_Backspace);
            else if (c == QLatin1Char('>')) // as X11 sends it: with the text "\x7f"
                QTest::sendKeyEvent(QTest::Click, pwd, Qt::Key_Delete, QChar(0x7f), Qt::NoModifier);
            else if (c.unicode() < 0x80)
                QTest::keyClicks(pwd, QString(c));
            else // QTest only types ASCII: send the key event the keyboard would
                QTest::sendKeyEvent(QTest::Click, pwd, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        // The real text lives only in hiddenPassword. The line edit shows one '*' per kept
        // character: "abc<d" keeps "abd" and shows "***".
        QCOMPARE(form.hiddenPassword(), hidden);
        QCOMPARE(pwd->text(), QString(hidden.size(), QLatin1Char('*')));
    }

    void composedLettersCountAndPastesDoNot()
    {
        settings->WriteRootValue(setting::kUser, QStringLiteral("old@studio.it"));
        settings->WriteRootValue(setting::kPwd, QStringLiteral("old"));
        TAutenticaForm form(*access, *settings, ui);
        form.show();
        auto *pwd = form.findChild<QLineEdit *>(QStringLiteral("PwdEdit"));
        QInputMethodEvent composed; // a letter made with a dead key
        composed.setCommitString(QStringLiteral("è"));
        // Text committed by an input method counts as typed, just like a key press.
        QApplication::sendEvent(pwd, &composed);
        QCOMPARE(form.hiddenPassword(), QStringLiteral("è"));
        QCOMPARE(pwd->text(), QStringLiteral("*"));

        // A middle-click paste neither shows its text nor passes for a typed password: with
        // the hidden password empty the stored pair would be checked and then overwritten.
        QTest::keyClick(pwd, Qt::Key_Backspace);
        // insert() stands for a paste. It leaves the visible text empty and adds nothing to the
        // hidden password.
        pwd->insert(QStringLiteral("incollata"));
        QCOMPARE(pwd->text(), QString());
        QTest::keyClicks(form.findChild<QLineEdit *>(QStringLiteral("UserEdit")),
                         QStringLiteral("new@studio.it"));
        // ModalHelper closes the coming message box with Return and records its title and text.
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        form.findChild<QPushButton *>(QStringLiteral("OKBT"))->click();
        QCOMPARE(modal.text(), QStringLiteral("Inserire la password"));
        // The check fails before any request goes out, and neither stored value is touched.
        QVERIFY(server->requests.isEmpty());
        QCOMPARE(settings->ReadRootValue(setting::kUser), QStringLiteral("old@studio.it"));
        QCOMPARE(settings->ReadRootValue(setting::kPwd), QStringLiteral("old"));
    }

    void everyWayOutButOkIsResultTwo_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("NUOVO UTENTE") << "Nuovo_Button";
        QTest::newRow("Annulla") << "AnnullaBt";
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("title bar") << "close";
    }
    void everyWayOutButOkIsResultTwo()
    {
        QFETCH(QString, way);
        // The icon theme is broken only while the form is being built, then restored at once. The
        // button icons checked next therefore must not depend on the desktop theme.
        const QString theme = QIcon::themeName();
        QIcon::setThemeName(QStringLiteral("tavix-no-such-theme")); // a desktop without icons
        Browser browser;
        // Both schemes are routed to the local Browser, so no real browser opens and each opened
        // URL can be checked.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        TAutenticaForm form(*access, *settings, ui);
        QIcon::setThemeName(theme);
        for (const char *button : {"OKBT", "AnnullaBt", "HelpBT"}) // pictures without a theme too
            QVERIFY(!form.findChild<QPushButton *>(QLatin1String(button))->icon().isNull());
        form.show();
        // The form must be the active window before Esc can reach it.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClicks(form.findChild<QLineEdit *>(QStringLiteral("UserEdit")),
                         QStringLiteral("geo@studio.it"));
        if (way == QLatin1String("Esc"))
            QTest::keyClick(&form, Qt::Key_Escape);
        else if (way == QLatin1String("close"))
            form.close();
        else
            form.findChild<QPushButton *>(way)->click();
        // The handlers are removed before the checks, so an early return from a failed QVERIFY
        // does not leave them pointing at the local browser once it is destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), 2);
        // Only the NUOVO UTENTE button opens a page, newUserPage(); every other way out opens
        // nothing.
        QCOMPARE(browser.opened, way == QLatin1String("Nuovo_Button")
                                     ? QList<QUrl>{QUrl(newUserPage())}
                                     : QList<QUrl>{});
        QVERIFY(server->requests.isEmpty());
        // The user typed before leaving is never stored, and the registered flag stays off.
        QVERIFY(settings->ReadRootValue(setting::kUser).isEmpty());
        QVERIFY(!settings->ReadRegistered());
    }

    void okWithEmptyFieldsNamesTheUserFirst()
    {
        TAutenticaForm form(*access, *settings, ui);
        form.show();
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        form.findChild<QPushButton *>(QStringLiteral("OKBT"))->click();
        QVERIFY(modal.seen());
        // With both fields empty the message asks for the user name, not the password.
        QCOMPARE(modal.text(), QStringLiteral("Inserire il nome utente (e-mail)"));
        QVERIFY(form.isVisible());
        QVERIFY(server->requests.isEmpty());
    }

    void acceptedUserIsStored()
    {
        // A lower-case "ok" prefix is still accepted as success, as result 1 below shows.
        answer = "ok Benvenuto";
        TAutenticaForm form(*access, *settings, ui);
        form.show();
        QTest::keyClicks(form.findChild<QLineEdit *>(QStringLiteral("UserEdit")),
                         QStringLiteral("geo@studio.it"));
        QTest::keyClicks(form.findChild<QLineEdit *>(QStringLiteral("PwdEdit")),
                         QStringLiteral("s3greta"));
        form.findChild<QPushButton *>(QStringLiteral("OKBT"))->click();
        QCOMPARE(form.result(), 1);
        // The first request carries the typed password in its pwd query item.
        QCOMPARE(sentPassword(server->requests.value(0)), QStringLiteral("s3greta"));
        QCOMPARE(settings->ReadRootValue(setting::kUser), QStringLiteral("geo@studio.it"));
        QCOMPARE(settings->ReadRootValue(setting::kPwd), QStringLiteral("s3greta"));
        QVERIFY(settings->ReadRegistered());
    }

    void refusedPasswordOverwritesNothing()
    {
        // For a reply starting "KO" the text after the prefix is shown in a box titled "Errore",
        // and the form stays open.
        answer = "KO Password errata";
        settings->WriteRootValue(setting::kUser, QStringLiteral("old@studio.it"));
        settings->WriteRootValue(setting::kPwd, QStringLiteral("old"));
        TAutenticaForm form(*access, *settings, ui);
        form.show();
        auto *user = form.findChild<QLineEdit *>(QStringLiteral("UserEdit"));
        auto *pwd = form.findChild<QLineEdit *>(QStringLiteral("PwdEdit"));
        QTest::keyClicks(user, QStringLiteral("new@studio.it"));
        QTest::keyClicks(pwd, QStringLiteral("wrong"));
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        form.findChild<QPushButton *>(QStringLiteral("OKBT"))->click();
        QVERIFY(modal.seen());
        QCOMPARE(modal.title(), QStringLiteral("Errore"));
        QCOMPARE(modal.text(), QStringLiteral("Password errata"));
        QVERIFY(form.isVisible());
        QCOMPARE(user->text(), QStringLiteral("new@studio.it"));
        // After a refusal the password is cleared both on screen and in the hidden copy, while the
        // user name stays as typed.
        QCOMPARE(pwd->text(), QString());
        QCOMPARE(form.hiddenPassword(), QString());
        QCOMPARE(settings->ReadRootValue(setting::kUser), QStringLiteral("old@studio.it"));
        QCOMPARE(settings->ReadRootValue(setting::kPwd), QStringLiteral("old"));
    }
};

QTEST_MAIN(TestAutentica)
#include "tst_autentica.moc"
