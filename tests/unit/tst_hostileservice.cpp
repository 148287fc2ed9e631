// The data module against a service that misbehaves: every answer ends in the operation's
// failure behaviour, in bounded time and memory, with the program responsive and nothing
// written outside its private temporary folder.
#include "HostileHttpServer.h"
#include "RecordingNotifier.h"

#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/ServiceConstants.h"
#include "core/service/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

using namespace tavix;
using Plan = HostileHttpServer::Plan;

namespace {

enum class Outcome {
    Box,    // "Interrogazione fallita", then the operation's empty answer
    Error,  // an error of its own that reaches the caller
    Loaded, // taken as an answer (odd but harmless)
};

// Wraps field declarations and rows, inserted as given, in the packet envelope shared by every XML
// answer below, so a row can hand over malformed or oversized content unchanged; packet(kFoglio,
// {}) gives one field and an empty ROWDATA.
QByteArray packet(const QByteArray &fields, const QByteArray &rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA>"
           "<FIELDS>" +
           fields + "</FIELDS></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// Builds count string field declarations named F0, F1, and so on; fields(3) gives F0, F1 and F2.
// The rows use it to swell the metadata alone (100,000) or together with many rows (900 by
// 20,000).
QByteArray fields(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "<FIELD attrname=\"F" + QByteArray::number(i) + "\" fieldtype=\"string\"/>";
    return out;
}

const QByteArray kFoglio = "<FIELD attrname=\"Foglio\" fieldtype=\"string\" WIDTH=\"4\"/>";
// A well-formed two-row answer. The truncated, encoding and reset rows are cut from it, and both
// the /ok target and the elsewhere server return it whole.
const QByteArray kGood = packet(kFoglio, "<ROW Foglio=\"0120\"/><ROW Foglio=\"0340\"/>");

// Starts from an ordinary answer and rewrites its status line, so status(404, body) sends "404 X"
// with the same headers and body; the reason phrase is arbitrary. If the head held no "200 OK",
// replace would leave the plan unchanged.
Plan status(int code, const QByteArray &body, const QByteArray &type = "text/html")
{
    Plan plan = HostileHttpServer::answer(body, type);
    plan.head.replace("200 OK", QByteArray::number(code) + " X");
    return plan;
}

// A 302 with an empty body whose Location is the last thing in the head. queries() treats a head
// that ends in "Location: " as a request to append its own server's URL, which turns
// redirect(QUrl()) into a redirect back to the same address, i.e. a loop.
Plan redirect(const QUrl &to)
{
    Plan plan;
    plan.head = "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: " + to.toEncoded();
    return plan;
}

// A head and the start of a body, followed by 64 KiB chunks of 'A' with fillerBytes -1, the value
// the rows use for a body with no end. Nothing in the plan stops the stream, so only the client's
// own bounds can end the exchange.
Plan endless(const QByteArray &head, const QByteArray &start)
{
    Plan plan;
    plan.head = head;
    plan.body = start;
    plan.filler = QByteArray(64 * 1024, 'A');
    plan.fillerBytes = -1;
    return plan;
}

// ru_maxrss is the process's peak resident size, in kilobytes on Linux, so dividing by 1024 gives
// megabytes. Because it is a peak that never goes down, each checkBounded call covers every row
// run so far, not just the current one.
qint64 peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Every file below root, relative to it.
QStringList filesBelow(const QString &root)
{
    QStringList out;
    // Hidden and System are included so dot files and special files also count as written, and
    // Subdirectories makes the walk go into nested folders.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    return out;
}

} // namespace

// Plan and Outcome must be registered as metatypes before QTest::addColumn and QFETCH can carry
// them as data-row values.
Q_DECLARE_METATYPE(HostileHttpServer::Plan)
Q_DECLARE_METATYPE(Outcome)

class TestHostileService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_systemTemp;                     // stands for the system's temporary folder
    QTemporaryDir m_workDir;                        // the program's working folder
    std::unique_ptr<HostileHttpServer> m_elsewhere; // another host:port
    // The current directory before initTestCase moved it; cleanupTestCase restores it.
    QString m_previousDir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_systemTemp.isValid() && m_workDir.isValid());
        // TMPDIR is pointed at m_systemTemp before the data module reads it, so any folder derived
        // from it lands where checkBounded can list it. The working folder becomes current so that
        // files written by relative paths also show up there.
        qputenv("TMPDIR", QFile::encodeName(m_systemTemp.path()));
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_workDir.path());
        // Answers kGood on every target and records the targets it saw; queries() compares their
        // count before and after each row to show that no redirect reached it.
        m_elsewhere = std::make_unique<HostileHttpServer>(
            [](const QByteArray &) { return HostileHttpServer::answer(kGood); });
    }

    void cleanupTestCase()
    {
        qInfo("peak resident memory: %lld MB", peakResidentMegabytes());
        QDir::setCurrent(m_previousDir);
        // Clears the base address that the last row set.
        setServiceBaseOverride({});
    }

    void queries_data()
    {
        QTest::addColumn<Plan>("plan");
        QTest::addColumn<Outcome>("outcome");

        const QByteArray xml = "text/xml";
        // Cutting 30 bytes off the end removes the closing tags, so the packet is cut off partway
        // through its closing tags.
        Plan truncated = HostileHttpServer::answer(kGood.left(kGood.size() - 30));
        QTest::newRow("truncated packet") << truncated << Outcome::Box;
        QTest::newRow("not XML") << HostileHttpServer::answer("Fatal error: out of memory in "
                                                              "query.php on line 12",
                                                              "text/plain")
                                 << Outcome::Box;
        QTest::newRow("HTML error page, status 200")
            << HostileHttpServer::answer("<!DOCTYPE html><html><head><title>Errore</title></head>"
                                         "<body><p>Servizio non disponibile<br></body></html>",
                                         "text/html")
            << Outcome::Box;
        // Unlike the HTML page above, this body is well-formed XML without a DATAPACKET, and the
        // row expects the reader's own error to reach the caller with no box shown.
        QTest::newRow("well-formed XML, no packet")
            << HostileHttpServer::answer("<html><body>Errore</body></html>") << Outcome::Error;
        QTest::newRow("500") << status(500, "<html>Internal Server Error</html>") << Outcome::Box;
        QTest::newRow("404") << status(404, "<html>Not Found</html>") << Outcome::Box;
        // A good packet under a 404 still fails: the status decides, not the body.
        QTest::newRow("404 with a packet") << status(404, kGood, xml) << Outcome::Box;
        QTest::newRow("empty body") << HostileHttpServer::answer({}) << Outcome::Box;
        QTest::newRow("blank body") << HostileHttpServer::answer(" \r\n\t ") << Outcome::Box;

        // A single 50 MB attribute value; together with the checkBounded memory check (peak under
        // 1536 MB), this row expects the query to fail and the process's peak memory to stay below
        // that limit.
        const QByteArray huge(50 * 1024 * 1024, 'x');
        QTest::newRow("50 MB attribute")
            << HostileHttpServer::answer(packet(kFoglio, "<ROW Foglio=\"" + huge + "\"/>"))
            << Outcome::Box;
        QTest::newRow("100,000 fields")
            << HostileHttpServer::answer(packet(fields(100'000), {})) << Outcome::Box;
        QByteArray emptyRows;
        for (int i = 0; i < 20'000; ++i)
            emptyRows += "<ROW/>";
        QTest::newRow("900 fields x 20,000 empty rows")
            << HostileHttpServer::answer(packet(fields(900), emptyRows)) << Outcome::Box;

        // Bytes that are not valid in the declared encoding are still taken as an answer, and the
        // row count must match the packet text.
        QTest::newRow("invalid UTF-8")
            << HostileHttpServer::answer(packet(kFoglio, "<ROW Foglio=\"01\xC0\xAF\xFF\"/>"))
            << Outcome::Loaded;
        QTest::newRow("Windows-1252 undeclared")
            << HostileHttpServer::answer(packet(kFoglio, "<ROW Foglio=\"FORL\xCC\"/>"))
            << Outcome::Loaded;
        // mid() past the first "?>" drops kGood's own declaration, so the only one left names an
        // encoding the reader must refuse with an error of its own.
        QTest::newRow("unsupported encoding")
            << HostileHttpServer::answer("<?xml version=\"1.0\" encoding=\"KOI8-R\"?>" +
                                         kGood.mid(kGood.indexOf("?>") + 2))
            << Outcome::Error;

        Plan drip = HostileHttpServer::answer(kGood);
        // With the idle time-out at 600 ms, a byte every 400 ms keeps the idle timer from ever
        // firing, so only the 3000 ms total bound can end the exchange.
        drip.dripMs = 400; // a byte well within the idle time-out, for ever
        drip.filler = " ";
        drip.fillerBytes = -1;
        QTest::newRow("a byte every 2/3 of the idle time-out") << drip << Outcome::Box;
        Plan silent;
        // The head promises 100 bytes but one byte follows and then a 60 s pause, far past the 600
        // ms idle time-out.
        silent.head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100";
        silent.dripMs = 60'000;
        silent.body = "x";
        QTest::newRow("silence after the head") << silent << Outcome::Box;
        QTest::newRow("endless body")
            << endless("HTTP/1.1 200 OK\r\nContent-Type: text/xml", "<DATAPACKET>") << Outcome::Box;
        QTest::newRow("length over the bound") << [] {
            Plan plan;
            // A declared length of 5,000,000,000 bytes, larger than any 32-bit count, must be
            // refused although the filler never ends.
            plan.head = "HTTP/1.1 200 OK\r\nContent-Length: 5000000000";
            plan.filler = "x";
            plan.fillerBytes = -1;
            return plan;
        }() << Outcome::Box;

        // Same port as the elsewhere server but named through localhost; the next row uses the
        // address that server reports itself.
        QTest::newRow("redirect to another host")
            << redirect(
                   QUrl(QStringLiteral("http://localhost:%1/query.php").arg(m_elsewhere->port())))
            << Outcome::Box;
        QTest::newRow("redirect to another port")
            << redirect(m_elsewhere->url(QStringLiteral("query.php"))) << Outcome::Box;
        QTest::newRow("redirect to another scheme")
            << redirect(QUrl(QStringLiteral("https://127.0.0.1:1/query.php"))) << Outcome::Box;
        QTest::newRow("redirect loop") << redirect(QUrl()) << Outcome::Box; // to itself
        // A relative Location resolves to the same server, whose handler answers kGood for /ok, so
        // this redirect is followed and loads.
        QTest::newRow("redirect within the service")
            << redirect(QUrl(QStringLiteral("/ok"))) << Outcome::Loaded;

        // Half of kGood, then the reset flag, so the connection breaks in the middle of the body.
        Plan reset = HostileHttpServer::answer(kGood);
        reset.body = kGood.left(kGood.size() / 2);
        reset.reset = true;
        QTest::newRow("connection reset mid-answer") << reset << Outcome::Box;
    }

    void queries()
    {
        QFETCH(Plan, plan);
        QFETCH(Outcome, outcome);
        HostileHttpServer *self = nullptr;
        // The lambda copies plan on every request so that filling in the Location never alters the
        // data row. self is assigned after construction and read only when a request arrives, by
        // which point it points at this server.
        HostileHttpServer server([&](const QByteArray &target) {
            if (target == "/ok")
                return HostileHttpServer::answer(kGood);
            Plan p = plan;
            if (p.head.endsWith("Location: "))
                p.head.append(self->url(QStringLiteral("query.php")).toEncoded());
            return p;
        });
        self = &server;
        setServiceBaseOverride(server.url().toString());
        // Counted before the call so that requests from earlier rows do not matter.
        const qsizetype elsewhereBefore = m_elsewhere->targets.size();

        RecordingNotifier notes;
        TDM_Data dm(timeouts());
        int ticks = 0;
        // A 50 ms timer on the same thread; if the request blocked the event loop until it
        // finished, no tick would be counted while it ran.
        QTimer heartbeat;
        connect(&heartbeat, &QTimer::timeout, this, [&] { ++ticks; });
        heartbeat.start(50);
        QElapsedTimer clock;
        clock.start();

        const QueryOutcome selected = dm.QueryTafByFogliList(QStringLiteral("0120/H501"));
        const QByteArray answer = selected.rows.PacketText();
        const QString error = selected.error.value_or(QString());
        const qint64 elapsed = clock.elapsed();

        switch (outcome) {
        case Outcome::Box:
            // A box row needs exactly one notifier message, no error, no active rows and an empty
            // packet.
            QCOMPARE(notes.messages, QStringList{QStringLiteral("Errore|Interrogazione fallita")});
            QVERIFY(!selected.rows.isActive());
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(answer.isEmpty());
            break;
        case Outcome::Error:
            QVERIFY(notes.messages.isEmpty());
            QVERIFY(!error.isEmpty());
            QVERIFY(!selected.rows.isActive());
            break;
        case Outcome::Loaded:
            QVERIFY(notes.messages.isEmpty());
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // Counting "<ROW " with its space matches rows that have attributes, and the loaded
            // row count must equal that number.
            QCOMPARE(selected.rows.rowCount(), int(answer.count("<ROW ")));
            QVERIFY(!answer.isEmpty());
            break;
        }
        // With totalMs 3000 the bound is 3000 * 2 + 3000 = 9000 ms, and the elapsed time goes into
        // the failure message.
        QVERIFY2(elapsed < timeouts().totalMs * 2 + 3000, qPrintable(QString::number(elapsed)));
        // Checked only for rows that wait on the server (a drip or endless filler) and only when
        // the call lasted over 300 ms, six heartbeat periods, so a quick failure does not require
        // a tick.
        if (elapsed > 300 && (plan.dripMs > 0 || plan.fillerBytes < 0)) // waiting, not parsing
            QVERIFY2(ticks > 0, "the event loop went on during the request");
        // No request may have left the service for the other server.
        QCOMPARE(m_elsewhere->targets.size(), elsewhereBefore);
        checkBounded();
    }

    void images_data()
    {
        QTest::addColumn<QByteArray>("remotePath");
        QTest::addColumn<Plan>("plan");
        QTest::addColumn<QByteArray>("kept"); // the file's content; null: no file

        QTest::newRow("not an image")
            << QByteArray("img/a.jpg") << HostileHttpServer::answer("<html>no</html>", "image/jpeg")
            << QByteArray("<html>no</html>");
        // An image body with no length and no end; the row expects no file at all (null kept).
        QTest::newRow("multi-gigabyte image, no length")
            << QByteArray("img/b.png")
            << endless("HTTP/1.1 200 OK\r\nContent-Type: image/png", "\x89PNG\r\n\x1a\n")
            << QByteArray();
        Plan declared;
        declared.head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4000000000";
        declared.filler = QByteArray(4096, '\0');
        declared.fillerBytes = -1;
        QTest::newRow("multi-gigabyte image, declared")
            << QByteArray("img/c.png") << declared << QByteArray();
        QTest::newRow("name with ../")
            << QByteArray("../../../../../../tmp/x/../")
            << HostileHttpServer::answer("GIF89a", "image/gif") << QByteArray("GIF89a");
        QTest::newRow("name with ..\\")
            << QByteArray("..\\..\\..\\evil.bat")
            << HostileHttpServer::answer("@echo", "text/plain") << QByteArray("@echo");
    }

    void images()
    {
        QFETCH(QByteArray, remotePath);
        QFETCH(Plan, plan);
        QFETCH(QByteArray, kept);
        // The download_img query is answered with a packet whose monografia_planim holds
        // remotePath and whose other fields are absent; every other target, the image fetch
        // itself, gets the row's plan.
        HostileHttpServer server([&](const QByteArray &target) {
            if (target.contains("tipoquery=download_img"))
                return HostileHttpServer::answer(
                    packet("<FIELD attrname=\"monografia_planim\" fieldtype=\"string\"/>"
                           "<FIELD attrname=\"monografia_altim\" fieldtype=\"string\"/>"
                           "<FIELD attrname=\"emp\" fieldtype=\"string\"/>"
                           "<FIELD attrname=\"info_ausiliarie\" fieldtype=\"string\"/>",
                           "<ROW monografia_planim=\"" + remotePath + "\"/>"));
            return plan;
        });
        setServiceBaseOverride(server.url().toString());
        RecordingNotifier notes;
        TDM_Data dm(timeouts());
        QElapsedTimer clock;
        clock.start();
        const TDM_Data::ImageDownload result = dm.DownloadImages(
            QStringLiteral("H501"), {}, QStringLiteral("0120"), QStringLiteral("05"));
        QVERIFY(clock.elapsed() < timeouts().totalMs * 2 + 3000);
        QVERIFY(notes.messages.isEmpty());
        QCOMPARE(result.status, QStringLiteral("OK"));
        // The first local name belongs to monografia_planim, the only field the packet fills.
        const QString local = result.localNames[0];
        QVERIFY(local.startsWith(TempFolder()));
        // After the TempFolder prefix no '/' may remain, so however the remote name climbs, the
        // file lands directly in the private folder.
        QVERIFY(!local.mid(TempFolder().size()).contains(QLatin1Char('/')));
        // A file exists exactly when the row expects content; the endless and oversized images
        // must leave none behind.
        QCOMPARE(QFile::exists(local), !kept.isNull());
        QFile file(local);
        if (!kept.isNull() && file.open(QIODevice::ReadOnly))
            QCOMPARE(file.readAll(), kept);
        checkBounded();
    }

private:
    static HttpTransport::Timeouts timeouts()
    {
        // The production rule scaled down: idle 30 s, whole exchange 5 min.
        HttpTransport::Timeouts t;
        // With these values the tests allow at most 3000 * 2 + 3000 = 9000 ms for a whole call.
        t.idleMs = 600;
        t.totalMs = 3000;
        t.postMs = 3000;
        return t;
    }

    void checkBounded()
    {
        const qint64 peak = peakResidentMegabytes();
        QVERIFY2(peak < 1536, qPrintable(QStringLiteral("peak %1 MB").arg(peak)));
        QVERIFY2(filesBelow(m_workDir.path()).isEmpty(), "nothing in the working folder");
        const QString privateFolder = QDir(TempFolder()).dirName();
        for (const QString &file : filesBelow(m_systemTemp.path()))
            QVERIFY2(file.startsWith(privateFolder + QLatin1Char('/')), qPrintable(file));
    }
};

QTEST_GUILESS_MAIN(TestHostileService)
#include "tst_hostileservice.moc"
