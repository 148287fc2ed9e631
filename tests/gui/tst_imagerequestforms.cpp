/*
 * Checks two request windows. One is the reason dialog, which refuses an empty or blank reason and
 * caps the text at 255 characters. The other is the deletion-request window, which loads the
 * service page for one user into a web view. The web tests start a LoopbackHttpServer and point
 * the service base at it with setServiceBaseOverride, then watch the page's loadFinished signal
 * through a QSignalSpy. Each web test resets the override to an empty string at the end so that
 * the next test starts without it.
 */
#include "LoopbackHttpServer.h"
#include "ModalHelper.h"
#include "WebEngineTestSetup.h"

#include "core/service/ServiceConstants.h"
#include "ui/card/CRDelImgRequest.h"
#include "ui/card/CREditMotivazione.h"
#include "ui/shell/Help.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace tavix;

class TestImageRequestForms : public QObject
{
    Q_OBJECT
private slots:
    void reasonDialogWantsAText();
    void reasonDialogKeepsAtMost255Characters();
    void deletionWindowShowsTheUsersPage();
    void deletionWindowSaysWhenTheServiceIsUnreachable();
};

void TestImageRequestForms::reasonDialogWantsAText()
{
    TMotivazioneForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Motivo della sostituzione"));
    form.show();
    auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo"));
    auto *ok = form.findChild<QPushButton *>(QStringLiteral("OkBT"));
    QVERIFY(memo && ok && ok->isDefault());

    // Both the null string and a text made only of spaces and newlines count as no reason; each
    // must raise the warning and leave the form open.
    for (const QString &blank : {QString(), QStringLiteral("  \n ")}) {
        memo->setPlainText(blank);
        // The helper is set up before the click because the warning box is modal; its callback
        // presses Return to close the box so that the click can return.
        ModalHelper box([](QWidget *b) { ModalHelper::pressKey(b, Qt::Key_Return); });
        ok->click();
        QVERIFY(box.seen());
        QCOMPARE(box.title(), QStringLiteral("AVVISO"));
        QVERIFY(box.text().contains(QStringLiteral(
            "Senza un testo la sostituzione dell'immagine non sarà presa in considerazione")));
        QVERIFY(form.isVisible());
    }
    memo->setPlainText(QStringLiteral("Foto di un altro punto"));
    ok->click();
    QVERIFY(!form.isVisible());
    // The test expects a result of 1 after a valid OK here and 2 after the cancel button below.
    QCOMPARE(form.result(), 1);

    TMotivazioneForm cancelled;
    cancelled.show();
    cancelled.findChild<QPushButton *>(QStringLiteral("AnnullaBt"))->click();
    QCOMPARE(cancelled.result(), 2);
}

void TestImageRequestForms::reasonDialogKeepsAtMost255Characters()
{
    TMotivazioneForm form;
    auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo"));
    // 300 characters go in, and the form's text keeps only the first 255.
    memo->setPlainText(QString(300, u'x'));
    QCOMPARE(form.text().size(), 255);

    // Typing or pasting into a full memo takes what fits and loses nothing already written.
    memo->setPlainText(QString(250, u'a') + QStringLiteral("FINE"));
    // The memo starts at 254 characters (250 'a' plus "FINE"), so inserting "12345" at position 10
    // has room for only "1": 10 + 1 + 240 + 4 = 255, and the tail is kept.
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(10);
    memo->setTextCursor(cursor);
    memo->insertPlainText(QStringLiteral("12345"));
    QCOMPARE(form.text(),
             QString(10, u'a') + QStringLiteral("1") + QString(240, u'a') + QStringLiteral("FINE"));
    // At 255 characters a further keystroke adds nothing; the length stays 255 and "FINE" is still
    // the last word.
    QTest::keyClick(memo, Qt::Key_Z);
    QCOMPARE(form.text().size(), 255);
    QVERIFY(form.text().endsWith(QStringLiteral("FINE")));
}

// The page of the service loads in the web view, for the user named in its address with the
// account's request token, even when the name and token hold characters that mean something in
// an address.
void TestImageRequestForms::deletionWindowShowsTheUsersPage()
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request &) {
        return LoopbackHttpServer::Response{
            200, "<html><body><h1>Richiesta</h1><form method=\"post\"></form></body></html>",
            "text/html; charset=UTF-8"};
    });
    // The override must be set before the form is built so that its first request goes to the
    // loopback server.
    setServiceBaseOverride(server.url().toString());
    TCRDelImgRequestForm form(QStringLiteral("a&b#c+d@studio.it"), QStringLiteral("17-a+b/c="));
    QCOMPARE(form.windowTitle(), QStringLiteral("Richiesta di cancellazione di un'immagine"));
    QCOMPARE(HelpTopicOf(&form), 27);
    QSignalSpy loaded(form.browser()->page(), &QWebEnginePage::loadFinished);
    form.show();
    QCOMPARE(form.size(), QSize(535, 566));
    QVERIFY(loaded.wait(60000));
    QCOMPARE(loaded.first().first().toBool(), true);
    // The request target shows every reserved character percent-encoded: & as %26, # as %23, + as
    // %2B, @ as %40, / as %2F and = as %3D.
    QCOMPARE(
        server.requests.value(0).target,
        QByteArray("/cancellazione.php?user=a%26b%23c%2Bd%40studio.it&gettone=17-a%2Bb%2Fc%3D"));

    form.findChild<QPushButton *>(QStringLiteral("SpeedButton1"))->click();
    QVERIFY(!form.isVisible());
    setServiceBaseOverride(QString());
}

// A service that cannot be reached: an Italian page says so, not the engine's English one.
void TestImageRequestForms::deletionWindowSaysWhenTheServiceIsUnreachable()
{
    // The server is built only to obtain a free port and is destroyed at the end of the block, so
    // nothing listens there when the form loads.
    quint16 port = 0;
    {
        LoopbackHttpServer closed(
            [](const LoopbackHttpServer::Request &) { return LoopbackHttpServer::Response{}; });
        port = quint16(closed.url().port());
    }
    setServiceBaseOverride(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    TCRDelImgRequestForm form(QStringLiteral("geo@studio.it"), QStringLiteral("17-abc"));
    QSignalSpy loaded(form.browser()->page(), &QWebEnginePage::loadFinished);
    form.show();
    // The test waits for a second loadFinished: the first reports the failed load, and the title
    // is read only after a later load has replaced the page.
    QTRY_VERIFY_WITH_TIMEOUT(loaded.size() >= 2, 60000);
    QCOMPARE(loaded.first().first().toBool(), false);
    QCOMPARE(form.browser()->title(), QStringLiteral("Pagina non raggiungibile"));
    setServiceBaseOverride(QString());
}

// A hand-written main replaces QTEST_MAIN so that prepareWebEngineForTests runs before the
// QApplication is constructed.
int main(int argc, char **argv)
{
    prepareWebEngineForTests();
    QApplication app(argc, argv);
    TestImageRequestForms test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_imagerequestforms.moc"
