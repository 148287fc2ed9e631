#include "ModalHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QThread>

ModalHelper::ModalHelper(Action action)
    : m_action(std::move(action)), m_before(QApplication::activeModalWidget()),
      m_activeBefore(QApplication::activeWindow())
{
    m_bound.setSingleShot(true);
    m_bound.setInterval(kBoundMs);
    connect(&m_bound, &QTimer::timeout, this, &ModalHelper::boundReached);
    qApp->installEventFilter(this);
}

ModalHelper::~ModalHelper()
{
    qApp->removeEventFilter(this);
    // Never leave a box open behind a finished test.
    if (m_dialog && m_dialog->isVisible())
        forceClose();
}

bool ModalHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_dialog) {
        if (!m_seen && isNextDialog(watched, event))
            take(static_cast<QWidget *>(watched));
        return false;
    }
    if (watched != m_dialog)
        return false;
    if (event->type() == QEvent::Hide) {
        dialogClosed();
    } else if (!m_acted && !m_closed) {
        // Activation, exposure, painting, unblocking: a dialog whose own loop had not started
        // when it was taken gets another look once it has.
        queueAction();
    }
    return false;
}

// A dialog is in place when it has become the modal window: ShowToParent comes after the
// window is on screen, and after anything its showing ran (a card's downloads, a note it opens).
bool ModalHelper::isNextDialog(QObject *watched, QEvent *event) const
{
    if (event->type() != QEvent::ShowToParent || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // The wait window of a transfer is modal only to keep the rest still while its "Annulla"
    // can be pressed: it is no dialog a test answers.
    return widget->isWindow() && widget != m_before && !widget->inherits("TAttendereForm") &&
           QApplication::activeModalWidget() == widget;
}

void ModalHelper::take(QWidget *dialog)
{
    qApp->removeEventFilter(this);
    m_seen = true;
    m_dialog = dialog;
    m_loopLevelAtShow = QThread::currentThread()->loopLevel();
    capture();
    dialog->installEventFilter(this);
    connect(dialog, &QObject::destroyed, this, &ModalHelper::dialogClosed);
    if (auto *box = qobject_cast<QDialog *>(dialog))
        connect(box, &QDialog::finished, this, &ModalHelper::dialogClosed);
    m_bound.start();
    queueAction();
}

void ModalHelper::capture()
{
    m_title = m_dialog->windowTitle();
    m_text = textOf(m_dialog);
    m_className = QString::fromLatin1(m_dialog->metaObject()->className());
}

// The action runs from the dialog's own event loop, as a user's input would: run any sooner (in
// its showing) and a dialog it closes would leave exec() waiting for ever.
void ModalHelper::queueAction()
{
    if (m_actionQueued || m_acted)
        return;
    m_actionQueued = true;
    QMetaObject::invokeMethod(this, &ModalHelper::runAction, Qt::QueuedConnection);
}

bool ModalHelper::dialogLoopRuns() const
{
    return m_dialog && m_dialog->isVisible() && QApplication::activeModalWidget() == m_dialog &&
           QThread::currentThread()->loopLevel() > m_loopLevelAtShow;
}

void ModalHelper::runAction()
{
    m_actionQueued = false;
    if (m_acted || m_closed || !dialogLoopRuns())
        return;
    m_acted = true;
    m_bound.stop(); // the action's own waits have their bounds
    capture();
    if (!m_action) {
        forceClose();
        return;
    }
    m_action(m_dialog);
    if (!m_dialog || m_closed || !m_dialog->isVisible())
        return;
    // Left open: at once after a failed check, else when the bound shows it never will close.
    if (QTest::currentTestFailed())
        forceClose();
    else
        m_bound.start();
}

void ModalHelper::dialogClosed()
{
    if (m_closed)
        return;
    m_closed = true;
    m_bound.stop();
    QPointer<QWidget> previous = m_activeBefore;
    QTimer::singleShot(0, [previous] {
        QWidget *modal = QApplication::activeModalWidget();
        if (previous && previous->isVisible() && !QApplication::activeWindow() &&
            (!modal || modal == previous))
            QApplication::setActiveWindow(previous);
    });
}

void ModalHelper::boundReached()
{
    if (!m_dialog || m_closed)
        return;
    qWarning("ModalHelper: %s \"%s\" %s after %d s; closed by force", qPrintable(m_className),
             qPrintable(m_title),
             m_acted ? "still open after its action" : "never ran its own loop", kBoundMs / 1000);
    forceClose();
}

void ModalHelper::forceClose()
{
    m_leftOpen = true;
    if (auto *dialog = qobject_cast<QDialog *>(m_dialog.data()))
        dialog->done(0);
    else if (m_dialog)
        m_dialog->close();
}

QString ModalHelper::textOf(QWidget *dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        return box->text();
    QStringList texts;
    const QList<QWidget *> children = dialog->findChildren<QWidget *>();
    for (QWidget *w : children) {
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            texts << plain->toPlainText();
        else if (auto *rich = qobject_cast<QTextEdit *>(w))
            texts << rich->toPlainText();
        else if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty())
            texts << label->text();
    }
    return texts.join(QLatin1Char('\n'));
}

bool ModalHelper::clickButton(QWidget *dialog, const QString &caption)
{
    const QList<QAbstractButton *> buttons = dialog->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == caption) {
            b->click();
            return true;
        }
    }
    return false;
}

void ModalHelper::pressKey(QWidget *dialog, int key, Qt::KeyboardModifiers modifiers)
{
    // Access keys and the default button answer only in the active window. A window manager
    // activates a dialog that opens; the offscreen platform may not, when another window took
    // the activation first.
    if (!dialog->isActiveWindow()) {
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog, kBoundMs))
            qWarning("ModalHelper: %s never became the active window",
                     dialog->metaObject()->className());
    }
    QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

void ModalHelper::settle()
{
    bool reached = false;
    QObject marker;
    QMetaObject::invokeMethod(
        &marker, [&reached] { reached = true; }, Qt::QueuedConnection);
    // Posted calls run in order, so those queued before the marker have run when it does; the
    // zero-time timers started before it run in the same pass.
    if (!QTest::qWaitFor([&reached] { return reached; }, kBoundMs))
        qWarning("ModalHelper: the queued work never ran");
}
