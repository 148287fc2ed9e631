/*
 * A line edit, a tool button and a label that can be linked together. An edit may chain to a next
 * edit and carry one button and one label, each placed at a chosen side beside it. Every link is
 * stored at both ends (m_next and m_linkedFrom; m_button and m_label with their m_owner), and each
 * destructor clears the far end. Any move or resize goes through SetBounds, which repositions the
 * owner or previous edit first, then the widget itself, then its partners; guard flags stop the
 * widget that started a round from being moved again. The edit also runs typing, paste and cut
 * past acceptEdit and the accepted character set, and checks mandatory fields once the focus has
 * left.
 */
#include "ui/controls/VXGenericEdit.h"
#include "ui/controls/FocusReturn.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDate>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

using tavix::Allineamento;
using tavix::EditInput;

namespace {

// Returned by author() for all three classes.
const char *const FamilyAuthor = "Tavix controls";

int gap()
{
    // Static, so it is computed once, from the primary screen's logical DPI or 96 when there is no
    // screen. Later DPI changes are not seen.
    static const int value = tavix::linkGap(
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInch()
                                         : 96.0);
    return value;
}

// The refusals of linking: a plain message window titled with the program's name.
void plainMessage(QWidget *parent, const QString &text)
{
    // No icon, and the title is the application's display name.
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

void errorMessage(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, TVXGenericEdit::tr("Errore"), text);
}

bool isDateKey(const QKeyEvent *event)
{
    const int key = event->key();
    // The modifiers must be exactly Ctrl+Shift. Any of the three keys works, and holding Alt as
    // well fails.
    return event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
           (key == Qt::Key_Comma || key == Qt::Key_Less || key == Qt::Key_Semicolon);
}

} // namespace

// ---- TVXGenericEdit --------------------------------------------------------------------------

TVXGenericEdit::TVXGenericEdit(QWidget *parent) : QLineEdit(parent)
{
    m_accepted.set();
    m_obbligatorioText = tr("Questo campo é obbligatorio!!!");
    m_refusedText = tr("Alcuni caratteri della Stringa non sono accettati!");
    setMaxLength(256);
}

TVXGenericEdit::~TVXGenericEdit()
{
    // Each link is cleared from the far side, so no partner is left pointing at this edit.
    if (m_linkedFrom)
        m_linkedFrom->m_next = nullptr;
    if (m_next)
        m_next->m_linkedFrom = nullptr;
    if (m_button)
        m_button->m_owner = nullptr;
    if (m_label)
        m_label->m_owner = nullptr;
}

QString TVXGenericEdit::author() const
{
    return QString::fromLatin1(FamilyAuthor);
}

void TVXGenericEdit::setObbligatorioText(const QString &text)
{
    // An empty text restores the default message.
    m_obbligatorioText = text.isEmpty() ? tr("Questo campo é obbligatorio!!!") : text;
}

bool TVXGenericEdit::CheckObbligatorio(const QString &text)
{
    // Only a mandatory field with empty text fails, after showing the message.
    if (!m_obbligatorio || !text.isEmpty())
        return true;
    errorMessage(this, m_obbligatorioText);
    return false;
}

bool TVXGenericEdit::CheckCaratteri(const QString &text)
{
    // Empty text counts as refused, and no message is shown.
    if (text.isEmpty())
        return false;
    // Only the first maxLength characters are checked, since the line edit keeps no more. With the
    // default 256, a 300-character candidate has 256 checked.
    const qsizetype n = qMin<qsizetype>(maxLength(), text.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (!tavix::charSetHas(m_accepted, text[i])) {
            errorMessage(this, m_refusedText);
            return false;
        }
    }
    return true;
}

// Accepts every edit. keyPressEvent, tryPaste and tryCut ask it before changing the text.
bool TVXGenericEdit::acceptEdit(EditInput, const QString &)
{
    return true;
}

