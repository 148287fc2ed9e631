/*
 * Tests for the sheet field TFoglio. They cover how text typed or pasted into it is normalised
 * when focus leaves it by Tab or Return, the message for bad syntax, slash handling in fields with
 * two parts, a short length limit, and which paste keys work. Form builds a shown, active window
 * holding the field, followed by a line edit that Tab moves to, and counts the field's exited
 * signals. sheetField gives the common case: one part, sheet before PF, at most 4 characters.
 */
#include "ModalHelper.h"
#include "ui/controls/Foglio2.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using Sequenza = TFoglio::Sequenza;

namespace {

// A form with the field and a second field that Tab moves to.
struct Form
{
    // A maxLength of 0 or less leaves the field's own limit in place.
    Form(int parametri, Sequenza sequenza, int maxLength)
    {
        auto *layout = new QVBoxLayout(&window);
        field = new TFoglio(&window);
        field->setObjectName(QStringLiteral("EditFoglio"));
        field->setParametri(parametri);
        field->setSequenza(sequenza);
        if (maxLength > 0)
            field->setMaxLength(maxLength);
        next = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(next);
        QObject::connect(field, &TFoglio::exited, [this] { ++exits; });
        window.show();
        // The window is made active so that setFocus and Tab produce real focus changes. The
        // result of the wait is ignored on purpose.
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
        field->setFocus(Qt::TabFocusReason);
        // The count is cleared after the first setFocus, so exits reflects only what the test
        // itself does.
        exits = 0;
    }

    QWidget window;
    TFoglio *field = nullptr;
    QLineEdit *next = nullptr;
    int exits = 0;
};

std::unique_ptr<Form> sheetField()
{
    return std::make_unique<Form>(1, Sequenza::oFoglioPF, 4);
}

} // namespace

class TestFoglio : public QObject
{
    Q_OBJECT
private slots:
    void sheetOnTab_data();
    void sheetOnTab();
    void syntaxMessageOnceAndFocusKept();
    void ownNormalisedTextIsKept();
    void pfField();
    void pfAndSheetTypedWithSlash();
    void slashRefusedWithMessage();
    void shortLimitPfField();
    void insertKeyDropped();
    void pastedCellLosesItsLineBreak();
};

// Worked rows: "5" becomes "0050" and "12" becomes "0120", padded with leading zeros and a
// trailing 0. Letters are upper-cased, so "5a" becomes "005A". "0120" and "9990" are left as they
// are, and "3612" is kept as typed. The exits column varies even though focus moves on in every
// row.
void TestFoglio::sheetOnTab_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("exits");

    QTest::newRow("5") << "5"
                       << "0050" << 1;
    QTest::newRow("12") << "12"
                        << "0120" << 1;
    QTest::newRow("5a, upper-cased") << "5a"
                                     << "005A" << 1;
    QTest::newRow("123") << "123"
                         << "1230" << 1;
    QTest::newRow("A5B") << "A5B"
                         << "A05B" << 1;
    QTest::newRow("1234") << "1234"
                          << "C340" << 1;
    QTest::newRow("1230 is sheet 1230") << "1230"
                                        << "C300" << 0;
    QTest::newRow("0120 stays, no exit") << "0120"
                                         << "0120" << 0;
    QTest::newRow("9990 is sheet 999") << "9990"
                                       << "9990" << 1;
    QTest::newRow("3612 invalid, left as typed") << "3612"
                                                 << "3612" << 1;
    QTest::newRow("empty") << ""
                           << "" << 1;
}

void TestFoglio::sheetOnTab()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, exits);
    auto form = sheetField();
    QTest::keyClicks(form->field, typed);
    QTest::keyClick(form->field, Qt::Key_Tab);
    QCOMPARE(form->field->text(), shown);
    QCOMPARE(form->exits, exits);
    // Every row, including "3612" and the empty one, ends with focus on the next field: none of
    // these inputs holds focus back.
    QVERIFY(form->next->hasFocus());
}

