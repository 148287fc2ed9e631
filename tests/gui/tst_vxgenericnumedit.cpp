/*
 * Drives the numeric edit with keys, the clipboard and direct calls, on a field set up for seven
 * integer digits and three decimals. It checks that every change, whether typed, deleted, cut,
 * pasted or set in code, is tried against that rule and dropped whole if it breaks it. Leaving the
 * field by Tab or Return tidies the number. The longest text the rule allows fixes maxLength
 * whatever is set. Every test and data row builds a fresh Form, so no text or setting carries
 * over.
 */
#include "ModalHelper.h"
#include "ui/controls/VXGenericNumEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {

// A form with a coordinate field as the zone search and distance windows set it up, and a
// second field for Tab to move to.
struct Form
{
    Form()
    {
        // A layout stacks the field and the line edit that Tab moves to; the window is activated
        // before focus is given, or the Tab and focus checks could not pass.
        auto *layout = new QVBoxLayout(&window);
        field = new TVXGenericNumEdit(&window);
        field->setObjectName(QStringLiteral("XEdit"));
        // With a sign and a separator, 7 integer digits and 3 decimals give a longest text of 12
        // characters.
        field->setInteri(7);
        field->setDecimali(3);
        next = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(next);
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
        field->setFocus(Qt::TabFocusReason);
    }

    QWidget window;
    TVXGenericNumEdit *field = nullptr;
    QLineEdit *next = nullptr;
};

} // namespace

class TestVXGenericNumEdit : public QObject
{
    Q_OBJECT
private slots:
    void typing_data();
    void typing();
    void leavingFormats_data();
    void leavingFormats();
    void enterFormats();
    void deletionsAreTried();
    void pasteIsTried();
    void pastedCell_data();
    void pastedCell();
    void maxLengthFollowsTheRule();
    void valoreKeepsLastValidText();
    void signSwitchedOff();
};

void TestVXGenericNumEdit::typing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Keys that would break the rule are dropped one by one while typing goes on. In "1.2.3" the
    // second '.' is lost and the 3 becomes a second decimal, giving "1.23"; the comma is never a
    // separator.
    QTest::newRow("eighth digit refused") << "12345678"
                                          << "1234567";
    QTest::newRow("fourth decimal refused") << "1.2345"
                                            << "1.234";
    QTest::newRow("second separator refused") << "1.2.3"
                                              << "1.23";
    QTest::newRow("leading minus") << "-12"
                                   << "-12";
    // A sign counts only as the first character.
    QTest::newRow("sign inside refused") << "1-2+3"
                                         << "123";
    QTest::newRow("letters and comma refused") << "1a,5"
                                               << "15";
    QTest::newRow("full length") << "-1234567.123"
                                 << "-1234567.123";
}

void TestVXGenericNumEdit::typing()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Form form;
    QTest::keyClicks(form.field, typed);
    QCOMPARE(form.field->text(), shown);
}

void TestVXGenericNumEdit::leavingFormats_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // On leaving, a bare leading separator gets a 0 before it and a trailing one is removed.
    // Leading and trailing zeros stay, and a lone minus is left as typed.
    QTest::newRow(".5") << ".5"
                        << "0.5";
    QTest::newRow("-.5") << "-.5"
                         << "-0.5";
    QTest::newRow("12.") << "12."
                         << "12";
    QTest::newRow("007.50") << "007.50"
                            << "007.50";
    QTest::newRow("minus alone") << "-"
                                 << "-";
}

void TestVXGenericNumEdit::leavingFormats()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Form form;
    int exits = 0;
    // Counts exited signals: one Tab must give exactly one exit, with the text already tidied.
    connect(form.field, &TVXGenericEdit::exited, this, [&exits] { ++exits; });
    QTest::keyClicks(form.field, typed);
    QTest::keyClick(form.field, Qt::Key_Tab);
    QCOMPARE(form.field->text(), shown);
    QVERIFY(form.next->hasFocus());
    QCOMPARE(exits, 1);
}

void TestVXGenericNumEdit::enterFormats()
{
    Form form;
    QTest::keyClicks(form.field, QStringLiteral(".25"));
    // Return tidies the same way as leaving does, and valore returns the tidied text.
    QTest::keyClick(form.field, Qt::Key_Return);
    QCOMPARE(form.field->text(), QStringLiteral("0.25"));
    QCOMPARE(form.field->valore(), QStringLiteral("0.25"));
}