void TVXGenericEdit::keyPressEvent(QKeyEvent *event)
{
    // If the date is refused, the key falls through to normal handling.
    if (isDateKey(event) && insertDate()) {
        event->accept();
        return;
    }
    // Paste and Cut keys are taken over so they pass the same tests as typing.
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        tryPaste();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        event->accept();
        tryCut();
        return;
    }
    // Only plain Backspace and Delete go to acceptEdit. With Ctrl or Alt they go on to the
    // printable-text test instead.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (plain && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        if (!acceptEdit(event->key() == Qt::Key_Backspace ? EditInput::Backspace
                                                          : EditInput::Delete)) {
            event->accept();
            return;
        }
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        // Only the event text's first character is tested.
        const QString typed = event->text().left(1);
        if (!acceptEdit(EditInput::Insert, typed)) {
            event->accept();
            return;
        }
        // A character outside the set only beeps, unlike a refused paste, which shows
        // m_refusedText.
        if (!tavix::charSetHas(m_accepted, typed.at(0))) {
            QApplication::beep();
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

bool TVXGenericEdit::insertDate()
{
    // Ten characters of digits and slashes. It is refused when the accepted set lacks any of them.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (!CheckCaratteri(today))
        return false;
    // Replaces the whole text; end(false) leaves the cursor at the end with no selection.
    setText(today);
    end(false);
    return true;
}

void TVXGenericEdit::tryPaste()
{
    if (isReadOnly())
        return;
    QString clip = QGuiApplication::clipboard()->text();
    // A cell copied from a spreadsheet ends with a line break, which a one-line field cannot
    // hold: the value alone is pasted.
    while (clip.endsWith(QLatin1Char('\n')) || clip.endsWith(QLatin1Char('\r')))
        clip.chop(1);
    if (!acceptEdit(EditInput::Insert, clip))
        return;
    // Builds the text as insert() would leave it: the selection replaced, or the clip put in at
    // the cursor.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
    // The part kept after the insertion point is at most 255 characters.
    const QString candidate = text().left(start) + clip + text().mid(end, 255);
    // insert() replaces the selection, matching the candidate just checked; on refusal,
    // CheckCaratteri has already shown its message.
    if (CheckCaratteri(candidate))
        insert(clip);
}

void TVXGenericEdit::tryCut()
{
    // Needs a selection. acceptEdit gets Cut with an empty text.
    if (!isReadOnly() && hasSelectedText() && acceptEdit(EditInput::Cut))
        cut();
}

void TVXGenericEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu's Paste and Cut go through the same tests as their keys. The actions carry no
    // names, so they are known by their (translated) captions.
    QMenu *menu = createStandardContextMenu();
    // Looked up in QLineEdit's translation context, so the captions match the menu's text in the
    // loaded language.
    const QString pasteCaption = QCoreApplication::translate("QLineEdit", "&Paste");
    const QString cutCaption = QCoreApplication::translate("QLineEdit", "Cu&t");
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        // Drops the shortcut that follows the tab in an action's text.
        const QString caption = action->text().section(QLatin1Char('\t'), 0, 0);
        if (caption != pasteCaption && caption != cutCaption)
            continue;
        // Removes the menu's own handler, so the action runs only the tested path.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        if (caption == pasteCaption)
            connect(action, &QAction::triggered, this, &TVXGenericEdit::tryPaste);
        else
            connect(action, &QAction::triggered, this, &TVXGenericEdit::tryCut);
    }
    // popup() does not block, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool TVXGenericEdit::hasLeavingFocus(const QFocusEvent *event) const
{
    // Switching windows is not leaving the field, nor is another field taking the focus back.
    return event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason && !FocusReturn::inProgress();
}

void TVXGenericEdit::focusOutEvent(QFocusEvent *event)
{
    // The base handler runs first, then the leave logic.
    QLineEdit::focusOutEvent(event);
    if (hasLeavingFocus(event))
        leaveField();
}

void TVXGenericEdit::leaveField()
{
    // Emitted on every real leave, before the mandatory check and whatever its result.
    emit exited();
    if (m_obbligatorio && text().isEmpty())
        checkMandatoryLater();
}

