/*
 * Checks three input rules of the settings form through data-driven rows, with no widget involved:
 * finding a saved value in a list regardless of case, deciding which keys the registration-number
 * field discards, and upper-casing typed text with UpperCaseValidator.
 */
#include "core/settings/SettingsFormRules.h"

#include <QTest>

using namespace tavix;

class TestSettingsFormRules : public QObject
{
    Q_OBJECT
private slots:
    void savedValueIsFoundIgnoringCase_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("index");
        // The list has an empty entry at index 4 and a lower-case copy of "ROMA" at index 5. The
        // rows below therefore show that the first match wins and that an empty saved value never
        // matches the empty entry.
        const QStringList comuni{"ROMA", "L'AQUILA", "REGGIO NELL'EMILIA", "FORLÌ", "", "roma"};
        QTest::newRow("same case") << comuni << "L'AQUILA" << 1;
        QTest::newRow("lower case") << comuni << "reggio nell'emilia" << 2;
        QTest::newRow("accented letter in another case") << comuni << "forlì" << 3;
        QTest::newRow("first of two equal entries") << comuni << "Roma" << 0;
        // A trailing blank is not trimmed, so "ROMA " matches nothing and gives -1.
        QTest::newRow("not in the list") << comuni << "ROMA " << -1;
        QTest::newRow("nothing saved selects nothing") << comuni << "" << -1;
        QTest::newRow("empty list") << QStringList{} << "ROMA" << -1;
    }
    void savedValueIsFoundIgnoringCase()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, saved);
        QFETCH(int, index);
        QCOMPARE(IndexOfIgnoringCase(items, saved), index);
    }

    void registrationNumberKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("discarded");
        // The expected results accept digits but discard letters, blanks, signs, the superscript
        // two and the Arabic-Indic digit, so a character that Unicode counts as a digit is not
        // enough.
        QTest::newRow("digit 0") << int(Qt::Key_0) << "0" << false;
        QTest::newRow("digit 9") << int(Qt::Key_9) << "9" << false;
        QTest::newRow("letter") << int(Qt::Key_A) << "a" << true;
        QTest::newRow("blank") << int(Qt::Key_Space) << " " << true;
        QTest::newRow("sign") << int(Qt::Key_Minus) << "-" << true;
        QTest::newRow("superscript two") << int(Qt::Key_twosuperior) << "²" << true;
        QTest::newRow("Arabic-Indic digit") << int(Qt::Key_unknown) << "\u0663" << true;
        // Backspace is discarded whether or not it carries text, while Delete and the arrows pass.
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b" << true;
        QTest::newRow("backspace without text") << int(Qt::Key_Backspace) << "" << true;
        QTest::newRow("delete") << int(Qt::Key_Delete) << "" << false;
        QTest::newRow("arrow") << int(Qt::Key_Left) << "" << false;
        // Return, Escape, Tab and a Ctrl shortcut carry control characters as text but are not
        // discarded, so the dialog still handles them.
        QTest::newRow("enter reaches the dialog") << int(Qt::Key_Return) << "\r" << false;
        QTest::newRow("escape reaches the dialog") << int(Qt::Key_Escape) << "\x1b" << false;
        QTest::newRow("tab") << int(Qt::Key_Tab) << "\t" << false;
        QTest::newRow("ctrl+c") << int(Qt::Key_C) << "\x03" << false;
    }
    void registrationNumberKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(bool, discarded);
        QCOMPARE(DiscardedFromRegistrationNumber(key, text), discarded);
    }

    void typedLettersBecomeUpperCase_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("name") << "mario rossi"
                              << "MARIO ROSSI";
        QTest::newRow("apostrophe and accents") << "d'annunzio è"
                                                << "D'ANNUNZIO È";
        // Upper-casing "ß" in full would give "SS" and lengthen the text. The expected "STRAßE"
        // shows that the validator keeps the original length.
        QTest::newRow("sharp s keeps the length") << "straße"
                                                  << "STRAßE";
        QTest::newRow("digits and signs unchanged") << "rm-12/b"
                                                    << "RM-12/B";
        QTest::newRow("empty") << ""
                               << "";
    }
    void typedLettersBecomeUpperCase()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        UpperCaseValidator validator;
        QString input = typed;
        // The cursor starts at 3 and must still be 3 afterwards, even in the empty row where 3 is
        // past the end, so validate changes only the text.
        int pos = 3;
        QCOMPARE(validator.validate(input, pos), QValidator::Acceptable);
        QCOMPARE(input, shown);
        QCOMPARE(pos, 3);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFormRules)
#include "tst_settingsformrules.moc"
