/*
 * Checks the rules of a signed decimal text field held by NumericText, and candidateText, which
 * builds the text an edit would leave. Most cases use coordinateRules, which allows seven integer
 * digits and three decimals. Those cases compare isValidText, formatText, the part accessors and
 * maxLength against fixed strings. Other cases change the precision, the sign rule, the number of
 * decimals or the separator on a fresh or copied rules object, and check that validity follows.
 * Each *_data function feeds its rows to the slot of the same name through QTest columns.
 */
#include "core/controls/NumericText.h"

#include <QTest>

using tavix::EditInput;
using tavix::EditState;
using tavix::NumericText;

namespace {

// The settings of the zone search and distance fields.
NumericText coordinateRules()
{
    NumericText rules;
    // Seven integer digits and three decimals give a maxLength of 12: a sign, seven digits, the
    // separator and three decimals, the length of "-1234567.123".
    rules.setInteri(7);
    rules.setDecimali(3);
    return rules;
}

} // namespace

class TestNumericText : public QObject
{
    Q_OBJECT
private slots:
    void validity_data();
    void validity();
    void format_data();
    void format();
    void parts();
    void decimalPrecision_data();
    void decimalPrecision();
    void signSwitchedOff();
    void noDecimals();
    void candidates_data();
    void candidates();
};

void TestNumericText::validity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // An empty text and a lone sign both count as valid, as partial entries on the way to a
    // number.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("seven digits") << "1234567" << true;
    // The limits apply to each part: eight integer digits fail although the whole text is far
    // under maxLength.
    QTest::newRow("eight digits") << "12345678" << false;
    QTest::newRow("three decimals") << "1.234" << true;
    QTest::newRow("four decimals") << "1.2345" << false;
    QTest::newRow("full length") << "-1234567.123" << true;
    QTest::newRow("two separators") << "1.2.3" << false;
    QTest::newRow("leading minus") << "-12" << true;
    QTest::newRow("leading plus") << "+12" << true;
    QTest::newRow("sign alone") << "-" << true;
    QTest::newRow("minus inside") << "1-2" << false;
    QTest::newRow("two signs") << "--1" << false;
    QTest::newRow("letter") << "12a" << false;
    QTest::newRow("comma") << "1,5" << false;
    QTest::newRow("bare decimals") << ".5" << true;
    // Deleting the separator of a full-length value leaves ten integer digits, so the Delete row
    // in candidates produces exactly this rejected text.
    QTest::newRow("separator of 1234567.123 deleted") << "1234567123" << false;
    // These twelve characters fit maxLength, but the integer part has eight digits, so length
    // alone does not decide validity.
    QTest::newRow("too long through Valore") << "12345678.000" << false;
    // A Unicode digit other than 0-9 is rejected.
    QTest::newRow("non-latin digit") << QStringLiteral("\u0661") << false;
    // Control characters pass as keys but never as part of the number.
    QTest::newRow("line break after") << "12\r" << false;
    QTest::newRow("tab before") << "\t12" << false;
}

void TestNumericText::validity()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // Each row builds fresh rules, so no setting carries over from one row to the next.
    QCOMPARE(coordinateRules().isValidText(text), valid);
}

void TestNumericText::format_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("formatted");
    // A separator with nothing before it gets a 0 placed after any sign, and a separator with
    // nothing after it is dropped; leading and trailing zeros are kept as typed.
    QTest::newRow("bare decimals") << ".5"
                                   << "0.5";
    QTest::newRow("signed bare decimals") << "-.5"
                                          << "-0.5";
    QTest::newRow("dangling separator") << "12."
                                        << "12";
    QTest::newRow("zeros stay") << "007.50"
                                << "007.50";
    QTest::newRow("sign alone") << "-"
                                << "-";
    // A lone separator formats to an empty text while a lone sign stays, so formatting does not
    // turn every partial entry into a number.
    QTest::newRow("separator alone") << "."
                                     << "";
    QTest::newRow("plus kept") << "+3.1"
                               << "+3.1";
    QTest::newRow("empty") << ""
                           << "";
}

void TestNumericText::format()
{
    QFETCH(QString, text);
    QFETCH(QString, formatted);
    QCOMPARE(coordinateRules().formatText(text), formatted);
}

void TestNumericText::parts()
{
    const NumericText rules = coordinateRules();
    // The integer and decimal parts leave out both the sign and the separator: "-12.5" gives "12"
    // and "5".
    QCOMPARE(rules.integerPartOf(QStringLiteral("-12.5")), QStringLiteral("12"));
    QCOMPARE(rules.decimalPartOf(QStringLiteral("-12.5")), QStringLiteral("5"));
    // On "-12.5" the separator sits at index 3 yet separatorPos gives 4, so the position is
    // one-based; a text without a separator gives 0.
    QCOMPARE(rules.separatorPos(QStringLiteral("-12.5")), 4);
    QCOMPARE(rules.separatorPos(QStringLiteral("125")), 0);
    QCOMPARE(rules.signOf(QStringLiteral("+1")), QStringLiteral("+"));
    // With no sign, signOf returns a null QString rather than "+".
    QCOMPARE(rules.signOf(QStringLiteral("1")), QString());
    QCOMPARE(rules.maxLength(), 12);
}