void TVXGenericEdit::checkMandatoryLater()
{
    // After the focus change in progress, so that the message box does not run inside it.
    QTimer::singleShot(0, this, [this] {
        // The text is tested again when the timer fires, so a value set in the meantime passes. A
        // hidden or disabled field still shows the message but does not take the focus back.
        if (!CheckObbligatorio(text()) && isEnabled() && isVisible())
            FocusReturn::to(this);
    });
}

// Linking

bool TVXGenericEdit::chains(const TVXGenericEdit *edit) const
{
    // Walks back from this edit through m_linkedFrom, this edit included.
    for (const TVXGenericEdit *e = this; e; e = e->m_linkedFrom)
        if (e == edit)
            return true;
    return false;
}

void TVXGenericEdit::setInternalLinkEdit(TVXGenericEdit *edit)
{
    // A null edit unlinks the current next edit, if any.
    if (!edit) {
        if (m_next)
            m_next->m_linkedFrom = nullptr;
        m_next = nullptr;
        return;
    }
    if (edit == m_next)
        return;
    // A chain that came back to this edit would never end.
    if (edit->m_linkedFrom || chains(edit)) {
        plainMessage(this, tr("Edit già assegnato!"));
        return;
    }
    // The replaced next edit loses its back link.
    if (m_next)
        m_next->m_linkedFrom = nullptr;
    m_next = edit;
    edit->m_linkedFrom = this;
    placeChained();
}

// Links a button or label to this edit; false when nothing new was linked.
template <typename Part>
bool TVXGenericEdit::attach(QPointer<Part> &slot, Part *part, const QString &takenMessage)
{
    // A null part releases the current one and counts as nothing new.
    if (!part) {
        if (slot)
            slot->m_owner = nullptr;
        slot = nullptr;
        return false;
    }
    // Linking the same part again returns false, so it is not placed again.
    if (part == slot)
        return false;
    // A part owned by any edit is refused with the message, since this edit's own part was handled
    // above.
    if (part->m_owner) {
        plainMessage(this, takenMessage);
        return false;
    }
    if (slot)
        slot->m_owner = nullptr;
    slot = part;
    part->m_owner = this;
    return true;
}

void TVXGenericEdit::setLinkButton(TVXGenericButton *button)
{
    // Placed only when newly linked.
    if (attach(m_button, button, tr("Bottone già assegnato!")))
        placeButton();
}

void TVXGenericEdit::setLinkLabel(TVXGenericLabel *label)
{
    if (attach(m_label, label, tr("Label già assegnata!")))
        placeLabel();
}

void TVXGenericEdit::placeChained()
{
    // placeBeside gives the top-left corner for the next edit at its own side of this one, one gap
    // away.
    const QRect r(tavix::placeBeside(geometry(), m_next->size(), m_next->m_allineamento, gap()),
                  m_next->size());
    m_next->SetBounds(r);
}

void TVXGenericEdit::placeButton()
{
    // The button takes the edit's height unless its own height lock keeps its height.
    const QSize size(m_button->width(), m_button->m_bloccaAltezza ? m_button->height() : height());
    m_button->SetBounds(
        QRect(tavix::placeBeside(geometry(), size, m_button->m_allineamento, gap()), size));
}

void TVXGenericEdit::placeLabel()
{
    m_label->SetBounds(
        QRect(tavix::placeBeside(geometry(), m_label->size(), m_label->m_allineamento, gap()),
              m_label->size()));
}

void TVXGenericEdit::takeBounds(const QRect &bounds)
{
    // The flag stops moveEvent and resizeEvent from starting another SetBounds round for this
    // setGeometry.
    m_settingBounds = true;
    setGeometry(bounds);
    m_settingBounds = false;
}

