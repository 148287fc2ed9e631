// Password guessing: wrong passwords are counted per account (in any letter case) and per
// client address over a window; from the tenth on, even the right password is refused unchecked
// to the guessing address (and, for a locked account, to any address that failed lately).
#include "common/RecentEvents.h"
#include "storage/Auth.h"
#include "storage/SqliteDatabase.h"

#include <QTest>

using namespace tafserver;

namespace {

constexpr std::string_view kPassword = "giusta-123";

// The counters live for the whole process: each row names its own accounts and addresses.
struct RowNames
{
    QString prefix;

    // "tecnico" and "altro" are registered, "nessuno" is not; the case is kept.
    std::string email(const QString &account) const
    {
        return (prefix + account + QStringLiteral("@example.it")).toStdString();
    }
    // "-": no address (a check made outside a request).
    std::string address(const QString &label) const
    {
        return label == QLatin1String("-") ? std::string() : (prefix + label).toStdString();
    }
};

} // namespace

class TestLoginThrottle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_db.createSchema(); }

    void rightPasswordAfterWrongOnes_data()
    {
        QTest::addColumn<int>("windowSeconds");
        QTest::addColumn<QStringList>("wrong"); // "count account address"
        QTest::addColumn<QString>("check");     // "account address", with the right password
        QTest::addColumn<bool>("accepted");
        QTest::newRow("nine wrong") << 600 << QStringList{"9 tecnico A"} << "tecnico A" << true;
        QTest::newRow("ten wrong") << 600 << QStringList{"10 tecnico A"} << "tecnico A" << false;
        // The account's lock holds against addresses that guessed, never against its owner
        // from an address without failures: strangers cannot lock an account out.
        QTest::newRow("per account, to a guessing address, in any case")
            << 600 << QStringList{"5 Tecnico B", "5 TECNICO C"} << "tecnico B" << false;
        QTest::newRow("per account, not to an address without failures")
            << 600 << QStringList{"5 Tecnico B", "5 TECNICO C"} << "tecnico A" << true;
        QTest::newRow("per address, whatever the accounts")
            << 600 << QStringList{"6 nessuno A", "4 altro A"} << "tecnico A" << false;
        QTest::newRow("another account from other addresses")
            << 600 << QStringList{"10 altro B"} << "tecnico A" << true;
        QTest::newRow("checks without an address share no counter")
            << 600 << QStringList{"10 nessuno -"} << "tecnico -" << true;
        QTest::newRow("counted per account without an address")
            << 600 << QStringList{"10 tecnico -"} << "tecnico -" << false;
        QTest::newRow("the owner from a clean address after failures without one")
            << 600 << QStringList{"10 tecnico -"} << "tecnico A" << true;
        QTest::newRow("window passed") << 0 << QStringList{"10 tecnico A"} << "tecnico A" << true;
    }
    void rightPasswordAfterWrongOnes()
    {
        QFETCH(int, windowSeconds);
        QFETCH(QStringList, wrong);
        QFETCH(QString, check);
        QFETCH(bool, accepted);
        const RowNames names{QStringLiteral("r%1-").arg(++m_row)};
        addUser(m_db, names.email(QStringLiteral("tecnico")), kPassword);
        addUser(m_db, names.email(QStringLiteral("altro")), kPassword);
        configureLoginThrottle(std::chrono::seconds(windowSeconds), std::chrono::milliseconds(0));

        for (const QString &attempts : wrong) {
            const QStringList parts = attempts.split(QLatin1Char(' '));
            for (int i = 0; i < parts.value(0).toInt(); ++i)
                QCOMPARE(checkCredentials(m_db, names.email(parts.value(1)), "sbagliata",
                                          names.address(parts.value(2))),
                         Credentials::Unknown);
        }
        const QStringList parts = check.split(QLatin1Char(' '));
        const Credentials result = checkCredentials(m_db, names.email(parts.value(0)), kPassword,
                                                    names.address(parts.value(1)));
        QCOMPARE(result, accepted ? Credentials::Ok : Credentials::Unknown);
    }

    // The memory of failures is bounded, and a flood of made-up keys (addresses, accounts) does
    // not push a live lock out of it.
    void lockOutlivesAFloodOfKeys()
    {
        RecentEvents failures(std::chrono::minutes(10));
        for (int i = 0; i < 10; ++i)
            failures.add("u:vittima@example.it");
        for (std::size_t i = 0; i < 2 * RecentEvents::kMaxKeys; ++i)
            failures.add("a:" + std::to_string(i));
        QCOMPARE(failures.count("u:vittima@example.it"), 10);
        QCOMPARE(failures.count("a:" + std::to_string(2 * RecentEvents::kMaxKeys - 1)), 1);
    }

private:
    SqliteDatabase m_db{":memory:"};
    int m_row = 0;
};

QTEST_GUILESS_MAIN(TestLoginThrottle)
#include "tst_loginthrottle.moc"
