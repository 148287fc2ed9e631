/*
 * Checks the pure selection rules behind the sheet and PF choices, each test calling one free
 * function with literal inputs and comparing its result. The entry builders and the splitters are
 * tested together, so an entry built by one is shown to come apart the way the list queries
 * expect. The province check takes a lookup callback; the tests pass provinceOf, which logs every
 * code it is asked about so the number and order of lookups can be compared. Each data-driven test
 * pairs a _data table with a function of the same name that fetches the columns row by row.
 */
#include "core/selection/SelectionRules.h"
#include "core/service/DMTAFQueryPhp.h"

#include <QTest>

#include <optional>

using namespace tavix;

// Registers std::optional<QString> with the meta-type system so QTest::addColumn and QFETCH can
// carry it in the reliabilityInterval table, where an empty optional stands for a list with
// nothing chosen.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestSelectionRules : public QObject
{
    Q_OBJECT

    // Province of each code, as the service would answer; every question is recorded.
    QStringList asked;
    // Appends the code to asked before the lookup, so repeated or unknown codes are still
    // recorded; a code missing from the table gets QHash's default-constructed QString, which
    // differs from every province in the table.
    QString provinceOf(const QString &code)
    {
        asked << code;
        static const QHash<QString, QString> provinces{{"H501", "ROMA"},     {"D773", "ROMA"},
                                                       {"M320A", "BOLOGNA"}, {"M320B", "BOLOGNA"},
                                                       {"A944", "BOLOGNA"},  {"A326", "AOSTA"}};
        return provinces.value(code);
    }

private slots:
    // The entries the dialog builds are the ones the list queries take apart by position.
    void entriesKeepTheShapesTheQueriesRead()
    {
        // Sheet entries read sheet/comune and PF entries PF/sheet/comune; the splitters pick
        // fields by position from these strings and join each field across entries with
        // semicolons, keeping entry order.
        const QStringList sheets{SheetEntry("0120", "H501"), SheetEntry("A34A", "M320A")};
        QCOMPARE(sheets, (QStringList{"0120/H501", "A34A/M320A"}));
        const ListQueryParts s = SplitSheetItems(sheets);
        QCOMPARE(s.lfogli, QStringLiteral("0120;A34A"));
        QCOMPARE(s.lcomuni, QStringLiteral("H501;M320A"));

        const QStringList pfs{PFEntry("7", "0120", "H501"), PFEntry("12", "0003", "M320A")};
        QCOMPARE(pfs, (QStringList{"7/0120/H501", "12/0003/M320A"}));
        const ListQueryParts p = SplitPFItems(pfs);
        // A one-digit PF comes back zero-padded, so "7" splits to "07", while "12" is unchanged.
        QCOMPARE(p.lpf, QStringLiteral("07;12"));
        QCOMPARE(p.lfogli, QStringLiteral("0120;0003"));
        QCOMPARE(p.lcomuni, QStringLiteral("H501;M320A"));
        // The comune code is the last field, here "M320A" out of "12/0003/M320A".
        QCOMPARE(EntryComuneCode(pfs.at(1)), QStringLiteral("M320A"));
    }

    // Each row gives the chosen entries, the two expected flags and the codes provinceOf should be
    // asked for, in order.
    void groupFlags_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("severalComuni");
        QTest::addColumn<bool>("severalProvinces");
        QTest::addColumn<QStringList>("lookups");
        QTest::newRow("one comune")
            << QStringList{"0010/H501", "0020/H501"} << false << false << QStringList{"H501"};
        // H501 appears twice but is asked once, and lookups follow the order in which codes first
        // appear.
        QTest::newRow("two comuni, one province")
            << QStringList{"0010/H501", "0020/D773", "0030/H501"} << true << false
            << QStringList{"H501", "D773"};
        QTest::newRow("two provinces") << QStringList{"0010/H501", "0003/M320A"} << true << true
                                       << QStringList{"H501", "M320A"};
        QTest::newRow("sezione and comune of one province")
            << QStringList{"0003/M320A", "0007/A944"} << true << false
            << QStringList{"M320A", "A944"};
        // M320A and M320B are different codes, so they count as several comuni even though both
        // map to BOLOGNA.
        QTest::newRow("two sezioni of one comune")
            << QStringList{"5/0003/M320A", "05/0003/M320B"} << true << false
            << QStringList{"M320A", "M320B"};
        // X320A is absent from the table, so its province differs from BOLOGNA; the lookups column
        // shows the whole code was asked, not a four-character tail.
        QTest::newRow("codes sharing their last four characters")
            << QStringList{"0003/M320A", "0003/X320A"} << true << true
            << QStringList{"M320A", "X320A"};
        // H501 gives ROMA and A326 gives AOSTA, which already differ, so the third code, M320A, is
        // never looked up.
        QTest::newRow("the scan stops at the first other province")
            << QStringList{"0010/H501", "0010/A326", "0010/M320A"} << true << true
            << QStringList{"H501", "A326"};
        QTest::newRow("nothing chosen") << QStringList{} << false << false << QStringList{};
    }
    void groupFlags()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, severalComuni);
        QFETCH(bool, severalProvinces);
        QFETCH(QStringList, lookups);
        // asked is a member shared by every row, so it is emptied first; SeveralComuni runs before
        // and takes no callback, so only SeveralProvinces can fill it.
        asked.clear();
        QCOMPARE(SeveralComuni(entries), severalComuni);
        QCOMPARE(SeveralProvinces(entries, [this](const QString &c) { return provinceOf(c); }),
                 severalProvinces);
        QCOMPARE(asked, lookups); // one question per distinct code, whole codes only
    }

    // The rows show the answer following the first entry: a one-digit PF of the given sheet keeps
    // the list even with a two-digit PF after it, while an empty list, a lone two-digit PF,
    // another sheet, or the allegato sheet 012A when 0120 is asked all call for a refill.
    void pfListRefill_data()
    {
        QTest::addColumn<QStringList>("possible");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("refill");
        QTest::newRow("empty list") << QStringList{} << "0120" << true;
        QTest::newRow("one-digit PF of the sheet") << QStringList{"7/0120/H501"} << "0120" << false;
        QTest::newRow("two-digit PF of the sheet, every time")
            << QStringList{"12/0120/H501"} << "0120" << true;
        QTest::newRow("one-digit PF first, two-digit after")
            << QStringList{"7/0120/H501", "12/0120/H501"} << "0120" << false;
        QTest::newRow("PF of another sheet") << QStringList{"12/0120/H501"} << "0130" << true;
        QTest::newRow("allegato of the same number")
            << QStringList{"3/012A/H501"} << "0120" << true;
    }
    void pfListRefill()
    {
        QFETCH(QStringList, possible);
        QFETCH(QString, sheet);
        QFETCH(bool, refill);
        QCOMPARE(PFListNeedsRefill(possible, sheet), refill);
    }

    // Each move takes an index into its source list, appends that entry to the end of the other
    // list and returns the row to select there, 0 while the source list still has entries and -1
    // once it is empty.
    void movesBetweenTheLists()
    {
        ListPair lists{{"a", "b", "c"}, {}};
        QCOMPARE(MoveToChosen(lists, -1), -1); // nothing selected, nothing chosen yet
        // Index 1 takes "b" out of a, b, c; the next move with index 0 takes "a", so chosen ends
        // as b, a in move order.
        QCOMPARE(MoveToChosen(lists, 1), 0);
        QCOMPARE(MoveToChosen(lists, 0), 0);
        QCOMPARE(lists.possible, QStringList{"c"});
        QCOMPARE(lists.chosen, (QStringList{"b", "a"}));
        QCOMPARE(MoveToChosen(lists, -1), 0); // the first chosen entry is selected all the same

        QCOMPARE(MoveToPossible(lists, 0), 0); // back to the end, whatever its comune
        QCOMPARE(lists.possible, (QStringList{"c", "b"}));
        QCOMPARE(MoveToPossible(lists, 0), -1); // the chosen list is empty now
        QCOMPARE(lists.possible, (QStringList{"c", "b", "a"}));

        QCOMPARE(MoveAllToPossible(lists), -1); // nothing to move back
        lists.chosen = {"x", "y"};
        // Both chosen entries are appended in order, and 0 is returned although chosen is now
        // empty, unlike MoveToPossible's -1 for an emptied list.
        QCOMPARE(MoveAllToPossible(lists), 0);
        QCOMPARE(lists.possible, (QStringList{"c", "b", "a", "x", "y"}));
        QVERIFY(lists.chosen.isEmpty());
    }

    // from and to are the texts picked in the DA and A lists; the fault column holds the exact
    // Italian message expected for each pair.
    void reliabilityInterval_data()
    {
        QTest::addColumn<std::optional<QString>>("from");
        QTest::addColumn<std::optional<QString>>("to");
        QTest::addColumn<QString>("fault");
        using V = std::optional<QString>;
        QTest::newRow("equal values pass") << V("10") << V("10") << "";
        // "9" against "10" passes, so the values are compared as integers; as text "9" would sort
        // after "10".
        QTest::newRow("whole numbers, not text order") << V("9") << V("10") << "";
        QTest::newRow("from after to")
            << V("20") << V("10")
            << "Il valore scelto \"DA\" deve essere minore del valore scelto \"A\"";
        // With both values missing only the DA message is expected, so the from value is checked
        // before the to value.
        QTest::newRow("nothing chosen")
            << V() << V() << "Selezionare un valore nella lista \"DA\" ";
        QTest::newRow("no to") << V("3") << V() << "Selezionare un valore nella lista \"A\" ";
        // The offending text is quoted back inside the message.
        QTest::newRow("not a whole number")
            << V("3.5") << V("9") << "\"3.5\" non è un valore intero di attendibilità";
    }
    void reliabilityInterval()
    {
        QFETCH(std::optional<QString>, from);
        QFETCH(std::optional<QString>, to);
        QFETCH(QString, fault);
        QCOMPARE(ReliabilityIntervalFault(from, to), fault);
    }
};

// Runs the tests under a QCoreApplication; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSelectionRules)
#include "tst_selectionrules.moc"
