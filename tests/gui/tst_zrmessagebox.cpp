/*
 * Checks the application's message box through the blocking ZRMessageBox call, answered by keys
 * from a ModalHelper, and through a TZRMessageBox_Form built directly. On that form, the buttons,
 * the default button, the pictures, the title and the text follow the flags and strings passed to
 * setMessage. The last test routes an error through the notifier, so the same box comes up from
 * the notification call and shows its error picture.
 */
#include "ModalHelper.h"
#include "RecordingNotifier.h"
#include "ui/controls/PictureAnimator.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/controls/ZRMessageBoxNotifier.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <algorithm>

namespace {

// Looks at every button child of the box, not only the one the key was meant for.
bool aButtonIsDown(const QWidget *box)
{
    const QList<QAbstractButton *> buttons = box->findChildren<QAbstractButton *>();
    return std::any_of(buttons.begin(), buttons.end(), [](auto *b) { return b->isDown(); });
}

} // namespace

class TestZRMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void layoutFollowsFlags();
    void textAndCaption();
    void notifierShowsErrorBox();
};

void TestZRMessageBox::answers_data()
{
    // Each row gives the flags, one key with its modifiers, whether that key alone closes the box,
    // and the value the call must return.
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("keyCloses");
    QTest::addColumn<int>("result");

    const int none = Qt::NoModifier, alt = Qt::AltModifier;
    QTest::newRow("0 Enter") << 0 << int(Qt::Key_Return) << none << true << 1;
    // Esc does nothing without a Cancel or No button; the close control then answers Cancel.
    QTest::newRow("0 Esc, then close") << 0 << int(Qt::Key_Escape) << none << false << 2;
    QTest::newRow("2 Esc, then close") << 2 << int(Qt::Key_Escape) << none << false << 2;
    QTest::newRow("68 Enter") << 68 << int(Qt::Key_Return) << none << true << 6;
    QTest::newRow("68 Esc") << 68 << int(Qt::Key_Escape) << none << true << 7;
    QTest::newRow("0x103 Enter") << 0x103 << int(Qt::Key_Return) << none << true << 7;
    QTest::newRow("0x103 Esc") << 0x103 << int(Qt::Key_Escape) << none << true << 7;
    QTest::newRow("0x201 Esc") << 0x201 << int(Qt::Key_Escape) << none << true << 2;
    // No default button: Enter answers nothing, although the focused OK could take the mark.
    QTest::newRow("0x201 Enter, then close") << 0x201 << int(Qt::Key_Return) << none << false << 2;
    QTest::newRow("0x50 Enter") << 0x50 << int(Qt::Key_Return) << none << true << 1;
    // Alt with a letter presses the button whose text carries that access key.
    QTest::newRow("52 Alt+N") << 52 << int(Qt::Key_N) << alt << true << 7;
    QTest::newRow("2 Alt+G") << 2 << int(Qt::Key_G) << alt << true << 5;
}

void TestZRMessageBox::answers()
{
    QFETCH(int, flags);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, keyCloses);
    QFETCH(int, result);

    bool closedByKey = false;
    // Runs once the box is up: it sends the key, waits out any animated click, then records
    // whether the key closed the box and, if not, closes it, so the blocking call always returns.
    ModalHelper modal([&](QWidget *box) {
        ModalHelper::pressKey(box, key, Qt::KeyboardModifiers(modifiers));
        // Access keys press their button with a short animated click: the button stays down
        // until its click.
        QTRY_VERIFY_WITH_TIMEOUT(!aButtonIsDown(box), ModalHelper::kBoundMs);
        closedByKey = !box->isVisible();
        if (!closedByKey)
            box->close(); // the title bar's close control
    });
    // The call has no parent, the text "Testo" and the title "Avviso"; its return value is
    // whatever the key or the close control answered.
    QCOMPARE(ZRMessageBox(nullptr, QStringLiteral("Testo"), QStringLiteral("Avviso"), flags),
             result);
    QVERIFY(modal.seen());
    // The box must be gone by the time the call returns.
    QVERIFY(!modal.leftOpen());
    QCOMPARE(closedByKey, keyCloses);
}

