// How the transport uses its connections: one kept for a session's requests, a kept one that
// the service dropped asked again, files side by side, and a wait the user gives up.
#include "GzipBytes.h"
#include "LinkSimulator.h"
#include "LoopbackHttpServer.h"

#include "core/service/Error.h"
#include "core/service/HttpTransport.h"
#include "core/service/MultipartForm.h"
#include "core/service/TransferWatch.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <zlib.h>

using namespace tavix;
using Req = LoopbackHttpServer::Request;
using Resp = LoopbackHttpServer::Response;

namespace {

// Long enough not to fire on a busy machine: these tests wait on states.
HttpTransport::Timeouts patientTimeouts()
{
    HttpTransport::Timeouts t;
    t.idleMs = 20'000;
    t.totalMs = 60'000;
    t.postMs = 20'000;
    return t;
}

Resp kept(const QByteArray &body)
{
    Resp r{200, body};
    r.keepAlive = true;
    return r;
}

// Bytes that do not compress much, gzip-coded: a transfer that takes its time on a slow line.
QByteArray noisyGzip(qsizetype size)
{
    QByteArray plain(size, '\0');
    QRandomGenerator random(7);
    for (char &c : plain)
        c = char('A' + random.bounded(26));
    return gzipped(plain);
}

} // namespace

class TestTransportConnections : public QObject
{
    Q_OBJECT
private slots:
    void requestsOneAfterTheOtherShareOneConnection()
    {
        LoopbackHttpServer server([](const Req &) { return kept("<DATAPACKET/>"); });
        HttpTransport http(patientTimeouts());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(http.get(server.url(QStringLiteral("query.php"))),
                     QByteArray("<DATAPACKET/>"));
        QCOMPARE(server.requests.size(), 3);
        QCOMPARE(server.connections, 1);
    }

    // The service closed its kept connection as the next request went out (its idle time ran
    // out): the request goes again, once, on a new connection.
    void aKeptConnectionDroppedBeforeAnyAnswerIsAskedAgain()
    {
        int seen = 0;
        LoopbackHttpServer server([&](const Req &) {
            Resp r = kept("<DATAPACKET/>");
            r.drop = ++seen == 2;
            return r;
        });
        HttpTransport http(patientTimeouts());
        QCOMPARE(http.get(server.url()), QByteArray("<DATAPACKET/>"));
        QCOMPARE(http.get(server.url()), QByteArray("<DATAPACKET/>"));
        QCOMPARE(server.requests.size(), 3);
        QCOMPARE(server.connections, 2);
    }

    // The service closed a kept connection while it was idle, as the upload went out on it:
    // nothing was read, and the upload goes again once on a new connection. (Had the service
    // stored it before dropping the connection without a byte of answer, the second would be
    // refused as an image already there: nothing is stored twice.)
    void aPostOnAKeptConnectionClosedWhileIdleGoesAgainOnce()
    {
        int posts = 0;
        LoopbackHttpServer server([&](const Req &r) {
            Resp resp = kept("");
            resp.drop = r.method == "POST" && ++posts == 1;
            return resp;
        });
        HttpTransport http(patientTimeouts());
        QCOMPARE(http.get(server.url()), QByteArray(""));
        MultipartForm form;
        form.addText(QStringLiteral("user"), QStringLiteral("x"));
        QCOMPARE(http.post(server.url(QStringLiteral("upload.php")), form), QString());
        QCOMPARE(posts, 2);
        QCOMPARE(server.connections, 2);
    }

    // A service that drops every connection is a failure, told in Italian, not a loop.
    void aServiceThatAlwaysDropsIsAFailure()
    {
        LoopbackHttpServer server([](const Req &) {
            Resp r;
            r.drop = true;
            return r;
        });
        HttpTransport http(patientTimeouts());
        try {
            http.get(server.url());
            QFAIL("no error");
        } catch (const Error &e) {
            QVERIFY2(e.text().contains(QLatin1String("chiuso la connessione")),
                     qPrintable(e.text()));
        }
        QVERIFY(server.requests.size() <= 4);
    }

