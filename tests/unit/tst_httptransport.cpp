/*
 * Exercises HttpTransport against local servers: LoopbackHttpServer for scripted status-and-body
 * answers and a record of each request, HostileHttpServer for byte-level control of head, length
 * and pacing, and a bare QTcpServer where a connection has to be closed without an answer. Each
 * test builds its own server and a transport with shortTimeouts, so failing cases end within
 * seconds. Results are checked two ways: returned bytes or text are compared directly, and
 * failures must arrive as an Error whose Italian text names the cause. No state is shared between
 * tests.
 */
#include "GzipBytes.h"
#include "HostileHttpServer.h"
#include "LoopbackHttpServer.h"

#include "core/service/Error.h"
#include "core/service/HttpTransport.h"
#include "core/service/MultipartForm.h"
#include "core/service/QueryAddress.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <zlib.h>

using namespace tavix;
using Resp = LoopbackHttpServer::Response;

namespace {

// Idle 300 ms, whole exchange 2000 ms, post 300 ms, so a silent server fails well inside the 5000
// ms the failure test allows.
HttpTransport::Timeouts shortTimeouts()
{
    HttpTransport::Timeouts t;
    t.idleMs = 300;
    t.totalMs = 2000;
    t.postMs = 300;
    return t;
}

QUrl closedPort()
{
    // Listening on port 0 gets a free port from the system; once it is closed, nobody listens
    // there, so connecting is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/q.php").arg(port));
}

} // namespace

