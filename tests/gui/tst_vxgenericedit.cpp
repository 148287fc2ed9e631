/*
 * Drives the generic edit control with real keyboard, clipboard and context-menu events to check
 * several behaviours: which characters it lets in, how a mandatory field holds focus, the date
 * shortcut, and how edits chain to one another and to a linked button and label. The focus tests
 * build a Form, whose window must be active before any focus or Tab check means anything. A
 * ModalHelper installed just before an action answers any box that action raises, so the modal
 * loop ends. The chain and partner tests use a window that is never shown, except where a move
 * event must be delivered at once.
 */
#include "ModalHelper.h"
#include "ui/controls/VXGenericEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

using tavix::Allineamento;

namespace {

constexpr int Gap = 2; // at the 96 dpi of the offscreen screen

// A shown window holding the edit under test and a plain line edit below it, so Tab has somewhere
// to go when the edit lets focus leave.
struct Form
{
    Form()
    {
        window.resize(600, 400);
        first = new TVXGenericEdit(&window);
        first->setGeometry(100, 100, 120, 24);
        other = new QLineEdit(&window);
        other->setGeometry(100, 300, 120, 24);
        window.show();
        // The window is activated and waited for before focus is given; in an inactive window
        // hasFocus stays false and every focus check would fail.
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
        first->setFocus(Qt::TabFocusReason);
    }

    QWidget window;
    TVXGenericEdit *first = nullptr;
    QLineEdit *other = nullptr;
};

// Sets the bits at the codes of '0' to '9' (bit 48 for '0', up to bit 57) and no others.
tavix::CharSet digitsOnly()
{
    tavix::CharSet set;
    for (char c = '0'; c <= '9'; ++c)
        set.set(std::size_t(c));
    return set;
}

} // namespace

class TestVXGenericEdit : public QObject
{
    Q_OBJECT
private slots:
    void refusedCharactersAreDropped();
    void mandatoryFieldKeepsFocus();
    void mandatoryDisabledFieldLetsGo();
    void pasteIsChecked();
    void dateKey();
    void globalTextOfChain();
    void linkingRefusals();
    void partnersFollowTheEdit();
    void destructionUnlinks();
};

void TestVXGenericEdit::refusedCharactersAreDropped()
{
    Form form;
    form.first->setAcceptedChars(digitsOnly());
    // Each key is tried on its own: the letter and the slash are refused while every digit goes
    // in, so "1a2/3" leaves "123".
    QTest::keyClicks(form.first, QStringLiteral("1a2/3"));
    QCOMPARE(form.first->text(), QStringLiteral("123"));

    // At creation every byte of the code page is accepted, the euro sign and the typographic
    // apostrophe too; a character the code page lacks is not.
    Form fresh;
    // Each character is sent as a key event with Key_unknown and the character as its text, so
    // characters no key produces reach the edit as typed text; only ł is dropped, and the space
    // before it stays.
    for (QChar c : QStringLiteral("3 \u20AC Sant\u2019Angelo \u0142")) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(fresh.first, &key);
    }
    QCOMPARE(fresh.first->text(), QStringLiteral("3 \u20AC Sant\u2019Angelo "));
}

