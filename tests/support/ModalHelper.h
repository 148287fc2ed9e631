#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

// Acts on the next modal dialog that opens, so that no message box hangs a test:
//
//     ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
//     const int answer = ZRMessageBox(nullptr, text, caption, 68);
//     QVERIFY(modal.seen());
//     QCOMPARE(modal.text(), text);
//
// "Next" means a modal dialog other than the one that was on top when the helper was made, so
// a helper made inside one dialog acts on the box that dialog opens. The helper follows the
// dialog's own states, never a clock: it takes the dialog when it is on screen as the modal
// window, runs the action once the dialog's own event loop (exec()) runs, and knows it closed
// from its hiding, `finished` or `destroyed`. Title and text are captured before the action runs.
//
// A dialog the action leaves open (an action that failed a check, say) is closed by force and
// counted in leftOpen(): at once when the test has failed, else only after kBoundMs, a bound no
// working test comes near (a sanitizer build on a busy machine included), so that a broken test
// ends instead of hanging. Without an action the dialog is closed at once, and leftOpen() is set.
//
// When the dialog closes, the window that was active before it is made active again, as a window
// manager would (the offscreen platform leaves no window active), unless another dialog is up.
class ModalHelper : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(QWidget *dialog)>;

    // The outer bound of every wait of the GUI tests: it only ends a broken test.
    static constexpr int kBoundMs = 60000;

    explicit ModalHelper(Action action);
    ~ModalHelper() override;

    bool seen() const { return m_seen; }
    bool leftOpen() const { return m_leftOpen; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QString className() const { return m_className; }

    // The message text of a dialog: a QMessageBox's text, else the texts of its text fields
    // and labels joined by new lines.
    static QString textOf(QWidget *dialog);
    // Clicks the button whose caption, without "&", is `caption`; false when none has it.
    static bool clickButton(QWidget *dialog, const QString &caption);
    // Sends the key to the dialog's focus widget (or the dialog), as the keyboard would, once
    // the dialog is the active window.
    static void pressKey(QWidget *dialog, int key, Qt::KeyboardModifiers modifiers = {});
    // Runs what the steps so far have queued (posted calls, zero-time timers): a box they were
    // to open has then opened and been answered, so a check that none came needs no waiting.
    static void settle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isNextDialog(QObject *watched, QEvent *event) const;
    void take(QWidget *dialog);
    void capture();
    void queueAction();
    bool dialogLoopRuns() const;
    void runAction();
    void dialogClosed();
    void boundReached();
    void forceClose();

    Action m_action;
    QPointer<QWidget> m_before;
    QPointer<QWidget> m_activeBefore;
    QPointer<QWidget> m_dialog;
    QTimer m_bound;
    int m_loopLevelAtShow = 0;
    bool m_seen = false;
    bool m_actionQueued = false;
    bool m_acted = false;
    bool m_closed = false;
    bool m_leftOpen = false;
    QString m_title;
    QString m_text;
    QString m_className;
};
