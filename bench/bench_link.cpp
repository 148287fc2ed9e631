// A whole comune over a slow link: the query's answer through a simulated line (one-way delay,
// shared rate) with the compressed answer against the plain one, beside the floor = the
// client's own time on loopback + the compressed bytes at the line's rate + one round trip
// (the connection is kept from the warm-up, as it is between a selection's requests).
//   build/bench/bench_link --db demo.db --root demo-files [--comune H501] [--delay-ms 20]
//                          [--kbit 8000]
// The service must hold the user demo@tavix.it / demo (`tafserver add-user`).
#include "BenchTiming.h"
#include "LinkSimulator.h"

#include "core/service/HttpTransport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

using namespace tavix;

namespace {

quint16 startService(QProcess &server, const QString &db, const QString &root)
{
    server.start(QStringLiteral(TAVIX_TAFSERVER_PATH),
                 {QStringLiteral("serve"), QStringLiteral("--db"), db, QStringLiteral("--port"),
                  QStringLiteral("0"), QStringLiteral("--root"), root});
    static const QRegularExpression listening(QStringLiteral("http://\\S+:(\\d+)/"));
    QByteArray out;
    while (server.waitForReadyRead(30000)) {
        out += server.readAllStandardOutput();
        const auto m = listening.match(QString::fromUtf8(out));
        if (m.hasMatch())
            return quint16(m.captured(1).toUInt());
    }
    return 0;
}

QUrl comuneQuery(quint16 port, const QString &comune)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/query.php?tipoquery=Taf_Per_NComune&comune=%2"
                               "&user=demo%40tavix.it&pwd=demo&filename=")
                    .arg(port)
                    .arg(comune));
}

// The answer as an old client gets it: no compression asked for.
qint64 plainGet(QNetworkAccessManager &manager, const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 size = reply->readAll().size();
    reply->deleteLater();
    return size;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("db"), QStringLiteral("archive"), QStringLiteral("file")},
                       {QStringLiteral("root"), QStringLiteral("files"), QStringLiteral("dir")},
                       {QStringLiteral("comune"), QStringLiteral("code"), QStringLiteral("code"),
                        QStringLiteral("H501")},
                       {QStringLiteral("delay-ms"), QStringLiteral("one way"), QStringLiteral("ms"),
                        QStringLiteral("20")},
                       {QStringLiteral("kbit"), QStringLiteral("rate"), QStringLiteral("kbit/s"),
                        QStringLiteral("8000")}});
    parser.process(app);
    QProcess server;
    const quint16 port = startService(server, parser.value(QStringLiteral("db")),
                                      parser.value(QStringLiteral("root")));
    if (port == 0) {
        std::printf("the service did not start\n");
        return 1;
    }
    const int delayMs = parser.value(QStringLiteral("delay-ms")).toInt();
    const qint64 bytesPerSecond = parser.value(QStringLiteral("kbit")).toLongLong() * 1000 / 8;
    LinkSimulator link({delayMs, bytesPerSecond}, port);
    const QString comune = parser.value(QStringLiteral("comune"));
    const QUrl direct = comuneQuery(port, comune);
    const QUrl slow = comuneQuery(link.port(), comune);

    HttpTransport http;
    QNetworkAccessManager plainManager;
    const qint64 plainBytes = plainGet(plainManager, direct);
    const qint64 before = link.bytesDown();
    http.get(slow); // warm-up, and the compressed size on the wire
    const qint64 wireBytes = link.bytesDown() - before;

    const double loopbackMs = medianOfRunsMs(
        5, [&] { http.get(direct); }, false);
    const double gzipMs = medianOfRunsMs(
        5, [&] { http.get(slow); }, false);
    const double plainMs = medianOfRunsMs(
        5, [&] { plainGet(plainManager, slow); }, false);
    const double rttMs = 2.0 * delayMs;
    const double floorMs = loopbackMs + 1000.0 * wireBytes / bytesPerSecond + rttMs;
    std::printf("Taf_Per_NComune %s through %d ms each way, %lld kbit/s (median of 5, wall ms)\n",
                qPrintable(comune), delayMs, bytesPerSecond * 8 / 1000);
    std::printf("%-34s%10s%12s%10s\n", "", "ms", "wire bytes", "x floor");
    std::printf("%-34s%10.1f%12lld%10.2f\n", "floor (loopback + bytes + 1 RTT)", floorMs, wireBytes,
                1.0);
    std::printf("%-34s%10.1f%12lld%10.2f\n", "gzip answer (this build)", gzipMs, wireBytes,
                gzipMs / floorMs);
    std::printf("%-34s%10.1f%12lld%10.2f\n", "plain answer (as before)", plainMs, plainBytes,
                plainMs / floorMs);
    std::printf("%-34s%10.1f\n", "loopback, no link", loopbackMs);
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