void TVXGenericEdit::SetBounds(const QRect &bounds)
{
    // The previous edit is moved first, to keep it beside this one. Its m_guardChained stops it
    // from placing this edit back, and the call repeats up the chain.
    if (TVXGenericEdit *from = m_linkedFrom) {
        from->m_guardChained = true;
        // With this edit's height lock on, the previous edit keeps its height; otherwise it takes
        // these bounds' height.
        const QSize size(from->width(), m_bloccaAltezza ? from->height() : bounds.height());
        from->SetBounds(QRect(tavix::placeOwner(bounds, size, m_allineamento, gap()), size));
        from->m_guardChained = false;
    }
    takeBounds(bounds);
    // The partner that started the round keeps the place it already set for itself. Dragging a
    // button, for example, moves the edit, its next edit and its label, but not the button.
    if (m_next && !m_guardChained)
        placeChained();
    if (m_button && !m_guardButton)
        placeButton();
    if (m_label && !m_guardLabel)
        placeLabel();
}

void TVXGenericEdit::moveEvent(QMoveEvent *event)
{
    QLineEdit::moveEvent(event);
    // Moves made by the user or a layout are turned into a full SetBounds round.
    if (!m_settingBounds)
        SetBounds(geometry());
}

void TVXGenericEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    if (!m_settingBounds)
        SetBounds(geometry());
}

void TVXGenericEdit::setAllineamento(Allineamento side)
{
    if (TVXGenericEdit *from = m_linkedFrom) {
        const bool taken = (from->m_button && from->m_button->m_allineamento == side) ||
                           (from->m_label && from->m_label->m_allineamento == side) ||
                           (from->m_linkedFrom && from->m_allineamento == tavix::opposite(side));
        if (taken) {
            plainMessage(this, tr("La posizione è già occupata da un altro componente"));
            return;
        }
    }
    m_allineamento = side;
    // Keeps this edit where it is and moves the previous edit to the new side.
    SetBounds(geometry());
}

void TVXGenericEdit::setBloccaAltezza(bool on)
{
    m_bloccaAltezza = on;
    // Turning the lock off takes the previous edit's height at once. Turning it on changes nothing
    // until the next move.
    if (!on && m_linkedFrom)
        SetBounds(QRect(pos(), QSize(width(), m_linkedFrom->height())));
}

QString TVXGenericEdit::globalText() const
{
    QString value = text();
    // Each edit's separator goes before its next edit's text: A + A's separator + B + B's
    // separator + C.
    for (const TVXGenericEdit *e = this; e->m_next; e = e->m_next)
        value += e->m_globalSeparator + e->m_next->text();
    return value;
}

void TVXGenericEdit::setGlobalText(const QString &value)
{
    int count = 0;
    for (const TVXGenericEdit *e = this; e; e = e->m_next)
        ++count;
    // Split by this edit's separator, given the number of edits from this one on, and assigned one
    // part per edit in chain order.
    const QStringList words = tavix::splitGlobalText(value, m_globalSeparator, count);
    int i = 0;
    for (TVXGenericEdit *e = this; e; e = e->m_next)
        e->setText(words[i++]);
}

// ---- partners --------------------------------------------------------------------------------

namespace {

// Whether `side` is free beside `owner` for a partner whose other partner sits at `otherSide`.
bool sideTaken(const TVXGenericEdit *owner, bool hasOther, Allineamento otherSide,
               Allineamento side)
{
    // Taken when the other partner already holds the side, or the owner's previous edit sits
    // there, which is at opposite(S) when the owner lies at side S of it.
    return (hasOther && otherSide == side) ||
           (owner->linkedFrom() && owner->allineamento() == tavix::opposite(side));
}

// A partner moving to `side` beside its edit, where the edit's other partner is `other`: true,
// after the message, when that side is taken.
template <typename Other>
bool sideRefused(QWidget *self, const TVXGenericEdit *owner, const Other *other, Allineamento side)
{
    // With no owner the move is always allowed. With no other partner its side is not used.
    if (!owner || !sideTaken(owner, other, other ? other->allineamento() : side, side))
        return false;
    plainMessage(self, TVXGenericEdit::tr("La posizione è già occupata da un altro componente"));
    return true;
}

} // namespace

