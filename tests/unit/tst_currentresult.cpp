/*
 * Tests how CurrentResult announces each change through its signals and when it lays out its
 * table. A SignalLog connected to the four signals records their names in order. The run helper
 * maps a short operation word to one call on the result. The signal test runs a list of these
 * words and collects the log after each step, so a step that sends nothing yields an empty string.
 * Other cases inspect the zone kept with a zone filter, the pending-layout flag, and the XqYq
 * column, which stays visible only when the packet's own columns are shown.
 */
#include "PacketBuilder.h"

#include "core/result/CurrentResult.h"
#include "core/service/Error.h"

#include <QTest>

using namespace tavix;

namespace {

// Provincia, Comune and PF carry a width and the coordinates are r8 numbers; the rows below fill
// only NordGauss and EstGauss.
const QList<PacketField> Fields = {
    {"Provincia", "string", 2}, {"Comune", "string", 5}, {"PF", "string", 2}, {"NordGauss", "r8"},
    {"EstGauss", "r8"},         {"XCassini", "r8"},      {"YCassini", "r8"},  {"XqYq", "r8"},
};

// PF 01 at the centre, 02 at 100 m, 03 at 1 km (Gauss-Boaga).
QByteArray threeRows()
{
    // A zone search centred on PF 01 with radius 150 keeps PF 01 (0 m) and PF 02 (100 m) but not
    // PF 03 (1000 m), which gives the count of 2 expected below.
    return buildPacket(
        Fields,
        {
            R"(Provincia="RM" Comune="H501" PF="01" NordGauss="4990000" EstGauss="1395000")",
            R"(Provincia="RM" Comune="H501" PF="02" NordGauss="4990100" EstGauss="1395000")",
            R"(Provincia="RM" Comune="H501" PF="03" NordGauss="4991000" EstGauss="1395000")",
        });
}

// True when the XqYq column is shown; a laid-out table hides it, so false means the layout was
// applied.
bool xqyqVisible(const ResultTable &table)
{
    return table.field(table.fieldByName(QStringLiteral("XqYq"))).visible;
}

// The signals one operation sent, in their order; "error" when it threw.
class SignalLog : public QObject
{
public:
    // Each connection captures its signal's name as a QString, so one lambda serves all four
    // signals; with this object as context, the connections end when the log is destroyed.
    explicit SignalLog(CurrentResult &result)
    {
        for (const auto &[name, signal] : {std::pair{"loaded", &CurrentResult::loaded},
                                           std::pair{"filtered", &CurrentResult::filtered},
                                           std::pair{"closed", &CurrentResult::closed},
                                           std::pair{"changed", &CurrentResult::changed}})
            connect(&result, signal, this,
                    [this, text = QString::fromLatin1(name)] { m_sent << text; });
    }
    // Returns the names heard since the last take, space-joined, and empties the log so each
    // operation is read separately; if nothing was heard, the result is an empty string.
    QString take()
    {
        const QString text = m_sent.join(QLatin1Char(' '));
        m_sent.clear();
        return text;
    }
    // Lets the caller record a thrown Error in the same sequence, after any signals sent before
    // the throw.
    void add(const QString &text) { m_sent << text; }

private:
    QStringList m_sent;
};

// The malformed text is a packet cut off inside a ROW tag; an unknown word fails the test through
// QFAIL, which returns from this helper.
void run(CurrentResult &result, const QString &operation)
{
    if (operation == u"load")
        result.LoadPacket(threeRows());
    else if (operation == u"empty")
        result.LoadPacket({});
    else if (operation == u"malformed")
        result.LoadPacket("<DATAPACKET><ROWDATA><ROW");
    else if (operation == u"zone")
        result.applyZoneFilter(0, 4990000, 1395000, 150);
    else if (operation == u"filter on")
        result.setFiltered(true);
    else if (operation == u"filter off")
        result.setFiltered(false);
    else if (operation == u"close")
        result.close();
    else
        QFAIL(qPrintable(u"unknown operation "_qs + operation));
}

} // namespace

