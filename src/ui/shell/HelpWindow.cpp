/*
 * A separate, non-modal help viewer built on the designer form's text browser. showPage loads
 * pages and puts an in-place notice instead when a local help file is absent, while the browser's
 * own history drives the back and forward buttons. Each change of source renames the window after
 * the page's document title and clears the search message. Typing, Return, the arrow buttons and
 * the shortcuts all search through find, which moves the browser's selection and goes round the
 * page once, and they report through showSearchOutcome. When a modal dialog blocks the window,
 * event queues joinActiveModalDialog so the help becomes that dialog's transient and can still be
 * read.
 */
#include "ui/shell/HelpWindow.h"

#include "core/help/HelpPages.h"
#include "ui_HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QWindow>

// Qt::Window makes the widget a top-level window of its own even when it has a parent, so it is
// never drawn inside the caller.
HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window), m_ui(new Ui::HelpWindow)
{
    m_ui->setupUi(this);
    // An open help window must not keep the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The window deletes itself as the application is about to quit; because the window is the
    // connection's context object, the connection ends if the window is destroyed some other way
    // first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delete this; });

    QStyle *st = style();
    m_ui->Indice_SB->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
    m_ui->Indietro_SB->setIcon(st->standardIcon(QStyle::SP_ArrowBack));
    m_ui->Avanti_SB->setIcon(st->standardIcon(QStyle::SP_ArrowForward));
    m_ui->CercaPrec_SB->setIcon(st->standardIcon(QStyle::SP_ArrowUp));
    m_ui->CercaSucc_SB->setIcon(st->standardIcon(QStyle::SP_ArrowDown));
    // Both history buttons start disabled; from then on the browser's backwardAvailable and
    // forwardAvailable signals switch them.
    m_ui->Indietro_SB->setEnabled(false);
    m_ui->Avanti_SB->setEnabled(false);

    QTextBrowser *page = m_ui->Pagina_Browser;
    connect(page, &QTextBrowser::backwardAvailable, m_ui->Indietro_SB, &QWidget::setEnabled);
    connect(page, &QTextBrowser::forwardAvailable, m_ui->Avanti_SB, &QWidget::setEnabled);
    // A "not found" message belongs to the previous page, so every new source clears it along with
    // renaming the window.
    connect(page, &QTextBrowser::sourceChanged, this, [this] {
        updateTitle();
        showSearchOutcome(true);
    });
    connect(m_ui->Indice_SB, &QToolButton::clicked, this, &HelpWindow::showIndex);
    connect(m_ui->Indietro_SB, &QToolButton::clicked, page, &QTextBrowser::backward);
    connect(m_ui->Avanti_SB, &QToolButton::clicked, page, &QTextBrowser::forward);

    // Both setup steps use the form's widgets, so they must run after setupUi.
    setupActions();
    setupSearch();
}

HelpWindow::~HelpWindow() = default;

QTextBrowser *HelpWindow::browser() const
{
    return m_ui->Pagina_Browser;
}

void HelpWindow::showPage(const QUrl &url)
{
    QTextBrowser *page = m_ui->Pagina_Browser;
    // Only local URLs are checked. The folder is HTML-escaped and shown with native separators, so
    // a path containing & or < reads literally in the notice.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        page->setHtml(tr("<h2>Guida non disponibile</h2><p>Le pagine della guida non si trovano "
                         "nella cartella %1. Reinstallare il programma.</p>")
                          .arg(QDir::toNativeSeparators(HelpFolder()).toHtmlEscaped()));
        updateTitle();
        m_noticeShown = true;
        return;
    }
    // A request for the address already shown normally does nothing. After the notice it reloads
    // instead: for example, if the index was missing and its files are then restored, showIndex
    // finds source() equal to the URL and reload() reads the file again.
    if (page->source() != url)
        page->setSource(url);
    else if (m_noticeShown)
        page->reload(); // the notice replaced the page without changing its address
    m_noticeShown = false;
}

// Centres on the frame of the caller's top-level window; with no caller it uses the available area
// of this window's screen, and with neither it leaves the position alone. Example: an owner frame
// at 0,0 of 1000×800 has centre (499,399); a 400×300 window has rect centre (199,149), so it moves
// to (300,250).
void HelpWindow::placeOver(QWidget *caller)
{
    QWidget *owner = caller ? caller->window() : nullptr;
    const QRect area =
        owner ? owner->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
}

void HelpWindow::joinActiveModalDialog()
{
    // No native window exists yet, so there is no transient parent to set.
    QWindow *handle = windowHandle();
    if (!handle)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    // The help never becomes its own host. With no other modal dialog active the transient parent
    // is reset to null, and the comparison skips setTransientParent when nothing would change.
    QWindow *host = modal && modal != this ? modal->window()->windowHandle() : nullptr;
    if (handle->transientParent() != host)
        handle->setTransientParent(host);
}