TVXGenericButton::TVXGenericButton(QWidget *parent) : QToolButton(parent)
{
    // Starts flat, with "..." as its text.
    setAutoRaise(true);
    setText(QStringLiteral("..."));
}

TVXGenericButton::~TVXGenericButton()
{
    if (m_owner)
        m_owner->m_button = nullptr;
}

QString TVXGenericButton::author() const
{
    return QString::fromLatin1(FamilyAuthor);
}

void TVXGenericButton::setBloccaAltezza(bool on)
{
    m_bloccaAltezza = on;
    if (!on && m_owner)
        SetBounds(QRect(pos(), QSize(width(), m_owner->height())));
}

void TVXGenericButton::setAllineamento(Allineamento side)
{
    // A button is checked against its edit's label, and a label against its edit's button.
    if (sideRefused(this, m_owner, m_owner ? m_owner->linkLabel() : nullptr, side))
        return;
    m_allineamento = side;
    SetBounds(geometry());
}

void TVXGenericButton::SetBounds(const QRect &bounds)
{
    if (TVXGenericEdit *owner = m_owner) {
        owner->m_guardButton = true;
        // With the button's height lock on the owner keeps its height; otherwise it takes the
        // button's.
        const QSize size(owner->width(), m_bloccaAltezza ? owner->height() : bounds.height());
        // m_guardButton stops the owner from placing this button back while the owner moves.
        owner->SetBounds(QRect(tavix::placeOwner(bounds, size, m_allineamento, gap()), size));
        owner->m_guardButton = false;
    }
    m_settingBounds = true;
    setGeometry(bounds);
    m_settingBounds = false;
}

void TVXGenericButton::ButtonReleased()
{
    // Only beeps; it runs after each left-button release inside the button.
    QApplication::beep();
}

void TVXGenericButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Decided before the base handler, whose click handling may delete the button. The QPointer
    // then shows whether it still exists.
    const bool inside = event->button() == Qt::LeftButton && rect().contains(event->pos());
    QPointer<TVXGenericButton> alive(this);
    QToolButton::mouseReleaseEvent(event);
    if (alive && inside)
        ButtonReleased();
}

void TVXGenericButton::moveEvent(QMoveEvent *event)
{
    QToolButton::moveEvent(event);
    if (!m_settingBounds)
        SetBounds(geometry());
}

void TVXGenericButton::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    if (!m_settingBounds)
        SetBounds(geometry());
}

TVXGenericLabel::TVXGenericLabel(QWidget *parent) : QLabel(parent)
{
    setWordWrap(false);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

TVXGenericLabel::~TVXGenericLabel()
{
    if (m_owner)
        m_owner->m_label = nullptr;
}

QString TVXGenericLabel::author() const
{
    return QString::fromLatin1(FamilyAuthor);
}

void TVXGenericLabel::setAllineamento(Allineamento side)
{
    if (sideRefused(this, m_owner, m_owner ? m_owner->linkButton() : nullptr, side))
        return;
    m_allineamento = side;
    SetBounds(geometry());
}

void TVXGenericLabel::SetBounds(const QRect &bounds)
{
    if (TVXGenericEdit *owner = m_owner) {
        owner->m_guardLabel = true;
        // Unlike a button, a label never changes its owner's size; only the owner's position
        // follows it.
        owner->SetBounds(
            QRect(tavix::placeOwner(bounds, owner->size(), m_allineamento, gap()), owner->size()));
        owner->m_guardLabel = false;
    }
    m_settingBounds = true;
    setGeometry(bounds);
    m_settingBounds = false;
}

void TVXGenericLabel::moveEvent(QMoveEvent *event)
{
    QLabel::moveEvent(event);
    if (!m_settingBounds)
        SetBounds(geometry());
}

void TVXGenericLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (!m_settingBounds)
        SetBounds(geometry());
}
