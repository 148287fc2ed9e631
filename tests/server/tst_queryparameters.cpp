// What the query pages accept as values: the comune lookup's condition (bound as a parameter,
// never pasted into SQL), comune codes, sheets and PF numbers.
#include "pages/Lookups.h"
#include "pages/QueryCommon.h"

#include <QTest>

using namespace tafserver;

// Each _data slot lists inputs with what the parser of the same name should give. A refusal is
// written as "-" or 0, so one column carries both outcomes.
class TestQueryParameters : public QObject
{
    Q_OBJECT
private slots:
    void condition_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("column"); // "-": refused
        QTest::addColumn<QString>("value");
        const QString name = QStringLiteral("NomeComune");
        const QString code = QStringLiteral("CodiceFiscale");
        const QString no = QStringLiteral("-");
        // A 100-character literal is accepted and the 101-character row below is refused, which
        // bounds the literal's length at exactly 100.
        const QString longest(100, QLatin1Char('A'));
        QTest::newRow("name") << "NomeComune='ROMA'" << name << "ROMA";
        QTest::newRow("code") << "CodiceFiscale='H501'" << code << "H501";
        QTest::newRow("column in any case, blanks around")
            << "  nomecomune = 'ROMA'  " << name << "ROMA";
        // Two apostrophes inside a literal stand for one, so 'L''AQUILA' yields L'AQUILA.
        QTest::newRow("doubled apostrophe") << "NomeComune='L''AQUILA'" << name << "L'AQUILA";
        // In 'CANTU''' the first pair is the escaped apostrophe and the last one closes the
        // literal, giving CANTU'.
        QTest::newRow("doubled apostrophe last") << "NomeComune='CANTU'''" << name << "CANTU'";
        QTest::newRow("blanks inside the literal kept")
            << "NomeComune=' ROMA '" << name << " ROMA ";
        QTest::newRow("empty literal") << "NomeComune=''" << name << "";
        QTest::newRow("longest literal") << "NomeComune='" + longest + "'" << name << longest;
        QTest::newRow("literal too long") << "NomeComune='" + longest + "A'" << no << "";
        // The lone apostrophe closes the literal after L, leaving AQUILA' as trailing text, so the
        // whole condition is refused.
        QTest::newRow("single apostrophe inside") << "NomeComune='L'AQUILA'" << no << "";
        // Only blanks may follow the closing apostrophe; any further text refuses the condition
        // instead of being ignored.
        QTest::newRow("OR after the literal") << "NomeComune='ROMA' OR '1'='1'" << no << "";
        QTest::newRow("statement after the literal")
            << "NomeComune='ROMA';DROP TABLE comuni" << no << "";
        QTest::newRow("other column") << "Provincia='ROMA'" << no << "";
        QTest::newRow("column with a prefix") << "XNomeComune='ROMA'" << no << "";
        QTest::newRow("two equals signs") << "NomeComune=='ROMA'" << no << "";
        QTest::newRow("unquoted") << "NomeComune=ROMA" << no << "";
        QTest::newRow("double quotes") << "NomeComune=\"ROMA\"" << no << "";
        QTest::newRow("unterminated") << "NomeComune='ROMA" << no << "";
        // The final pair is read as an escaped apostrophe, so the literal never closes.
        QTest::newRow("unterminated after a doubled apostrophe")
            << "NomeComune='ROMA''" << no << "";
        QTest::newRow("no equals sign") << "NomeComune 'ROMA'" << no << "";
        QTest::newRow("empty") << "" << no << "";
    }
    void condition()
    {
        QFETCH(QString, text);
        QFETCH(QString, column);
        QFETCH(QString, value);
        const auto condition = parseCondition(text.toStdString());
        // Any accepted column other than NomeComune is shown as CodiceFiscale; the rows expect
        // only these two.
        const QString parsedColumn = !condition ? QStringLiteral("-")
                                     : condition->column == Condition::NomeComune
                                         ? QStringLiteral("NomeComune")
                                         : QStringLiteral("CodiceFiscale");
        QCOMPARE(parsedColumn, column);
        // The value is compared only for accepted rows, so the empty value of refused rows is
        // never read.
        if (condition)
            QCOMPARE(QString::fromStdString(condition->value), value);
    }

    void comuneCodes_data()
    {
        QTest::addColumn<QString>("text");
        // The section is empty for a plain code, so H501 shows as "H501/".
        QTest::addColumn<QString>("parsed"); // base + "/" + section, or "-"
        QTest::newRow("code") << "H501"
                              << "H501/";
        // The text is trimmed and upper-cased, then split into one letter and three digits plus at
        // most one section letter.
        QTest::newRow("section, lower case, blanks") << " m320a "
                                                     << "M320/A";
        QTest::newRow("digit for the section") << "H5011"
                                               << "-";
        QTest::newRow("two section letters") << "M320AB"
                                             << "-";
        QTest::newRow("three characters") << "H50"
                                          << "-";
        QTest::newRow("digit first") << "1501"
                                     << "-";
        QTest::newRow("letter among the digits") << "H5O1"
                                                 << "-";
        QTest::newRow("empty") << ""
                               << "-";
    }
    void comuneCodes()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        const auto code = parseComune(text.toStdString());
        QCOMPARE(code ? QString::fromStdString(code->base + "/" + code->section)
                      : QStringLiteral("-"),
                 parsed);
    }

    void sheets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed"); // "-": refused
        // A sheet has exactly four characters: two digits in the middle, and a letter allowed in
        // the first and last places.
        QTest::newRow("sheet") << "0120"
                               << "0120";
        // The result is upper-cased, so a34b comes back as A34B.
        QTest::newRow("lettered hundred and allegato, lower case") << "a34b"
                                                                   << "A34B";
        QTest::newRow("blanks around") << " 0120 "
                                       << "0120";
        QTest::newRow("letter in the tens") << "0A20"
                                            << "-";
        QTest::newRow("three characters") << "012"
                                          << "-";
        QTest::newRow("five characters") << "01200"
                                         << "-";
        QTest::newRow("sign") << "-120"
                              << "-";
        QTest::newRow("empty") << ""
                               << "-";
    }
    void sheets()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        const auto sheet = parseSheet(text.toStdString());
        QCOMPARE(sheet ? QString::fromStdString(*sheet) : QStringLiteral("-"), parsed);
    }

    void pfNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number"); // 0: refused
        // Accepted numbers run from 1 to 99 in one or two digits. Zero, signs and three digits are
        // refused, even 007, whose value is small.
        QTest::newRow("one digit") << "1" << 1;
        QTest::newRow("zero-padded") << "07" << 7;
        QTest::newRow("largest") << "99" << 99;
        QTest::newRow("blanks around") << " 5 " << 5;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("two zeros") << "00" << 0;
        QTest::newRow("three digits") << "100" << 0;
        QTest::newRow("padded to three") << "007" << 0;
        QTest::newRow("plus sign") << "+5" << 0;
        QTest::newRow("minus sign") << "-1" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void pfNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        // value_or(0) folds a refusal into 0; this is unambiguous only because zero itself is
        // never accepted.
        QCOMPARE(parsePf(text.toStdString()).value_or(0), number);
    }
};

QTEST_GUILESS_MAIN(TestQueryParameters)
#include "tst_queryparameters.moc"