    // The service holds every answer until it was asked for all four files: only a client that
    // asks side by side gets them. It then answers in the row's order, one at a time; the
    // client tells each as it ends, in that order, and a refused one leaves no file.
    void filesComeSideBySideInTheOrderTheyEnd_data()
    {
        QTest::addColumn<QList<int>>("answerOrder");
        QTest::newRow("in the order asked") << QList<int>{0, 1, 2, 3};
        QTest::newRow("last asked first") << QList<int>{3, 2, 1, 0};
        QTest::newRow("the refused one first") << QList<int>{2, 0, 3, 1};
    }
    void filesComeSideBySideInTheOrderTheyEnd()
    {
        QFETCH(QList<int>, answerOrder);
        LoopbackHttpServer server([](const Req &r) {
            Resp resp{r.target.endsWith("/2") ? 404 : 200, "file " + r.target, "image/png"};
            resp.held = true;
            return resp;
        });
        QTemporaryDir dir;
        std::vector<HttpTransport::FileRequest> files;
        for (int i = 0; i < 4; ++i)
            files.push_back({server.url(QStringLiteral("img/%1").arg(i)),
                             dir.filePath(QStringLiteral("f%1").arg(i))});
        QList<int> told;
        QList<bool> whole;
        QList<int> answered;
        QTimer answering;
        connect(&answering, &QTimer::timeout, this, [&] {
            // All four asked, and the last answer sent has been told: the next one.
            if (server.requests.size() < 4 || told.size() < answered.size() ||
                answered.size() == answerOrder.size())
                return;
            const int next = answerOrder[answered.size()];
            for (int h = 0; h < server.heldCount(); ++h) {
                if (!server.requestOfHeld(h).target.endsWith(QByteArray::number(next)))
                    continue;
                server.release(h);
                answered << next;
                return;
            }
        });
        answering.start(5);
        HttpTransport http(patientTimeouts());
        http.downloadAll(files, [&](std::size_t index, bool ok) {
            told << int(index);
            whole << ok;
        });
        QCOMPARE(told, answerOrder);
        QCOMPARE(server.connections, 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(whole[told.indexOf(i)], i != 2);
            QFile file(files[std::size_t(i)].localFile);
            QCOMPARE(file.exists(), i != 2);
            if (i != 2 && file.open(QIODevice::ReadOnly))
                QCOMPARE(file.readAll(), "file /img/" + QByteArray::number(i));
        }
    }

    // "Annulla" in the middle of a compressed answer on a slow line: the wait ends at once,
    // the answer is dropped and a file being written is not left behind.
    void aCancelEndsACompressedTransferAtOnce_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("an answer") << false;
        QTest::newRow("a file") << true;
    }
    void aCancelEndsACompressedTransferAtOnce()
    {
        QFETCH(bool, toFile);
        const QByteArray packed = noisyGzip(400 * 1024);
        LoopbackHttpServer server([&](const Req &) {
            Resp r{200, packed};
            r.headers = "Content-Encoding: gzip\r\n";
            return r;
        });
        // A few seconds for the whole answer: a cancel at its first bytes comes well before.
        LinkSimulator link({5, 64 * 1024}, quint16(server.url().port()));
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/query.php").arg(link.port()));
        TransferWatch watch(QStringLiteral("prova"));
        qint64 lastTotal = 0;
        connect(&watch, &TransferWatch::progressed, this, [&](qint64 received, qint64 total) {
            lastTotal = total;
            if (received > 0)
                watch.cancel();
        });
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("p1n2g3a"));
        HttpTransport http(patientTimeouts());
        http.setLimits({8 * 1024 * 1024, 8 * 1024 * 1024});
        if (toFile)
            QVERIFY_THROWS_EXCEPTION(TransferCancelled, http.download(url, target));
        else
            QVERIFY_THROWS_EXCEPTION(TransferCancelled, http.get(url));
        QCOMPARE(lastTotal, qint64(packed.size())); // the length announced: the compressed one
        QVERIFY2(link.bytesDown() < packed.size(), qPrintable(QString::number(link.bytesDown())));
        QVERIFY(QDir(dir.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTransportConnections)
#include "tst_transportconnections.moc"