// The join is queued to run from the event loop after this event, and the event still goes to the
// base class so Qt handles the blocking as usual.
bool HelpWindow::event(QEvent *event)
{
    // A dialog opened while the help is up (the settings at the first start) would block it.
    if (event->type() == QEvent::WindowBlocked)
        QMetaObject::invokeMethod(this, &HelpWindow::joinActiveModalDialog, Qt::QueuedConnection);
    return QWidget::event(event);
}

void HelpWindow::setupActions()
{
    // Each shortcut is a QAction owned by and added to the window with WindowShortcut context, so
    // it fires wherever the focus is inside the help window, the browser and the search field
    // included.
    auto addShortcut = [this](const QKeySequence &keys, auto slot) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    QTextBrowser *page = m_ui->Pagina_Browser;
    addShortcut(QKeySequence::Back, [page] { page->backward(); });
    addShortcut(QKeySequence::Forward, [page] { page->forward(); });
    // Alt+Home does what the contents button does.
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Home), [this] { showIndex(); });
    // Selecting the field's text means that typing replaces the previous search instead of
    // extending it.
    addShortcut(QKeySequence::Find, [this] {
        m_ui->Cerca_Edit->setFocus();
        m_ui->Cerca_Edit->selectAll();
    });
    // The found flag that findNext and findPrevious return is not needed here; they already show
    // the outcome.
    addShortcut(QKeySequence::FindNext, [this] { findNext(); });
    addShortcut(QKeySequence::FindPrevious, [this] { findPrevious(); });
}

// Esc with any modifier held is not taken here and goes on to the base class.
void HelpWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc reaches the window from any of its controls, none of which uses it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::setupSearch()
{
    QLineEdit *edit = m_ui->Cerca_Edit;
    // Typing searches as the text grows, from where the last match began.
    connect(edit, &QLineEdit::textEdited, this, [this] { showSearchOutcome(find({}, true)); });
    // Return moves on past the current match, whereas typing stays on the match being extended.
    connect(edit, &QLineEdit::returnPressed, this, &HelpWindow::findNext);
    connect(m_ui->CercaSucc_SB, &QToolButton::clicked, this, &HelpWindow::findNext);
    connect(m_ui->CercaPrec_SB, &QToolButton::clicked, this, &HelpWindow::findPrevious);
}

void HelpWindow::showIndex()
{
    showPage(HelpIndexUrl());
}

// Example: a page titled "Triangolo" gives "Guida di Tavix - Triangolo". A page without a title,
// such as the missing-help notice, gives the plain name.
void HelpWindow::updateTitle()
{
    const QString title = m_ui->Pagina_Browser->documentTitle();
    setWindowTitle(title.isEmpty() ? tr("Guida di Tavix") : tr("Guida di Tavix - %1").arg(title));
}

bool HelpWindow::findNext()
{
    // No flags means searching forward from the cursor, which sits at the end of the current
    // match, so the same match is not found again.
    const bool found = find({}, false);
    showSearchOutcome(found);
    return found;
}

bool HelpWindow::findPrevious()
{
    const bool found = find(QTextDocument::FindBackward, false);
    showSearchOutcome(found);
    return found;
}

// An empty search text clears the selection and counts as found, so any "not found" message
// disappears. With fromSelectionStart, the cursor first collapses to where the current match
// begins, so a longer text can extend the same match: with "tri" selected from position 40, typing
// "a" searches "tria" from 40 and selects 40–44.
bool HelpWindow::find(QTextDocument::FindFlags flags, bool fromSelectionStart)
{
    const QString text = m_ui->Cerca_Edit->text();
    QTextBrowser *page = m_ui->Pagina_Browser;
    QTextCursor cursor = page->textCursor();
    if (text.isEmpty()) {
        cursor.clearSelection();
        page->setTextCursor(cursor);
        return true;
    }
    if (fromSelectionStart) {
        // Setting the position without an anchor mode drops the selection.
        cursor.setPosition(cursor.selectionStart());
        page->setTextCursor(cursor);
    }
    if (page->find(text, flags))
        return true;
    // Go round the page once: from the other end.
    QTextCursor restart(page->document());
    restart.movePosition(flags.testFlag(QTextDocument::FindBackward) ? QTextCursor::End
                                                                     : QTextCursor::Start);
    page->setTextCursor(restart);
    if (page->find(text, flags))
        return true;
    // Both attempts failed, so the cursor and selection the user had are put back and the previous
    // match stays selected.
    page->setTextCursor(cursor);
    return false;
}

void HelpWindow::showSearchOutcome(bool found)
{
    // An empty text hides the message when the search succeeded.
    m_ui->Esito_Label->setText(found ? QString() : tr("Testo non trovato"));
}
