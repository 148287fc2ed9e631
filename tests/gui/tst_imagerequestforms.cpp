#include "LoopbackHttpServer.h"
#include "ModalHelper.h"
#include "WebEngineTestSetup.h"

#include "account/Help.h"
#include "card/CRDelImgRequest.h"
#include "card/CREditMotivazione.h"
#include "service/ServiceConstants.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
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
};

void TestImageRequestForms::reasonDialogWantsAText()
{
    TMotivazioneForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Motivo della sostituzione"));
    form.show();
    auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo"));
    auto *ok = form.findChild<QPushButton *>(QStringLiteral("OkBT"));
    QVERIFY(memo && ok && ok->isDefault());

    for (const QString &blank : {QString(), QStringLiteral("  \n ")}) {
        memo->setPlainText(blank);
        ModalHelper box([](QWidget *b) { ModalHelper::pressKey(b, Qt::Key_Return); });
        ok->click();
        QVERIFY(box.seen());
        QCOMPARE(box.title(), QStringLiteral("AVVISO"));
        QVERIFY(box.text().contains(
            QStringLiteral("Senza un testo la sostituzione dell'immagine non sarà presa in considerazione")));
        QVERIFY(form.isVisible());
    }
    memo->setPlainText(QStringLiteral("Foto di un altro punto"));
    ok->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), 1);

    TMotivazioneForm cancelled;
    cancelled.show();
    cancelled.findChild<QPushButton *>(QStringLiteral("AnnullaBt"))->click();
    QCOMPARE(cancelled.result(), 2);
}

void TestImageRequestForms::reasonDialogKeepsAtMost255Characters()
{
    TMotivazioneForm form;
    form.findChild<QPlainTextEdit *>(QStringLiteral("Memo"))->setPlainText(QString(300, u'x'));
    QCOMPARE(form.text().size(), 255);
}

// The page of the service loads in the web view, for the user named in its address even when
// the name holds characters that mean something in an address.
void TestImageRequestForms::deletionWindowShowsTheUsersPage()
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request &) {
        return LoopbackHttpServer::Response{
            200, "<html><body><h1>Richiesta</h1><form method=\"post\"></form></body></html>",
            "text/html; charset=UTF-8"};
    });
    setServiceBaseOverride(server.url().toString());
    TCRDelImgRequestForm form(QStringLiteral("a&b#c+d@studio.it"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Richiesta di cancellazione di un'immagine"));
    QCOMPARE(HelpTopicOf(&form), 27);
    QSignalSpy loaded(form.browser()->page(), &QWebEnginePage::loadFinished);
    form.show();
    QCOMPARE(form.size(), QSize(535, 566));
    QVERIFY(loaded.wait(60000));
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(server.requests.value(0).target, QByteArray("/cancellazione.php?user=a%26b%23c%2Bd%40studio.it"));

    form.findChild<QPushButton *>(QStringLiteral("SpeedButton1"))->click();
    QVERIFY(!form.isVisible());
    setServiceBaseOverride(QString());
}

int main(int argc, char **argv)
{
    prepareWebEngineForTests();
    QApplication app(argc, argv);
    TestImageRequestForms test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_imagerequestforms.moc"