class TestHttpTransport : public QObject
{
    Q_OBJECT
private slots:
    // The condition is quoted with its apostrophe doubled and then percent-encoded: SANT'ANGELO
    // becomes SANT''ANGELO and then SANT%27%27ANGELO, with spaces as %20, & as %26 and = as %3D.
    void getReachesTheServerAsComposed()
    {
        LoopbackHttpServer server([](const auto &) { return Resp{200, "<DATAPACKET/>"}; });
        QueryAddress a(server.url(QStringLiteral("comuni.php")).toString(),
                       QStringLiteral("codice_per_ncomune"));
        a.add(QStringLiteral("condizione"),
              NomeComuneCondition(QStringLiteral("SANT'ANGELO A & B")));
        HttpTransport http;
        QCOMPARE(http.get(a.url()), QByteArray("<DATAPACKET/>"));
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].target,
                 QByteArray("/comuni.php?tipoquery=codice_per_ncomune&condizione="
                            "NomeComune%3D%27SANT%27%27ANGELO%20A%20%26%20B%27"));
    }

    void getFailuresAreErrorsWithinTheirBound_data()
    {
        QTest::addColumn<int>("mode");        // 0 error status, 1 no answer, 2 nobody listening
        QTest::addColumn<QString>("message"); // in Italian, whatever the failure
        QTest::newRow("error status") << 0 << QStringLiteral("errore HTTP 500");
        QTest::newRow("silent server") << 1 << QStringLiteral("non ha risposto in tempo");
        QTest::newRow("connection refused") << 2 << QStringLiteral("rifiutato la connessione");
    }
    void getFailuresAreErrorsWithinTheirBound()
    {
        QFETCH(int, mode);
        LoopbackHttpServer server([mode](const auto &) {
            Resp r{500, "boom"};
            r.silent = mode == 1;
            return r;
        });
        HttpTransport http(shortTimeouts());
        QElapsedTimer clock;
        clock.start();
        QFETCH(QString, message);
        try {
            // Mode 2 ignores the running server and aims at a port nobody listens on.
            http.get(mode == 2 ? closedPort() : server.url());
            QFAIL("no error");
        } catch (const Error &e) {
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
        QVERIFY(clock.elapsed() < 5000);
    }

    // A node of the service killed mid-request closes the connection without an answer: the
    // network layer asks the GET again, once; a second drop is the error it was.
    void getAsksAgainOnceAfterADroppedConnection_data()
    {
        QTest::addColumn<int>("drops");
        QTest::addColumn<bool>("answered");
        QTest::newRow("one drop") << 1 << true;
        QTest::newRow("two drops") << 2 << false;
    }
    // The bare server waits until a whole head (a blank line) has come before counting a request.
    // The first drops requests are closed with no answer, and later ones get "ok". Both rows
    // expect exactly two requests: one drop is followed by an answered retry, while two drops
    // leave the retry unanswered and no third attempt is made.
    void getAsksAgainOnceAfterADroppedConnection()
    {
        QFETCH(int, drops);
        QFETCH(bool, answered);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        int requests = 0;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            // socket is captured by value because the slot runs later; requests and drops are
            // captured by reference, which holds because the test stays inside http.get until the
            // exchange ends.
            connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                if (!socket->peek(64 * 1024).contains("\r\n\r\n"))
                    return;
                socket->readAll();
                if (++requests <= drops)
                    socket->close();
                else
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                                  "Connection: close\r\n\r\nok");
                // Called after either branch, so the dropped and the answered connection are both
                // closed from the server side.
                socket->disconnectFromHost();
            });
        });
        HttpTransport http(shortTimeouts());
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/q.php").arg(server.serverPort()));
        try {
            QCOMPARE(http.get(url), QByteArray("ok"));
            QVERIFY(answered);
        } catch (const Error &e) {
            QVERIFY2(!answered, qPrintable(e.text()));
        }
        QCOMPARE(requests, 2);
    }

    void getAsksForGzip()
    {
        LoopbackHttpServer server([](const auto &) { return Resp{200, "<DATAPACKET/>"}; });
        HttpTransport http(shortTimeouts());
        http.get(server.url());
        QVERIFY(server.requests[0].headers.contains("Accept-Encoding: gzip\r\n"));
    }

    void compressedAnswersAreInflatedWithinTheBound_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drip");       // a byte at a time
        QTest::addColumn<QString>("failure"); // empty: the answer is `plain`
        QTest::addColumn<qint64>("declared"); // the Content-Length sent; -1: the body's own
        // 12 bytes repeated 1000 times, 12,000 bytes that every successful row must yield after
        // inflation.
        const QByteArray plain = QByteArray("<DATAPACKET>").repeated(1000);
        const QByteArray packed = gzipped(plain);
        const QString broken = QStringLiteral("compressa non valida");
        const qint64 own = -1;
        QTest::newRow("plain answer") << QByteArray() << plain << false << QString() << own;
        QTest::newRow("gzip answer") << QByteArray("gzip") << packed << false << QString() << own;
        QTest::newRow("gzip answer a byte at a time")
            << QByteArray("gzip") << packed << true << QString() << own;
        // 40 MiB of zeros compress to very little but inflate far past the 1 MiB limit set below,
        // so the bound must apply to the inflated size, not just to the bytes received.
        QTest::newRow("bomb: 40 MB of zeros for a 1 MB bound")
            << QByteArray("gzip") << gzipped(QByteArray(40 * 1024 * 1024, '\0')) << false
            << QStringLiteral("supera il limite di 1 MB") << own;
        QTest::newRow("truncated stream")
            << QByteArray("gzip") << packed.left(packed.size() / 2) << false << broken << own;
        QTest::newRow("not gzip at all") << QByteArray("gzip") << plain << false << broken << own;
        // A complete stream followed by extra bytes is refused, not cut at the stream's end.
        QTest::newRow("bytes after the stream")
            << QByteArray("gzip") << packed + "trailing" << false << broken << own;
        QTest::newRow("unknown coding") << QByteArray("compress") << packed << false
                                        << QStringLiteral("in modo non valido") << own;
        // Lengths that lie about a compressed body: never a short or padded packet taken whole.
        QTest::newRow("gzip, length says half the bytes")
            << QByteArray("gzip") << packed << false << broken << qint64(packed.size() / 2);
        QTest::newRow("gzip, length says more than comes")
            << QByteArray("gzip") << packed << false
            << QStringLiteral("prima di completare la risposta") << qint64(packed.size() * 2);
        // The declared length alone already exceeds the bound.
        QTest::newRow("gzip, length past the bound")
            << QByteArray("gzip") << packed << false << QStringLiteral("supera il limite di 1 MB")
            << qint64(5'000'000'000);
    }
    void compressedAnswersAreInflatedWithinTheBound()
    {
        QFETCH(QByteArray, coding);
        QFETCH(QByteArray, body);
        QFETCH(bool, drip);
        QFETCH(QString, failure);
        QFETCH(qint64, declared);
        const QByteArray plain = QByteArray("<DATAPACKET>").repeated(1000);
        HostileHttpServer server([&](const QByteArray &) {
            HostileHttpServer::Plan plan = HostileHttpServer::answer(body);
            // When a length is declared, the whole head is replaced, and Content-Encoding is
            // appended after it so it survives either way.
            if (declared >= 0)
                plan.head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                            QByteArray::number(declared);
            if (!coding.isEmpty())
                plan.head += "\r\nContent-Encoding: " + coding;
            // A 1 ms drip sends the gzip stream a byte at a time, so inflation must work across
            // many small reads.
            plan.dripMs = drip ? 1 : 0;
            return plan;
        });
        HttpTransport http(shortTimeouts());
        // Both limits set to 1 MiB (1,048,576 bytes), which the bomb and the over-length rows
        // exceed.
        http.setLimits({1024 * 1024, 1024 * 1024});
        try {
            const QByteArray answer = http.get(server.url());
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(answer, plain);
        } catch (const Error &e) {
            // An error passes only if the row expected a failure and the text names it.
            QVERIFY2(!failure.isEmpty() && e.text().contains(failure), qPrintable(e.text()));
        }
    }

    void downloadWritesOnlyWholeBodies()
    {
        // Only targets ending in ok.png get an image; any other target gets a 404.
        LoopbackHttpServer server([](const LoopbackHttpServer::Request &r) {
            return r.target.endsWith("ok.png") ? Resp{200, "PNGDATA", "image/png"}
                                               : Resp{404, "missing"};
        });
        QTemporaryDir dir;
        HttpTransport http(shortTimeouts());
        const QString good = dir.filePath(QStringLiteral("p1n2g3a"));
        QVERIFY(http.download(server.url(QStringLiteral("img/ok.png")), good));
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("PNGDATA"));

        const QString bad = dir.filePath(QStringLiteral("p1n2g3b"));
        // A 404 returns false and leaves no file at the target path, not even an empty one.
        QVERIFY(!http.download(server.url(QStringLiteral("img/no.png")), bad));
        QVERIFY(!QFile::exists(bad));
    }

    void postSendsTheFormAndTrimsTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        // The service's own refusal text is the answer, whatever the status.
        QTest::newRow("403") << 403;
        QTest::newRow("500") << 500;
    }
    // Whatever the status, the service's text is the answer, stripped of the CR, LF and spaces
    // around it.
    void postSendsTheFormAndTrimsTheAnswer()
    {
        QFETCH(int, status);
        LoopbackHttpServer server([status](const auto &) {
            return Resp{status, "\r\n  Immagine non valida \r\n", "text/plain"};
        });
        MultipartForm form;
        form.addText(QStringLiteral("punto"), QStringLiteral("05/0120/H501"));
        HttpTransport http(shortTimeouts());
        QCOMPARE(http.post(server.url(QStringLiteral("stampate.php")), form),
                 QStringLiteral("Immagine non valida"));
        // value(0) gives a default request when none was recorded, so a missing request fails the
        // comparisons below instead of reading past the list.
        const auto &req = server.requests.value(0);
        QCOMPARE(req.method, QByteArray("POST"));
        QVERIFY(req.headers.contains("multipart/form-data; boundary="));
        QVERIFY(req.body.contains("name=\"punto\"\r\n\r\n05/0120/H501\r\n"));
    }

    // For post, a time-out does not throw; it returns this fixed text as though the service had
    // answered it.
    void postTimeoutIsTheTimeoutAnswer()
    {
        LoopbackHttpServer server([](const auto &) {
            Resp r;
            r.silent = true;
            return r;
        });
        MultipartForm form;
        form.addText(QStringLiteral("punto"), QStringLiteral("x"));
        HttpTransport http(shortTimeouts());
        QCOMPARE(http.post(server.url(), form),
                 QStringLiteral("[error 100: tiehttp timeout expired]"));
    }

    // A 500 whose body is only whitespace leaves nothing after trimming, so the post throws
    // instead of returning an empty answer.
    void postErrorStatusWithoutAnswerIsAnError()
    {
        LoopbackHttpServer server([](const auto &) { return Resp{500, "  \r\n", "text/plain"}; });
        MultipartForm form;
        form.addText(QStringLiteral("punto"), QStringLiteral("x"));
        HttpTransport http(shortTimeouts());
        QVERIFY_THROWS_EXCEPTION(Error, http.post(server.url(), form));
    }

    // A page the user will see: an error status or the time-out is an error, never a page.
    void postPageFailuresAreErrors_data()
    {
        QTest::addColumn<Resp>("response");
        QTest::addColumn<QString>("message");
        QTest::newRow("error status with a text")
            << Resp{404, "Pagina inesistente", "text/plain"} << QStringLiteral("errore HTTP 404");
        Resp silent;
        silent.silent = true;
        QTest::newRow("time-out") << silent << QStringLiteral("non ha risposto in tempo");
    }

    // Unlike post, postPage turns both the error status and the time-out into an Error whose text
    // names the cause.
    void postPageFailuresAreErrors()
    {
        QFETCH(Resp, response);
        QFETCH(QString, message);
        LoopbackHttpServer server([response](const auto &) { return response; });
        MultipartForm form;
        form.addText(QStringLiteral("user"), QStringLiteral("x"));
        HttpTransport http(shortTimeouts());
        try {
            http.postPage(server.url(), form);
            QFAIL("no error");
        } catch (const Error &e) {
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
    }

    void addressesThatAreNoServiceAreRefusedAtOnce_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QUrl() << QStringLiteral("Indirizzo del servizio non impostato");
        QTest::newRow("no host") << QUrl(QStringLiteral("http:///stampa.php"))
                                 << QStringLiteral("Indirizzo del servizio non valido");
        QTest::newRow("other scheme") << QUrl(QStringLiteral("file:///etc/passwd"))
                                      << QStringLiteral("Indirizzo del servizio non valido");
    }
    // Each of get, post and postPage must throw with the message at the very start of its text,
    // and download must return false and leave the folder empty.
    void addressesThatAreNoServiceAreRefusedAtOnce()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, message);
        HttpTransport http(shortTimeouts());
        MultipartForm form;
        form.addText(QStringLiteral("punto"), QStringLiteral("x"));
        // Wrapping the three calls as std::function lets one try/catch check them all the same
        // way.
        for (const auto &call : std::initializer_list<std::function<void()>>{
                 [&] { http.get(url); }, [&] { http.post(url, form); },
                 [&] { http.postPage(url, form); }}) {
            try {
                call();
                QFAIL("no error");
            } catch (const Error &e) {
                QVERIFY2(e.text().startsWith(message), qPrintable(e.text()));
            }
        }
        QTemporaryDir dir;
        QVERIFY(!http.download(url, dir.filePath(QStringLiteral("f")), 100));
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // A refused connection makes post throw, while a time-out, as tested above, returns a text.
    void postTransportFailureIsAnError()
    {
        MultipartForm form;
        form.addText(QStringLiteral("punto"), QStringLiteral("x"));
        HttpTransport http(shortTimeouts());
        QVERIFY_THROWS_EXCEPTION(Error, http.post(closedPort(), form));
    }
};

QTEST_GUILESS_MAIN(TestHttpTransport)
#include "tst_httptransport.moc"
