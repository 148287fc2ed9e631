// The simulated link holds bytes for its delay and no faster than its rate. Only lower bounds
// on time are asserted tightly: a busy machine can make things slower, never faster.
#include "LinkSimulator.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class TestLinkSimulator : public QObject
{
    Q_OBJECT
private slots:
    void echoRoundTrip_data();
    void echoRoundTrip();
    void serviceCloseReachesClient();
};

namespace {

// Echoes whatever arrives, on 127.0.0.1, in the test's thread.
class EchoServer : public QTcpServer
{
public:
    EchoServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket,
                        [socket] { socket->write(socket->readAll()); });
        });
    }
};

} // namespace

void TestLinkSimulator::echoRoundTrip_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("floorMs"); // 2 delays + the bytes at the rate (each way overlaps)

    QTest::newRow("delay dominates: 100 ms each way") << 100 << qint64(10'000'000) << 10 << 200;
    QTest::newRow("rate dominates: 256 KB at 512 KB/s")
        << 1 << qint64(512 * 1024) << 256 * 1024 << 500;
}

void TestLinkSimulator::echoRoundTrip()
{
    QFETCH(int, delayMs);
    QFETCH(qint64, rate);
    QFETCH(int, bytes);
    QFETCH(int, floorMs);
    EchoServer echo;
    LinkSimulator link({delayMs, rate}, echo.serverPort());
    QVERIFY(link.port() != 0);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, link.port());
    QVERIFY(client.waitForConnected(5000));
    QElapsedTimer elapsed;
    elapsed.start();
    client.write(QByteArray(bytes, 'x'));
    QByteArray back;
    QTRY_VERIFY_WITH_TIMEOUT((back += client.readAll()).size() == bytes, 60'000);
    QVERIFY2(elapsed.elapsed() >= floorMs, qPrintable(QString::number(elapsed.elapsed())));
    // Generous: the link must not stall either (8x its floor plus a second of scheduling).
    QVERIFY2(elapsed.elapsed() < 8 * floorMs + 1000,
             qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(back, QByteArray(bytes, 'x'));
    QCOMPARE(link.bytesUp(), qint64(bytes));
    QCOMPARE(link.bytesDown(), qint64(bytes));
}

void TestLinkSimulator::serviceCloseReachesClient()
{
    QTcpServer service;
    QVERIFY(service.listen(QHostAddress::LocalHost, 0));
    connect(&service, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = service.nextPendingConnection();
        socket->write("bye");
        socket->disconnectFromHost();
    });
    LinkSimulator link({50, 1'000'000}, service.serverPort());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, link.port());
    QByteArray got;
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 30'000);
    got = client.readAll();
    QCOMPARE(got, QByteArray("bye")); // the data before the close
}

QTEST_GUILESS_MAIN(TestLinkSimulator)
#include "tst_linksimulator.moc"
