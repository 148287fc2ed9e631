// The client over a slow link (a simulated line: one-way delay, shared rate), beside the floor
// of each case = the client's own time on loopback + the bytes at the line's rate + the round
// trips the case cannot avoid:
//  - a whole comune with tavix-cli, a new process as a user runs it (3 round trips: the
//    connection, the comune's lookup, the query), and its peak memory;
//  - a whole province the same way, as the list of every sheet of its comuni (2 round trips);
//  - the same answer alone, compressed against plain (as an old client asks), on a kept
//    connection (1 round trip);
//  - a card's opening in a running program: the comune's lookup, the image list and the four
//    images side by side, on the connections the session keeps (4 round trips).
//   build/bench/bench_link [--db demo.db --root demo-files] [--comune ROMA --code H501]
//                          [--province ROMA]
//                          [--delay-ms 20] [--kbit 8000] [--runs 5]
// Without --db, a demo archive is seeded in a temporary folder.
#include "BenchTiming.h"
#include "DemoPoint.h"
#include "LinkSimulator.h"

#include "core/service/DMTAFQueryPhp.h"
#include "core/service/HttpTransport.h"
#include "core/service/ServiceConstants.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavix;

namespace {

struct Line
{
    int delayMs;
    qint64 bytesPerSecond;
    double rttMs() const { return 2.0 * delayMs; }
    double bytesMs(qint64 bytes) const { return 1000.0 * double(bytes) / double(bytesPerSecond); }
};

int tafserver(const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(TAVIX_TAFSERVER_PATH), arguments);
    p.waitForFinished(600000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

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

QString baseOf(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

struct ChildRun
{
    double wallMs = -1;
    long peakKb = 0; // the child's peak resident memory
};

// tavix-cli as a user runs it, its output thrown away; wait4 gives this child's own peak.
ChildRun runCli(const QStringList &arguments)
{
    std::vector<QByteArray> texts{QByteArrayLiteral(TAVIX_CLI_PATH)};
    for (const QString &a : arguments)
        texts.push_back(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const double start = wallMs();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0) {
            run.wallMs = wallMs() - start;
            run.peakKb = usage.ru_maxrss;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// The median of `runs` after a warm-up, and the largest peak seen.
ChildRun medianCli(int runs, const QStringList &arguments)
{
    std::vector<double> times;
    ChildRun out = runCli(arguments);
    for (int i = 0; i < runs && out.wallMs >= 0; ++i) {
        const ChildRun one = runCli(arguments);
        times.push_back(one.wallMs);
        out.peakKb = std::max(out.peakKb, one.peakKb);
    }
    std::sort(times.begin(), times.end());
    out.wallMs = times.empty() ? -1 : times[times.size() / 2];
    return out;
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

void printHeader(const char *title, const Line &line, int runs)
{
    std::printf("\n%s through %d ms each way, %lld kbit/s (median of %d, wall ms)\n", title,
                line.delayMs, line.bytesPerSecond * 8 / 1000, runs);
    std::printf("%-44s%10s%12s%10s\n", "", "ms", "wire bytes", "x floor");
}

void printRow(const char *label, double ms, qint64 bytes, double floorMs)
{
    std::printf("%-44s%10.1f%12lld%10.2f\n", label, ms, bytes, ms / floorMs);
}

// A selection with tavix-cli, a new process as a user runs it: its floor counts `roundTrips`
// (the connection, a lookup when the selection makes one, the query).
void cliSelection(const Line &line, quint16 direct, const LinkSimulator &link,
                  const QStringList &operation, const QString &title, int roundTrips, int runs)
{
    const auto cli = [&](quint16 port) {
        return QStringList{QStringLiteral("--service-base"),
                           baseOf(port),
                           QStringLiteral("query"),
                           QStringLiteral("--user"),
                           QStringLiteral("demo@tavix.it"),
                           QStringLiteral("--password"),
                           QStringLiteral("demo")} +
               operation;
    };
    const qint64 before = link.bytesDown();
    runCli(cli(link.port()));
    const qint64 wire = link.bytesDown() - before;
    const ChildRun loopback = medianCli(runs, cli(direct));
    const ChildRun slow = medianCli(runs, cli(link.port()));
    const double floorMs = loopback.wallMs + line.bytesMs(wire) + roundTrips * line.rttMs();
    printHeader(qPrintable(title), line, runs);
    const QByteArray floorLabel =
        QStringLiteral("floor (cli on loopback + bytes + %1 RTT)").arg(roundTrips).toUtf8();
    printRow(floorLabel.constData(), floorMs, wire, floorMs);
    printRow("tavix-cli through the line", slow.wallMs, wire, floorMs);
    printRow("tavix-cli on loopback", loopback.wallMs, 0, floorMs);
    std::printf("peak memory of tavix-cli: %ld KB through the line, %ld KB on loopback\n",
                slow.peakKb, loopback.peakKb);
}

// Every sheet of the province's comuni, as "FOGLIO/COMUNE,...": the list selection that gives
// the whole province in one answer.
QString provinceSheets(const QString &database, const QString &province)
{
    QStringList items;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT DISTINCT t.foglio || '/' || t.codice || t.sezione FROM taf t "
                           "JOIN comuni c ON c.codice = t.codice || t.sezione "
                           "WHERE c.provincia = ?1",
                           -1, &q, nullptr);
        const QByteArray name = province.toUtf8();
        sqlite3_bind_text(q, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(q) == SQLITE_ROW)
            items << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return items.join(QLatin1Char(','));
}

void answerAlone(const Line &line, quint16 direct, const LinkSimulator &link, const QString &code,
                 int runs)
{
    const auto query = [&](quint16 port) {
        return QUrl(baseOf(port) + QStringLiteral("query.php?tipoquery=Taf_Per_NComune&comune=%1"
                                                  "&user=demo%40tavix.it&pwd=demo&filename=")
                                       .arg(code));
    };
    HttpTransport http;
    QNetworkAccessManager plainManager;
    const qint64 plainBytes = plainGet(plainManager, query(direct));
    const qint64 before = link.bytesDown();
    http.get(query(link.port())); // warm-up, and the compressed size on the wire
    const qint64 wire = link.bytesDown() - before;
    const double loopbackMs = medianOfRunsMs(
        runs, [&] { http.get(query(direct)); }, false);
    const double gzipMs = medianOfRunsMs(
        runs, [&] { http.get(query(link.port())); }, false);
    const double plainMs = medianOfRunsMs(
        runs, [&] { plainGet(plainManager, query(link.port())); }, false);
    const double floorMs = loopbackMs + line.bytesMs(wire) + line.rttMs();
    printHeader(qPrintable(QStringLiteral("Taf_Per_NComune %1 alone, kept connection").arg(code)),
                line, runs);
    printRow("floor (loopback + bytes + 1 RTT)", floorMs, wire, floorMs);
    printRow("gzip answer (this build)", gzipMs, wire, floorMs);
    printRow("plain answer (an old client)", plainMs, plainBytes, floorMs);
    printRow("loopback, no line", loopbackMs, 0, floorMs);
}

void cardOpening(const Line &line, quint16 direct, const LinkSimulator &link,
                 const QString &database, int runs)
{
    const DemoPoint point = pointWithFourImages(database);
    if (point.codice.isEmpty()) {
        std::printf("no point with four images in %s\n", qPrintable(database));
        return;
    }
    TDM_Data data;
    data.session().setAccount(QStringLiteral("demo@tavix.it"), QStringLiteral("demo"));
    const auto open = [&] {
        const QString name = data.QueryComuneName(point.codice);
        const auto got = data.DownloadImages(point.codice, point.sezione, point.foglio, point.pf);
        for (const QString &file : got.localNames)
            QFile::remove(file);
        return name;
    };
    setServiceBaseOverride(baseOf(direct));
    const double loopbackMs = medianOfRunsMs(runs, open, false);
    setServiceBaseOverride(baseOf(link.port()));
    open(); // the session's connections opened, as in a program that has been used
    const qint64 before = link.bytesDown();
    open();
    const qint64 wire = link.bytesDown() - before;
    const double slowMs = medianOfRunsMs(runs, open, false);
    const double floorMs = loopbackMs + line.bytesMs(wire) + 4 * line.rttMs();
    printHeader(qPrintable(QStringLiteral("card of PF %1/%2/%3: lookup, image list, four images")
                               .arg(point.codice, point.foglio, point.pf)),
                line, runs);
    printRow("floor (loopback + bytes + 4 RTT)", floorMs, wire, floorMs);
    printRow("card opening through the line", slowMs, wire, floorMs);
    printRow("card opening on loopback", loopbackMs, 0, floorMs);
    setServiceBaseOverride(QString());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("db"), QStringLiteral("archive"), QStringLiteral("file")},
                       {QStringLiteral("root"), QStringLiteral("files"), QStringLiteral("dir")},
                       {QStringLiteral("comune"), QStringLiteral("name"), QStringLiteral("name"),
                        QStringLiteral("ROMA")},
                       {QStringLiteral("code"), QStringLiteral("code"), QStringLiteral("code"),
                        QStringLiteral("H501")},
                       {QStringLiteral("province"), QStringLiteral("name"), QStringLiteral("name"),
                        QStringLiteral("ROMA")},
                       {QStringLiteral("delay-ms"), QStringLiteral("one way"), QStringLiteral("ms"),
                        QStringLiteral("20")},
                       {QStringLiteral("kbit"), QStringLiteral("rate"), QStringLiteral("kbit/s"),
                        QStringLiteral("8000")},
                       {QStringLiteral("runs"), QStringLiteral("runs"), QStringLiteral("n"),
                        QStringLiteral("5")}});
    parser.process(app);
    QTemporaryDir scratch;
    QString database = parser.value(QStringLiteral("db"));
    QString root = parser.value(QStringLiteral("root"));
    if (database.isEmpty()) {
        database = scratch.filePath(QStringLiteral("demo.db"));
        root = scratch.filePath(QStringLiteral("root"));
        std::printf("seeding the demo archive...\n");
        std::fflush(stdout);
        if (tafserver({QStringLiteral("seed"), QStringLiteral("--db"), database,
                       QStringLiteral("--root"), root}) != 0)
            return 1;
    }
    tafserver({QStringLiteral("add-user"), QStringLiteral("--db"), database,
               QStringLiteral("demo@tavix.it"), QStringLiteral("demo")});
    QProcess server;
    const quint16 port = startService(server, database, root);
    if (port == 0) {
        std::printf("the service did not start\n");
        return 1;
    }
    const Line line{parser.value(QStringLiteral("delay-ms")).toInt(),
                    parser.value(QStringLiteral("kbit")).toLongLong() * 1000 / 8};
    const int runs = parser.value(QStringLiteral("runs")).toInt();
    LinkSimulator link({line.delayMs, line.bytesPerSecond}, port);
    const QString comune = parser.value(QStringLiteral("comune"));
    cliSelection(line, port, link, {QStringLiteral("QueryTafByComune"), comune},
                 QStringLiteral("tavix-cli query QueryTafByComune %1").arg(comune), 3, runs);
    const QString province = parser.value(QStringLiteral("province"));
    const QString sheets = provinceSheets(database, province);
    cliSelection(line, port, link, {QStringLiteral("QueryTafByFogliList"), sheets},
                 QStringLiteral("tavix-cli query QueryTafByFogliList, the %1 sheets of province %2")
                     .arg(sheets.count(QLatin1Char(',')) + 1)
                     .arg(province),
                 2, runs);
    answerAlone(line, port, link, parser.value(QStringLiteral("code")), runs);
    cardOpening(line, port, link, database, runs);
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
