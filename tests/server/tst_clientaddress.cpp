#include "http/ClientAddress.h"
#include "storage/PgDatabase.h"

#include <QTest>

using namespace tafserver;

// The address the per-address bounds see, and the SQL the PostgreSQL store sends.
class TestClientAddress : public QObject
{
    Q_OBJECT
private slots:
    void clientBehindTheProxy_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("forwarded"); // "-": no header
        QTest::addColumn<QString>("client");
        QTest::newRow("proxy names the client") << "127.0.0.1"
                                                << "203.0.113.7"
                                                << "203.0.113.7";
        QTest::newRow("the last entry is the proxy's") << "127.0.0.1"
                                                       << "10.9.9.9, 203.0.113.7"
                                                       << "203.0.113.7";
        // Blanks around the entry are trimmed.
        QTest::newRow("ipv6") << "127.0.0.1"
                              << " 2001:db8::1 "
                              << "2001:db8::1";
        // The header is ignored when the peer is not the trusted proxy.
        QTest::newRow("anyone else is not believed") << "198.51.100.2"
                                                     << "203.0.113.7"
                                                     << "198.51.100.2";
        QTest::newRow("no header") << "127.0.0.1"
                                   << "-"
                                   << "127.0.0.1";
        // An entry that is not one clean address falls back to the peer rather than to part of the
        // entry.
        QTest::newRow("not an address") << "127.0.0.1"
                                        << "203.0.113.7 x"
                                        << "127.0.0.1";
        QTest::newRow("forged log line") << "127.0.0.1"
                                         << "1.2.3.4\r\nGET /"
                                         << "127.0.0.1";
        // A trailing comma leaves the last entry empty, which gives the peer and not the entry
        // before it.
        QTest::newRow("empty last entry") << "127.0.0.1"
                                          << "203.0.113.7,"
                                          << "127.0.0.1";
    }
    void clientBehindTheProxy()
    {
        QFETCH(QString, peer);
        QFETCH(QString, forwarded);
        QFETCH(QString, client);
        trustProxy("127.0.0.1");
        httplib::Request req;
        req.remote_addr = peer.toStdString();
        if (forwarded != u"-")
            req.set_header("X-Forwarded-For", forwarded.toStdString());
        QCOMPARE(QString::fromStdString(clientAddress(req)), client);
        trustProxy({});
        QCOMPARE(QString::fromStdString(clientAddress(req)), peer); // no proxy trusted
    }

    void postgresParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("count");
        // The count is the highest number used (12), not the three placeholders that appear.
        QTest::newRow("numbered") << "SELECT ?1 WHERE a = ?12 OR b = ?2"
                                  << "SELECT $1 WHERE a = $12 OR b = $2" << 12;
        // Text in single or double quotes is left as is, so the count is 1.
        QTest::newRow("inside quotes") << "SELECT '?1', \"?2\" FROM t WHERE x = ?1"
                                       << "SELECT '?1', \"?2\" FROM t WHERE x = $1" << 1;
        QTest::newRow("doubled apostrophe") << "SELECT 'it''s ?1' || ?1"
                                            << "SELECT 'it''s ?1' || $1" << 1;
        // A -- comment runs to the end of its line, and its apostrophe does not open a string. ?2
        // lies inside the comment, yet the count is still 3.
        QTest::newRow("comment with an apostrophe") << "SELECT ?1 -- the client's ?2\n, ?3"
                                                    << "SELECT $1 -- the client's ?2\n, $3" << 3;
        // The INDEXED BY clause is removed together with one of the blanks around it.
        QTest::newRow("index hint") << "SELECT * FROM d INDEXED BY d_pf2 WHERE a = ?1"
                                    << "SELECT * FROM d WHERE a = $1" << 1;
    }
    void postgresParameters()
    {
        QFETCH(QString, sql);
        QFETCH(QString, server);
        QFETCH(int, count);
        int parameters = 0;
        QCOMPARE(QString::fromStdString(postgresSql(sql.toStdString(), &parameters)), server);
        QCOMPARE(parameters, count);
    }
};

QTEST_GUILESS_MAIN(TestClientAddress)
#include "tst_clientaddress.moc"
