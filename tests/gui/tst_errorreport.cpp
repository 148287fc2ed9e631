/*
 * Checks that a tavix::Error thrown from a callback in the event loop is caught and reported in a
 * message box with the error's text, and that the loop then goes on to run later callbacks.
 */
#include "ModalHelper.h"

#include "core/service/Error.h"
#include "ui/shell/TavixApplication.h"

#include <QTest>
#include <QTimer>

class TestErrorReport : public QObject
{
    Q_OBJECT
private slots:
    void anEscapedErrorIsReportedAndTheLoopGoesOn()
    {
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });

        bool afterwards = false;
        // The 0 ms timer throws first. The 50 ms one only sets afterwards if the loop survived the
        // exception.
        QTimer::singleShot(0, this,
                           [] { throw tavix::Error(QStringLiteral("Campo 'PF' non trovato")); });
        QTimer::singleShot(50, this, [&] { afterwards = true; });
        QTRY_VERIFY_WITH_TIMEOUT(afterwards, ModalHelper::kBoundMs);
        QVERIFY(modal.seen());
        QCOMPARE(modal.text(), QStringLiteral("Campo 'PF' non trovato"));
    }
};

int main(int argc, char **argv)
{
    // A TavixApplication is built instead of using QTEST_MAIN, so its own handling of escaped
    // errors applies while the tests run.
    TavixApplication app(argc, argv);
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_errorreport.moc"
