/*
 * Tests for the borderless wait window. They check its default look, and that withWaitWindow shows
 * the window with a wait cursor, keeps it animating while a callback blocks, and removes both the
 * window and the cursor afterwards, even when the callback throws. They also check that
 * WaitWindowScope centres the window on a shown owner, or otherwise on the main window.
 * openWaitWindow finds the visible form among the top-level widgets, and blockUntil imitates a
 * blocking network call inside the callback.
 */
#include "ui/controls/CRAttendere.h"
#include "ui/controls/SearchAnimator.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

namespace {

// Returns the first visible wait form among the top-level widgets, or null. It is called inside
// the work, where the form must be found, and again after the work, where it must be gone.
TAttendereForm *openWaitWindow()
{
    const QList<QWidget *> tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops)
        if (auto *form = qobject_cast<TAttendereForm *>(w); form && form->isVisible())
            return form;
    return nullptr;
}

// A blocking request as the transport makes it: a nested loop that shuts out user input, here
// until `done` holds (or a bound that only a broken test reaches).
void blockUntil(const std::function<bool()> &done)
{
    // Timers still fire under ExcludeUserInputEvents, so the 10 ms poll and any animation timer
    // keep running while keyboard and mouse events are held back.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(10);
    // This 60-second quit is only a bound for a broken test: normally the poll quits the loop as
    // soon as done() holds.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

class TestAttendere : public QObject
{
    Q_OBJECT
private slots:
    void defaultTextHasEmptyFirstLine();
    void showsDuringWorkAndCleansUp();
    void cleansUpWhenWorkFails();
    void centredOnOwner_data();
    void centredOnOwner();
};

void TestAttendere::defaultTextHasEmptyFirstLine()
{
    TAttendereForm form;
    // The default text starts with a newline, so its first line is empty.
    QCOMPARE(form.text(), QStringLiteral("\nAttendi, sto ricercando i dati..."));
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(form.size(), QSize(427, 155));
    auto *label = form.findChild<QLabel *>(QStringLiteral("Label1"));
    QVERIFY(label);
    QVERIFY(label->font().bold());
}

void TestAttendere::showsDuringWorkAndCleansUp()
{
    const QString text = QStringLiteral("Attendere, download in corso...");
    int startFrame = -1;
    // Each failed check inside the callback returns its own code: -1 means no window, -2 means
    // wrong text or no animation or no wait cursor, -3 means a frame that never moved. The
    // QCOMPARE against 42 then shows which check failed.
    const int answer = withWaitWindow(nullptr, text, [&] {
        TAttendereForm *form = openWaitWindow();
        if (!form)
            return -1;
        if (form->text() != text || !form->isAnimating() || !QApplication::overrideCursor() ||
            QApplication::overrideCursor()->shape() != Qt::WaitCursor)
            return -2;
        auto *animation = form->findChild<SearchAnimator *>(QStringLiteral("Animate"));
        startFrame = animation->frame();
        // The wait ends only once the animator's frame differs from the one at the start, which
        // proves that the animation is driven while the nested loop is running.
        blockUntil([&] { return animation->frame() != startFrame; });
        // The animation went on moving while the request blocked.
        return animation->frame() != startFrame ? 42 : -3;
    });
    QCOMPARE(answer, 42);
    QCOMPARE(openWaitWindow(), nullptr);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestAttendere::cleansUpWhenWorkFails()
{
    bool thrown = false;
    try {
        // The exception has to pass out of withWaitWindow with its own type, or the catch below
        // would miss it and thrown would stay false.
        withWaitWindow(nullptr, QString(), []() -> int { throw std::runtime_error("rete"); });
    } catch (const std::runtime_error &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(openWaitWindow(), nullptr);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// There are three kinds of owner: a shown dialog, no owner at all, and a dialog that exists but
// has never been shown.
void TestAttendere::centredOnOwner_data()
{
    QTest::addColumn<QString>("owner");
    QTest::newRow("a window on screen") << "shown";
    QTest::newRow("none: the main window") << "none";
    // A dialog that looks something up before it opens has no place on screen yet.
    QTest::newRow("a dialog not yet open: the main window") << "hidden";
}

void TestAttendere::centredOnOwner()
{
    QFETCH(QString, owner);
    QMainWindow main;
    main.setGeometry(40, 30, 500, 400);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QDialog dialog(&main);
    dialog.setGeometry(600, 320, 300, 200);
    // Only the "shown" row shows the dialog. In the "hidden" row the dialog has a geometry but no
    // window on screen.
    if (owner == u"shown") {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    // The wait window is expected over the dialog only when the dialog is shown. For "hidden" the
    // dialog is still passed to the scope, yet the main window is the expected centre.
    const QWidget *expected = owner == u"shown" ? static_cast<QWidget *>(&dialog) : &main;
    WaitWindowScope scope(owner == u"none" ? nullptr : &dialog);
    const QPoint delta =
        scope.form()->frameGeometry().center() - expected->frameGeometry().center();
    QVERIFY2(delta.manhattanLength() <= 2,
             qPrintable(QStringLiteral("off by %1,%2").arg(delta.x()).arg(delta.y())));
}

QTEST_MAIN(TestAttendere)
#include "tst_attendere.moc"