void TestZRMessageBox::layoutFollowsFlags()
{
    // These forms are never shown; setMessage lays them out at once, so sizes and positions can be
    // read straight away.
    TZRMessageBox_Form one;
    one.setMessage(QStringLiteral("x"), QStringLiteral("y"), 0);
    // Flag 0 gives a single default button, 75 wide at x 123, and no visible picture.
    QCOMPARE(one.size(), QSize(419, 146));
    QCOMPARE(one.buttons().size(), 1);
    QCOMPARE(one.buttons()[0]->geometry().left(), 123);
    QCOMPARE(one.buttons()[0]->width(), 75);
    QVERIFY(one.buttons()[0]->isDefault());
    // isVisibleTo the form rather than isVisible, because the form itself is never shown.
    for (auto *picture : one.findChildren<PictureAnimator *>())
        QVERIFY2(!picture->isVisibleTo(&one), qPrintable(picture->objectName()));

    TZRMessageBox_Form three;
    three.setMessage(QStringLiteral("x"), QStringLiteral("y"), 0x103);
    QCOMPARE(three.buttons().size(), 3);
    // The third button sits at x 222, and the second button, not the first, carries the default
    // mark.
    QCOMPARE(three.buttons()[2]->geometry().left(), 222);
    QVERIFY(!three.buttons()[0]->isDefault());
    QVERIFY(three.buttons()[1]->isDefault());

    TZRMessageBox_Form noDefault;
    noDefault.setMessage(QStringLiteral("x"), QStringLiteral("y"), 0x201);
    for (auto *button : noDefault.buttons())
        QVERIFY(!button->isDefault());

    TZRMessageBox_Form info;
    info.setMessage(QStringLiteral("x"), QStringLiteral("y"), 68);
    // 68 shows the information picture, running, and puts "&Si" on the first button, while the
    // error picture stays hidden.
    auto *picture = info.findChild<PictureAnimator *>(QStringLiteral("Information_RxGIFAnimator"));
    QVERIFY(picture);
    QVERIFY(picture->isVisibleTo(&info));
    QVERIFY(picture->isRunning());
    QCOMPARE(info.buttons()[0]->text(), QStringLiteral("&Si"));
    QVERIFY(!info.findChild<PictureAnimator *>(QStringLiteral("Error_RxGIFAnimator"))
                 ->isVisibleTo(&info));
}

void TestZRMessageBox::textAndCaption()
{
    TZRMessageBox_Form box;
    QCOMPARE(box.windowTitle(), QStringLiteral("ATTENZIONE"));
    // CR LF splits the text into two lines of the read-only memo, and the title argument replaces
    // ATTENZIONE, the caption the form has before any message.
    box.setMessage(QStringLiteral("Prima riga\r\nSeconda riga"), QStringLiteral("ERRORE"), 16);
    QCOMPARE(box.windowTitle(), QStringLiteral("ERRORE"));
    auto *memo = box.findChild<QPlainTextEdit *>(QStringLiteral("Text_Memo"));
    QVERIFY(memo);
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->document()->blockCount(), 2);
    QCOMPARE(memo->document()->firstBlock().text(), QStringLiteral("Prima riga"));
}

void TestZRMessageBox::notifierShowsErrorBox()
{
    ZRMessageBoxNotifier notifier;
    // The previous notifier is kept and put back before any check, so a failing check cannot leave
    // the global notifier pointing at this local.
    tavix::Notifier *previous = tavix::setNotifier(&notifier);
    bool errorPicture = false;
    ModalHelper modal([&](QWidget *box) {
        errorPicture =
            box->findChild<PictureAnimator *>(QStringLiteral("Error_RxGIFAnimator"))->isVisible();
        // Closing with OK ends the box, so notifyError can return.
        ModalHelper::clickButton(box, QStringLiteral("OK"));
    });
    tavix::notifyError(QStringLiteral("Errore"), QStringLiteral("Interrogazione fallita"));
    tavix::setNotifier(previous);
    QVERIFY(modal.seen());
    QCOMPARE(modal.title(), QStringLiteral("Errore"));
    QCOMPARE(modal.text(), QStringLiteral("Interrogazione fallita"));
    QVERIFY(errorPicture);
}

QTEST_MAIN(TestZRMessageBox)
#include "tst_zrmessagebox.moc"