void TestVXGenericNumEdit::deletionsAreTried()
{
    Form form;
    QTest::keyClicks(form.field, QStringLiteral("1234567.123"));
    // Without the separator the integer part would have ten digits.
    form.field->setCursorPosition(7);
    // Deleting the separator at position 7 would join "1234567" and "123" into ten integer digits,
    // over seven, so the key is ignored; Backspace at 8 reaches the same separator and is ignored
    // too.
    QTest::keyClick(form.field, Qt::Key_Delete);
    QCOMPARE(form.field->text(), QStringLiteral("1234567.123"));
    form.field->setCursorPosition(8);
    QTest::keyClick(form.field, Qt::Key_Backspace);
    QCOMPARE(form.field->text(), QStringLiteral("1234567.123"));
    form.field->setSelection(7, 4);
    // Cutting the four characters ".123" leaves "1234567", which keeps the rule, so the cut goes
    // through; the next Backspace then removes the 7.
    QTest::keyClick(form.field, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(form.field->text(), QStringLiteral("1234567"));
    QTest::keyClick(form.field, Qt::Key_Backspace);
    QCOMPARE(form.field->text(), QStringLiteral("123456"));
}

void TestVXGenericNumEdit::pasteIsTried()
{
    Form form;
    QTest::keyClicks(form.field, QStringLiteral("12"));
    // A paste that would break the rule is dropped silently, with no message.
    ModalHelper noMessage(nullptr);
    QApplication::clipboard()->setText(QStringLiteral("3.4567"));
    // "12" followed by "3.4567" would make 123.4567, four decimals against three, so nothing goes
    // in; ".456" makes 12.456, which fits.
    QTest::keyClick(form.field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.field->text(), QStringLiteral("12"));
    QApplication::clipboard()->setText(QStringLiteral(".456"));
    QTest::keyClick(form.field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.field->text(), QStringLiteral("12.456"));
    ModalHelper::settle();
    QVERIFY(!noMessage.seen());
}

void TestVXGenericNumEdit::pastedCell_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("shown");
    // A spreadsheet cell comes with a line break; the number alone goes in.
    QTest::newRow("cell with CR LF") << "4567890.123\r\n"
                                     << "4567890.123";
    // A lone trailing LF is stripped the same way as CR LF.
    QTest::newRow("cell with LF") << "-12.5\n"
                                  << "-12.5";
    // A control character inside would look like a number that cannot be read.
    QTest::newRow("tab inside") << "1\t2"
                                << "";
    // Two lines, and "12,5" with its comma, are refused whole, and the field stays empty.
    QTest::newRow("two lines") << "12\n13"
                               << "";
    QTest::newRow("decimal comma") << "12,5"
                                   << "";
}

void TestVXGenericNumEdit::pastedCell()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, shown);
    Form form;
    QApplication::clipboard()->setText(clipboard);
    // On an empty field a paste either goes in whole or not at all, and valore agrees with the
    // text in every row.
    QTest::keyClick(form.field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.field->text(), shown);
    QCOMPARE(form.field->valore(), shown);
}

void TestVXGenericNumEdit::maxLengthFollowsTheRule()
{
    Form form;
    // Neither setMaxLength nor the maxLength property takes effect: the length stays 12 (1 sign +
    // 7 digits + 1 separator + 3 decimals), so a full "-1234567.123" still fits.
    form.field->setMaxLength(5);
    form.field->setProperty("maxLength", 5);
    QCOMPARE(form.field->maxLength(), 12);
    QTest::keyClicks(form.field, QStringLiteral("-1234567.123"));
    QCOMPARE(form.field->text(), QStringLiteral("-1234567.123"));
}

void TestVXGenericNumEdit::valoreKeepsLastValidText()
{
    Form form;
    // setValore with 8 integer digits is refused, and the field keeps "123.500", the last text
    // that kept the rule.
    form.field->setValore(QStringLiteral("123.500"));
    QCOMPARE(form.field->text(), QStringLiteral("123.500"));
    form.field->setValore(QStringLiteral("12345678.000"));
    QCOMPARE(form.field->text(), QStringLiteral("123.500"));
    // The form's change handler hears the refused text before it is put back, then the
    // restored one.
    QStringList heard;
    connect(form.field, &TVXGenericNumEdit::textChanged, this,
            [&](const QString &) { heard << form.field->text(); });
    // Text set in code is checked after it lands, unlike typed text, so for a moment the field
    // holds the refused "1.2.3" before "123.500" is put back.
    form.field->setText(QStringLiteral("1.2.3"));
    QCOMPARE(form.field->text(), QStringLiteral("123.500"));
    QCOMPARE(heard, (QStringList{"1.2.3", "123.500"}));
}

void TestVXGenericNumEdit::signSwitchedOff()
{
    Form form;
    QTest::keyClicks(form.field, QStringLiteral("-12"));
    // Switching the sign off removes the minus already present, turning "-12" into "12", and the
    // longest text drops to 11.
    form.field->setAccettaSegno(false);
    QCOMPARE(form.field->text(), QStringLiteral("12"));
    QCOMPARE(form.field->maxLength(), 11);
    form.field->home(false);
    // At the start of the field, neither '-' nor '+' is accepted any more.
    QTest::keyClicks(form.field, QStringLiteral("-+"));
    QCOMPARE(form.field->text(), QStringLiteral("12"));

    // With no decimals the separator is refused as well, so ".5" adds only the 5, and maxLength
    // becomes 7, the integer digits alone.
    form.field->setDecimali(0);
    form.field->end(false);
    QTest::keyClicks(form.field, QStringLiteral(".5"));
    QCOMPARE(form.field->text(), QStringLiteral("125"));
    QCOMPARE(form.field->maxLength(), 7);
}

QTEST_MAIN(TestVXGenericNumEdit)
#include "tst_vxgenericnumedit.moc"