class TestCurrentResult : public QObject
{
    Q_OBJECT
private slots:
    // Each operation announces what it did, once; the views hear `changed` after every kind.
    void signalsOfEachChange_data()
    {
        // operations are words for run, in order; sent holds one entry per operation, the signals
        // it sent space-joined, or empty when it sent none.
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("rows loaded") << QStringList{"load"} << QStringList{"loaded changed"};
        QTest::newRow("the empty text closes")
            << QStringList{"load", "empty"} << QStringList{"loaded changed", "closed changed"};
        // The malformed packet first closes the table, sending closed and changed, and only then
        // throws, so error follows those signals in the log.
        QTest::newRow("a malformed packet closes, then throws")
            << QStringList{"load", "malformed"}
            << QStringList{"loaded changed", "closed changed error"};
        // A second, identical zone search still sends filtered and changed, so it is not skipped
        // as a repeat.
        QTest::newRow("a zone search filters")
            << QStringList{"load", "zone", "zone"}
            << QStringList{"loaded changed", "filtered changed", "filtered changed"};
        // After the zone search the filter is already on, so switching it on sends nothing; the
        // first switch off sends filtered and changed, and the second sends nothing.
        QTest::newRow("the switch announces a change only")
            << QStringList{"load", "zone", "filter on", "filter off", "filter off"}
            << QStringList{"loaded changed", "filtered changed", "", "filtered changed", ""};
        QTest::newRow("the empty state")
            << QStringList{"load", "zone", "close"}
            << QStringList{"loaded changed", "filtered changed", "closed changed"};
    }
    void signalsOfEachChange()
    {
        QFETCH(QStringList, operations);
        QFETCH(QStringList, sent);
        // A fresh result for each row, so every row starts closed, unfiltered and with no zone.
        CurrentResult result;
        SignalLog log(result);
        QStringList heard;
        for (const QString &operation : operations) {
            // Only Error is caught and logged; any other exception fails the test.
            try {
                run(result, operation);
            } catch (const Error &) {
                log.add(u"error"_qs);
            }
            heard << log.take();
        }
        QCOMPARE(heard, sent);
    }

    // The views read a laid-out table when they hear of it, and the layout comes once per
    // pending request: a selection asks for it, a zone search asks again.
    void theLayoutComesBeforeTheViewsHear()
    {
        CurrentResult result;
        QList<bool> visibleWhenHeard;
        // Records XqYq visibility only when changed arrives with an active table, which is the
        // table as a view would read it at that moment.
        connect(&result, &CurrentResult::changed, this, [&] {
            if (result.table().isActive())
                visibleWhenHeard << xqyqVisible(result.table());
        });
        result.setLayoutPending();
        result.LoadPacket(threeRows());
        // The load that lays the table out uses up the request.
        QVERIFY(!result.layoutPending());
        result.LoadPacket(threeRows()); // not asked: the packet's own columns
        result.applyZoneFilter(0, 4990000, 1395000, 150);
        // First load, with layout pending: hidden (false). Second load, with no request: the
        // packet's own columns, so shown (true). The zone search asks again and hides it (false).
        QCOMPARE(visibleWhenHeard, (QList<bool>{false, true, false}));
    }

    // A closed table keeps the request for the next rows.
    void aPendingLayoutWaitsForRows()
    {
        CurrentResult result;
        result.setLayoutPending();
        // Loading the empty text closes the table without using up the request.
        result.LoadPacket({});
        QVERIFY(result.layoutPending());
        result.LoadPacket(threeRows());
        QVERIFY(!xqyqVisible(result.table()));
    }

    // The circle is there while its filter is on: a new selection's rows keep it until the
    // filter is lifted.
    void theZoneLastsAsLongAsItsFilter()
    {
        CurrentResult result;
        result.LoadPacket(threeRows());
        QVERIFY(!result.zone());
        // Two of the three rows lie within 150 m of the centre, so the search returns 2 and the
        // table shows 2 records.
        QCOMPARE(result.applyZoneFilter(0, 4990000, 1395000, 150), 2);
        QVERIFY(result.zone());
        QCOMPARE(result.zone()->north, 4990000.0);
        QCOMPARE(result.zone()->east, 1395000.0);
        QCOMPARE(result.zone()->radius, 150.0);
        QCOMPARE(result.table().recordCount(), 2);
        // New rows loaded while the filter is on keep the zone.
        result.LoadPacket(threeRows());
        QVERIFY(result.zone());
        // Lifting the filter drops the zone and shows all three rows again.
        result.setFiltered(false);
        QVERIFY(!result.zone());
        QCOMPARE(result.table().recordCount(), 3);
        result.applyZoneFilter(0, 4990000, 1395000, 150);
        // Closing clears the zone and the filter as well as deactivating the table.
        result.close();
        QVERIFY(!result.zone());
        QVERIFY(!result.table().isActive() && !result.table().isFiltered());
    }

    // A zone search over rows without coordinates fails and leaves everything as it was.
    void aFailedZoneSearchChangesNothing()
    {
        CurrentResult result;
        // A packet holding only PF gives the zone search no coordinates.
        result.LoadPacket(buildPacket({{"PF", "string", 2}}, {R"(PF="01")"}));
        // The log is attached after loading, so only signals from the failed search could appear.
        SignalLog log(result);
        QVERIFY_THROWS_EXCEPTION(Error, result.applyZoneFilter(0, 4990000, 1395000, 150));
        QCOMPARE(log.take(), QString());
        QVERIFY(!result.zone() && !result.layoutPending() && !result.table().isFiltered());
    }
};

QTEST_GUILESS_MAIN(TestCurrentResult)
#include "tst_currentresult.moc"