void TestFoglio::syntaxMessageOnceAndFocusKept()
{
    auto form = sheetField();
    ModalHelper first([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    // "AB12" does not parse, so Tab shows one "Errore" box and the field keeps focus without
    // emitting exited.
    QTest::keyClicks(form->field, QStringLiteral("AB12"));
    QTest::keyClick(form->field, Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(first.seen(), ModalHelper::kBoundMs);
    QCOMPARE(first.title(), QStringLiteral("Errore"));
    QCOMPARE(first.text(), QStringLiteral("Sintassi scorretta..."));
    QTRY_VERIFY(form->field->hasFocus());
    QCOMPARE(form->exits, 0);

    // Trying to leave again with the same text keeps the field, without the message again.
    ModalHelper second([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    QTest::keyClick(form->field, Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(form->field->hasFocus(), ModalHelper::kBoundMs);
    // settle gives any late message box time to appear before checking that none did.
    ModalHelper::settle();
    QVERIFY(!second.seen());
    QVERIFY(form->field->hasFocus());

    // Once mended, the field lets go.
    form->field->selectAll();
    // After the text is corrected to "A12", Tab normalises it to "A120" and lets focus go.
    QTest::keyClicks(form->field, QStringLiteral("A12"));
    QTest::keyClick(form->field, Qt::Key_Tab);
    QCOMPARE(form->field->text(), QStringLiteral("A120"));
    QTRY_VERIFY(form->next->hasFocus());
}

void TestFoglio::ownNormalisedTextIsKept()
{
    // The field's own 1230 (sheet 123) must not turn into sheet 1230 on later focus changes.
    auto form = sheetField();
    QTest::keyClicks(form->field, QStringLiteral("123"));
    QTest::keyClick(form->field, Qt::Key_Tab);
    QCOMPARE(form->field->text(), QStringLiteral("1230"));
    form->field->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(form->field, Qt::Key_Tab);
    QCOMPARE(form->field->text(), QStringLiteral("1230"));
    // exits has counted every exited signal since construction: three by this point.
    QCOMPARE(form->exits, 3);

    // Nor may a sheet chosen from the list into a field left with a bad typed text.
    form->field->setFocus(Qt::BacktabFocusReason);
    form->field->selectAll();
    QTest::keyClicks(form->field, QStringLiteral("AB"));
    QTest::keyClick(form->field, Qt::Key_Tab);
    QCOMPARE(form->field->text(), QStringLiteral("AB"));
    // setText stands for a sheet picked from a list. Its "1230" must survive the next Tab
    // unchanged, even though the field was left holding a bad typed text.
    form->field->setText(QStringLiteral("1230"));
    form->field->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(form->field, Qt::Key_Tab);
    QCOMPARE(form->field->text(), QStringLiteral("1230"));
}

void TestFoglio::pfField()
{
    // In a one-part field with PF first, Return normalises too: "7" becomes "07". "123", by
    // contrast, stays as typed on Tab.
    Form form(1, Sequenza::oPFFoglio, 0);
    QTest::keyClicks(form.field, QStringLiteral("7"));
    QTest::keyClick(form.field, Qt::Key_Return);
    QCOMPARE(form.field->text(), QStringLiteral("07"));
    form.field->selectAll();
    QTest::keyClicks(form.field, QStringLiteral("123"));
    QTest::keyClick(form.field, Qt::Key_Tab);
    QCOMPARE(form.field->text(), QStringLiteral("123"));
}

void TestFoglio::pfAndSheetTypedWithSlash()
{
    Form form(2, Sequenza::oPFFoglio, 0);
    // In a two-part field, typing "/" after "7" pads the PF part at once to "07/". The sheet part
    // "12" then becomes "0120" on Tab.
    QTest::keyClicks(form.field, QStringLiteral("7/"));
    QCOMPARE(form.field->text(), QStringLiteral("07/"));
    QTest::keyClicks(form.field, QStringLiteral("12"));
    QTest::keyClick(form.field, Qt::Key_Tab);
    QCOMPARE(form.field->text(), QStringLiteral("07/0120"));
}

void TestFoglio::slashRefusedWithMessage()
{
    Form form(2, Sequenza::oPFFoglio, 0);
    QTest::keyClicks(form.field, QStringLiteral("7/0120"));
    ModalHelper fifth([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    // Once both parts are full, as in "07/0120", a further digit is refused with a message and the
    // text stays unchanged.
    QTest::keyClick(form.field, Qt::Key_1);
    QVERIFY(fifth.seen());
    QCOMPARE(fifth.text(), QStringLiteral("Numero del foglio scorretto..."));
    QCOMPARE(form.field->text(), QStringLiteral("07/0120"));

    ModalHelper second([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
    QTest::keyClick(form.field, Qt::Key_Slash);
    QVERIFY(second.seen());
    QCOMPARE(form.field->text(), QStringLiteral("07/0120"));

    // With the whole text selected any character goes in, "/" too.
    Form single(1, Sequenza::oFoglioPF, 0);
    QTest::keyClicks(single.field, QStringLiteral("5"));
    single.field->selectAll();
    QTest::keyClick(single.field, Qt::Key_Slash);
    QCOMPARE(single.field->text(), QStringLiteral("/"));
}

void TestFoglio::shortLimitPfField()
{
    // With a limit of 2, "5" is kept as it is on Tab. A later "/" pads it to "05", and the slash
    // itself finds no room.
    Form form(2, Sequenza::oPFFoglio, 2);
    QTest::keyClicks(form.field, QStringLiteral("5"));
    QTest::keyClick(form.field, Qt::Key_Tab);
    QCOMPARE(form.field->text(), QStringLiteral("5"));
    form.field->setFocus(Qt::BacktabFocusReason);
    form.field->end(false);
    QTest::keyClick(form.field, Qt::Key_Slash);
    QCOMPARE(form.field->text(), QStringLiteral("05"));
}

void TestFoglio::insertKeyDropped()
{
    auto form = sheetField();
    QApplication::clipboard()->setText(QStringLiteral("12"));
    // Shift+Insert is dropped, so nothing is pasted, while Ctrl+V below pastes the same clipboard
    // text.
    QTest::keyClick(form->field, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(form->field->text(), QString());
    QTest::keyClick(form->field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form->field->text(), QStringLiteral("12"));
}

void TestFoglio::pastedCellLosesItsLineBreak()
{
    auto sheet = sheetField();
    // The trailing CR LF of a copied cell is stripped, so "12" normalises to "0120" on Tab.
    QApplication::clipboard()->setText(QStringLiteral("12\r\n"));
    QTest::keyClick(sheet->field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(sheet->field, Qt::Key_Tab);
    QCOMPARE(sheet->field->text(), QStringLiteral("0120"));

    // The PF field's limit of 2 would otherwise keep "7" and the carriage return.
    Form pf(2, Sequenza::oPFFoglio, 2);
    QApplication::clipboard()->setText(QStringLiteral("7\r\n"));
    QTest::keyClick(pf.field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(pf.field->text(), QStringLiteral("7"));
}

QTEST_MAIN(TestFoglio)
#include "tst_foglio.moc"
