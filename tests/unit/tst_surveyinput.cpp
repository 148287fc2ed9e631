// What a surveyor types for a survey check: PF, measured pairs, metres, a point.
#include "core/survey/SurveyInput.h"

#include <QTest>

// g++ 12 misreads the inlined destruction of the variant's PfKey strings as out of bounds.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif

using namespace tavix;

// Tests parsing of a measured pair typed as "PF:PF=metres" and of a point typed as "north,east".
// Refusals come back as text and are checked by a substring of the reason.
class TestSurveyInput : public QObject
{
    Q_OBJECT

private slots:
    void measuredEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first"); // empty: refused
        QTest::addColumn<QString>("second");
        QTest::addColumn<double>("metres");
        QTest::addColumn<QString>("reason"); // part of the refusal
        QTest::newRow("plain") << "0200/1:0200/2=123.45"
                               << "0200/1"
                               << "0200/2" << 123.45 << "";
        QTest::newRow("comma decimal, blanks") << " 0200/01 : 0300/7 = 98,7 "
                                               << "0200/01"
                                               << "0300/7" << 98.7 << "";
        // Each PF is normalised as the sheet edit does: "12" becomes "0120" and "200" becomes
        // "2000", and the PF after the slash keeps its leading zeros, as "0200/01" shows.
        QTest::newRow("short sheet written as the sheet edit writes it") << "12/1:200/2=5"
                                                                         << "0120/1"
                                                                         << "2000/2" << 5.0 << "";
        // A lower-case suffix letter is upper-cased before the sheet is normalised, so "012a"
        // becomes "012A".
        QTest::newRow("lower-case allegato") << "012a/3:0120/4=10"
                                             << "012A/3"
                                             << "0120/4" << 10.0 << "";
        QTest::newRow("no colon") << "0200/1-0200/2=5"
                                  << ""
                                  << "" << 0.0 << "forma";
        QTest::newRow("no metres") << "0200/1:0200/2"
                                   << ""
                                   << "" << 0.0 << "forma";
        QTest::newRow("metres not a number") << "0200/1:0200/2=12m"
                                             << ""
                                             << "" << 0.0 << "forma";
        // "12m" and "nan" are both refused as malformed, so only plain digits with one decimal
        // separator are expected.
        QTest::newRow("exponent-free only") << "0200/1:0200/2=nan"
                                            << ""
                                            << "" << 0.0 << "forma";
        QTest::newRow("PF missing") << "0200/:0200/2=5"
                                    << ""
                                    << "" << 0.0 << "forma";
        // "1" and "01" count as the same PF even though the text of a PF is kept as typed, so the
        // comparison is not on the raw text.
        QTest::newRow("same PF") << "0200/1:0200/01=5"
                                 << ""
                                 << "" << 0.0 << "stesso PF";
        QTest::newRow("negative") << "0200/1:0200/2=-5"
                                  << ""
                                  << "" << 0.0 << "maggiore di zero";
        QTest::newRow("zero") << "0200/1:0200/2=0"
                              << ""
                              << "" << 0.0 << "maggiore di zero";
    }
    void measuredEntry()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(double, metres);
        QFETCH(QString, reason);
        const auto parsed = parseMeasuredEntry(text);
        if (first.isEmpty()) {
            // The QString alternative of the variant holds a refusal. The row passes only when
            // that text contains the expected reason.
            const QString *why = std::get_if<QString>(&parsed);
            QVERIFY(why);
            QVERIFY2(why->contains(reason), qPrintable(*why));
            return;
        }
        const auto *entry = std::get_if<MeasuredEntry>(&parsed);
        // When the parse fails, the message shows its refusal text, so a failing row explains
        // itself.
        QVERIFY2(entry, entry ? "" : qPrintable(std::get<QString>(parsed)));
        QCOMPARE(entry->first.text(), first);
        QCOMPARE(entry->second.text(), second);
        QCOMPARE(entry->metres, metres);
    }

    void northEast_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("north");
        QTest::addColumn<double>("east");
        QTest::newRow("two numbers") << "4640118.5,2310987" << true << 4640118.5 << 2310987.0;
        QTest::newRow("blanks") << " 4640118 , 2310987 " << true << 4640118.0 << 2310987.0;
        QTest::newRow("one number") << "4640118" << false << 0.0 << 0.0;
        QTest::newRow("three numbers") << "1,2,3" << false << 0.0 << 0.0;
        // The comma separates north from east, so a decimal comma would give three fields and is
        // refused; only the decimal point is accepted.
        QTest::newRow("comma decimals are ambiguous") << "4640118,5,2310987" << false << 0.0 << 0.0;
        QTest::newRow("empty east") << "4640118," << false << 0.0 << 0.0;
        QTest::newRow("not a number") << "nord,est" << false << 0.0 << 0.0;
    }
    void northEast()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto point = parseNorthEast(text);
        QCOMPARE(point.has_value(), valid);
        if (valid) {
            // QTEST compares the parsed coordinate with the row's column of the same name.
            QTEST(point->north, "north");
            QTEST(point->east, "east");
        }
    }
};

QTEST_GUILESS_MAIN(TestSurveyInput)
#include "tst_surveyinput.moc"