void TestNumericText::decimalPrecision_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // With two decimals and a precision of 5, the rows show the check applies to the typed digits:
    // "1.1" fails while the equal value "1.10" passes, and "1." passes with no decimal digits.
    QTest::newRow("1.0") << "1.0" << true;
    QTest::newRow("1.05") << "1.05" << true;
    QTest::newRow("1.1") << "1.1" << false;
    QTest::newRow("1.") << "1." << true;
    QTest::newRow("1.10") << "1.10" << true;
}

void TestNumericText::decimalPrecision()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    NumericText rules;
    rules.setDecimali(2);
    rules.setDecimalPrecision(5);
    QCOMPARE(rules.isValidText(text), valid);
}

void TestNumericText::signSwitchedOff()
{
    NumericText rules = coordinateRules();
    // setAccettaSegno returns the given text adjusted to the new rule: switching the sign off
    // strips the "-" from "-12", and switching it on leaves "12" as it is.
    QCOMPARE(rules.setAccettaSegno(false, QStringLiteral("-12")), QStringLiteral("12"));
    // Without a sign, the maximum length drops by one, from 12 to 11.
    QCOMPARE(rules.maxLength(), 11);
    QVERIFY(!rules.isValidText(QStringLiteral("-1")));
    QVERIFY(!rules.isValidText(QStringLiteral("+1")));
    QCOMPARE(rules.setAccettaSegno(true, QStringLiteral("12")), QStringLiteral("12"));
    QVERIFY(rules.isValidText(QStringLiteral("-1")));
}

void TestNumericText::noDecimals()
{
    NumericText rules = coordinateRules();
    // With no decimals the separator itself is refused, so "1." fails and maxLength is a sign plus
    // seven digits, 8.
    rules.setDecimali(0);
    QVERIFY(!rules.isValidText(QStringLiteral("1.")));
    QCOMPARE(rules.maxLength(), 8);
    // The separator is changed before the decimals are set back to 2; afterwards only ',' is
    // accepted and '.' is an invalid character.
    rules.setSeparatore(QLatin1Char(','));
    rules.setDecimali(2);
    QVERIFY(rules.isValidText(QStringLiteral("1,25")));
    QVERIFY(!rules.isValidText(QStringLiteral("1.25")));
}

void TestNumericText::candidates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("candidate");
    // The EditInput values are stored as int columns and cast back to EditInput in candidates.
    const int ins = int(EditInput::Insert), bs = int(EditInput::Backspace),
              del = int(EditInput::Delete), cut = int(EditInput::Cut);
    // start and length give the selection in the current text; Insert replaces the selection, or
    // inserts at start when length is 0, so "12" with "5" at 1 becomes "152".
    QTest::newRow("insert at caret") << "12" << 1 << 0 << ins << "5"
                                     << "152";
    QTest::newRow("insert over selection") << "1234" << 1 << 2 << ins << "9"
                                           << "194";
    // Backspace without a selection removes the character before start and changes nothing at 0;
    // with a selection it removes the selection, so "123" from 0 with length 2 becomes "3".
    QTest::newRow("backspace") << "123" << 2 << 0 << bs << ""
                               << "13";
    QTest::newRow("backspace at start") << "123" << 0 << 0 << bs << ""
                                        << "123";
    QTest::newRow("backspace selection") << "123" << 0 << 2 << bs << ""
                                         << "3";
    // Delete removes the character at start, here the separator of "1234567.123"; candidateText
    // returns the result even though validity rejects it.
    QTest::newRow("delete") << "1234567.123" << 7 << 0 << del << ""
                            << "1234567123";
    QTest::newRow("delete at end") << "12" << 2 << 0 << del << ""
                                   << "12";
    // Cut removes the selection, here ".5", and leaves "12".
    QTest::newRow("cut") << "12.5" << 2 << 2 << cut << ""
                         << "12";
    // A paste is an Insert of several characters at the caret.
    QTest::newRow("paste") << "1." << 2 << 0 << ins << "25"
                           << "1.25";
}

void TestNumericText::candidates()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, input);
    QFETCH(QString, inserted);
    QFETCH(QString, candidate);
    // EditState takes the text, the selection start and the selection length, in that order.
    QCOMPARE(tavix::candidateText(EditState{text, start, length}, EditInput(input), inserted),
             candidate);
}

// A QCoreApplication is enough, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestNumericText)
#include "tst_numerictext.moc"