void TestVXGenericEdit::mandatoryFieldKeepsFocus()
{
    Form form;
    form.first->setObbligatorio(true);
    // Answers the box with Return as soon as it appears, so the modal loop started by the refused
    // Tab ends.
    ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    QTest::keyClick(form.first, Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(modal.seen(), ModalHelper::kBoundMs);
    QCOMPARE(modal.title(), QStringLiteral("Errore"));
    QCOMPARE(modal.text(), QStringLiteral("Questo campo é obbligatorio!!!"));
    // Focus returns to the edit only after the box has closed, so this check is retried too.
    QTRY_VERIFY(form.first->hasFocus());

    // Any text at all lets Tab through: one letter and focus reaches the line edit.
    QTest::keyClicks(form.first, QStringLiteral("x"));
    QTest::keyClick(form.first, Qt::Key_Tab);
    QVERIFY(form.other->hasFocus());
}

void TestVXGenericEdit::mandatoryDisabledFieldLetsGo()
{
    Form form;
    form.first->setObbligatorio(true);
    form.first->setObbligatorioText(QStringLiteral("Manca la quota"));
    ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    // Disabling the focused, empty mandatory field still shows the message, here the custom one,
    // but focus leaves because Qt moves it off a disabled widget.
    form.first->setEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(modal.seen(), ModalHelper::kBoundMs);
    QCOMPARE(modal.text(), QStringLiteral("Manca la quota"));
    // Runs pending events so the focus change has happened before it is checked.
    ModalHelper::settle();
    QVERIFY(!form.first->hasFocus());
}

void TestVXGenericEdit::pasteIsChecked()
{
    Form form;
    form.first->setAcceptedChars(digitsOnly());
    QTest::keyClicks(form.first, QStringLiteral("12"));
    QApplication::clipboard()->setText(QStringLiteral("3x"));
    ModalHelper refused([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    // Pasting "3x" would bring in the refused x, so the whole paste is refused with a message and
    // the field keeps "12" rather than becoming "123".
    QTest::keyClick(form.first, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(refused.seen());
    QCOMPARE(refused.text(), QStringLiteral("Alcuni caratteri della Stringa non sono accettati!"));
    QCOMPARE(form.first->text(), QStringLiteral("12"));

    // The context menu's Paste is checked the same way.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5),
                              form.first->mapToGlobal(QPoint(5, 5)));
    // A keyboard-reason context menu event opens the edit's menu as the menu key would, and that
    // menu becomes the active popup.
    QApplication::sendEvent(form.first, &menuKey);
    // A QPointer, because the menu may already be gone when the test comes to close it after the
    // paste.
    QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction *paste = nullptr;
    // Matches the action by the label Qt's standard edit menu gives it, accelerator mark included.
    for (QAction *action : menu->actions())
        if (action->text().startsWith(QStringLiteral("&Paste")))
            paste = action;
    QVERIFY(paste);
    ModalHelper fromMenu([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    paste->trigger();
    QVERIFY(fromMenu.seen());
    if (menu)
        menu->close();
    QCOMPARE(form.first->text(), QStringLiteral("12"));

    // All selected and nothing to paste: nothing happens, and nothing is said.
    QApplication::clipboard()->clear();
    // With everything selected and an empty clipboard, a paste could replace "12" with nothing;
    // the edit does neither that nor show a box.
    form.first->selectAll();
    // Installed with no handler, only so the test can tell whether a box appeared.
    ModalHelper silent(nullptr);
    QTest::keyClick(form.first, Qt::Key_V, Qt::ControlModifier);
    ModalHelper::settle();
    QVERIFY(!silent.seen());
    QCOMPARE(form.first->text(), QStringLiteral("12"));
}

void TestVXGenericEdit::dateKey()
{
    Form form;
    // Ctrl+Shift+Comma writes today's date in the dd/MM/yyyy form.
    QTest::keyClick(form.first, Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(form.first->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));

    form.first->clear();
    form.first->setAcceptedChars(digitsOnly());
    ModalHelper refused([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    // With digits only, the slashes are refused and the date is refused whole: a message appears
    // and the field stays empty rather than holding the digits.
    QTest::keyClick(form.first, Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(refused.seen());
    QCOMPARE(form.first->text(), QString());
}

void TestVXGenericEdit::globalTextOfChain()
{
    QWidget window;
    // Three edits chained a to b to c; the chain needs no shown window.
    TVXGenericEdit a(&window), b(&window), c(&window);
    a.setInternalLinkEdit(&b);
    b.setInternalLinkEdit(&c);
    // The global text set on the head is split over the chain: "A  B" gives "A" to a and "B" to b,
    // and c, with no word left, stays empty.
    a.setGlobalText(QStringLiteral("A  B"));
    QCOMPARE(a.text(), QStringLiteral("A"));
    QCOMPARE(b.text(), QStringLiteral("B"));
    QCOMPARE(c.text(), QString());
    // Reading it back joins the parts from the asked edit down the chain, each non-empty part
    // followed by one space, so a gives "A B " and b gives only "B ".
    QCOMPARE(a.globalText(), QStringLiteral("A B "));
    QCOMPARE(b.globalText(), QStringLiteral("B "));
}

void TestVXGenericEdit::linkingRefusals()
{
    QWidget window;
    TVXGenericEdit a(&window), b(&window), c(&window);
    // c is now linked from a, and an edit can be linked from only one other edit.
    a.setInternalLinkEdit(&c);
    ModalHelper taken([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    // b asking for c is refused with a message, which leaves b unlinked and c still linked from a.
    b.setInternalLinkEdit(&c);
    QVERIFY(taken.seen());
    QCOMPARE(taken.text(), QStringLiteral("Edit già assegnato!"));
    QCOMPARE(b.internalLinkEdit(), nullptr);
    QCOMPARE(c.linkedFrom(), &a);

    // A chain that loops back would never end.
    ModalHelper loop([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    // c linking back to a would close the loop a, c, a; the link is refused and c stays unlinked.
    c.setInternalLinkEdit(&a);
    QVERIFY(loop.seen());
    QCOMPARE(c.internalLinkEdit(), nullptr);

    // a's button sits on its right; c cannot go there too, nor can a label.
    TVXGenericButton button(&window);
    // a's button takes the right-hand position beside a.
    a.setLinkButton(&button);
    ModalHelper occupied([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    c.setAllineamento(Allineamento::Destra);
    QVERIFY(occupied.seen());
    QCOMPARE(occupied.text(), QStringLiteral("La posizione è già occupata da un altro componente"));
    // A refused alignment is not applied at all: c keeps the Sinistra it already had.
    QCOMPARE(c.allineamento(), Allineamento::Sinistra);
    TVXGenericLabel label(&window);
    a.setLinkLabel(&label);
    ModalHelper labelSide([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    // The label keeps its previous Sopra.
    label.setAllineamento(Allineamento::Destra);
    QVERIFY(labelSide.seen());
    QCOMPARE(label.allineamento(), Allineamento::Sopra);
}

void TestVXGenericEdit::partnersFollowTheEdit()
{
    QWidget window;
    TVXGenericEdit edit(&window);
    edit.setGeometry(50, 60, 100, 22);
    TVXGenericButton button(&window);
    button.resize(20, 18);
    TVXGenericLabel label(&window);
    label.resize(80, 16);
    edit.setLinkButton(&button);
    edit.setLinkLabel(&label);
    // The button sits Gap to the right of the edit and top-aligned with it, at x = 50 + 100 + 2 =
    // 152 and y = 60, keeping its own 20 by 18 size. The label sits above, left-aligned at 50, at
    // y = 60 - 16 - 2 = 42.
    QCOMPARE(button.geometry(), QRect(50 + 100 + Gap, 60, 20, 18));
    QCOMPARE(label.geometry(), QRect(50, 60 - 16 - Gap, 80, 16));

    // Moving the edit with SetBounds carries both partners at the same offsets: the button goes to
    // x 302 and the label to y 82.
    edit.SetBounds(QRect(200, 100, 100, 22));
    QCOMPARE(button.pos(), QPoint(200 + 100 + Gap, 100));
    QCOMPARE(label.pos(), QPoint(200, 100 - 16 - Gap));

    // Moving the button carries the edit, and the edit its label.
    button.SetBounds(QRect(400, 200, 20, 18));
    // Moving works from the button too: the edit goes to x = 400 - 100 - 2 = 298, and the label
    // follows the edit to (298, 182).
    QCOMPARE(edit.pos(), QPoint(400 - 100 - Gap, 200));
    QCOMPARE(label.pos(), QPoint(400 - 100 - Gap, 200 - 16 - Gap));

    // With the height lock off, the button takes the edit's height, 22 instead of its own 18.
    button.setBloccaAltezza(false);
    QCOMPARE(button.height(), 22);

    // A chained edit below keeps its place too, also when the edit is moved by plain code.
    window.show();
    // below is aligned Sotto, so it sits under the edit at Gap.
    TVXGenericEdit below(&window);
    below.resize(100, 22);
    below.setAllineamento(Allineamento::Sotto);
    edit.setInternalLinkEdit(&below);
    // A plain move, not SetBounds, still carries below, to y = 50 + 22 + 2 = 74. Showing the
    // window first makes the edit visible, so Qt delivers its move event at once instead of
    // holding it until the edit is shown.
    edit.move(10, 50);
    QCOMPARE(below.pos(), QPoint(10, 50 + 22 + Gap));
}

void TestVXGenericEdit::destructionUnlinks()
{
    QWidget window;
    TVXGenericEdit a(&window);
    auto *b = new TVXGenericEdit(&window);
    auto *button = new TVXGenericButton(&window);
    a.setInternalLinkEdit(b);
    a.setLinkButton(button);
    // Deleting the partners clears a's pointers to them; with no text in a and no chain left,
    // globalText is empty.
    delete b;
    delete button;
    QCOMPARE(a.internalLinkEdit(), nullptr);
    QCOMPARE(a.linkButton(), nullptr);
    QCOMPARE(a.globalText(), QString());

    auto *owner = new TVXGenericEdit(&window);
    TVXGenericLabel label(&window);
    owner->setLinkLabel(&label);
    // Deleting the owning edit clears the label's owner, after which SetBounds places the label
    // freely instead of holding it beside an edit.
    delete owner;
    QCOMPARE(label.ownerEdit(), nullptr);
    label.SetBounds(QRect(1, 2, 3, 4));
    QCOMPARE(label.geometry(), QRect(1, 2, 3, 4));
}

QTEST_MAIN(TestVXGenericEdit)
#include "tst_vxgenericedit.moc"
