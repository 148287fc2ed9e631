// Times the PF card against a tafserver on loopback with the demo archive:
//  - opening a card with four images: the five HTTP transfers (the image query and the four
//    downloads) against the client's own work on them (the answer parsed, the four images read,
//    the card's first paint);
//  - a PDF card of either layout made by the service (time of the request, size of the file),
//    with the HTML page beside it.
// Usage: bench_card [--db FILE --root DIR] (default: seeds a demo archive in a temporary folder).

#include "BenchTiming.h"
#include "DemoPoint.h"

#include "core/card/CardPrintData.h"
#include "core/card/CardPrintRequest.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/ImageKind.h"
#include "core/service/QueryAddress.h"
#include "core/service/ServiceConstants.h"
#include "core/service/ServiceSession.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/card/CRSchedaPF.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace tavix;

namespace {

// The number of measured runs in each median; medianOfRunsMs adds one warm-up, and with 21 runs
// the median is the 11th value after sorting.
constexpr int kRuns = 21;

// Median over the runs after a warm-up: wall time, or the CPU time of this thread (the client's
// own work, which the neighbours' load on a shared machine should not inflate).
double medianMs(const std::function<void()> &work, bool cpu = false)
{
    return medianOfRunsMs(kRuns, work, cpu);
}

// Runs the tafserver tool with the given arguments, forwarding its error output, and waits up to
// ten minutes. It returns the exit code, or -1 when the process did not exit normally.
int run(const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(TAVIX_TAFSERVER_PATH), arguments);
    p.waitForFinished(600000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    // Falls back to the offscreen platform so the card can be built and grabbed without a display;
    // a platform set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());

    // The temporary folder holds the default archive and the image files written below, and it is
    // removed when main returns.
    QTemporaryDir scratch;
    QString database = scratch.filePath(QStringLiteral("demo.db"));
    QString root = scratch.filePath(QStringLiteral("root"));
    const QStringList args = QApplication::arguments();
    // The loop bound i + 1 < size ensures every flag has a value; a trailing --db with nothing
    // after it is ignored.
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--db"))
            database = args[++i];
        else if (args[i] == QLatin1String("--root"))
            root = args[++i];
    }
    // Seeds only when the archive file is missing, so an existing --db is used as it is; a failed
    // seed ends the program with 1.
    if (!QFile::exists(database)) {
        std::printf("seeding the demo archive...\n");
        if (run({QStringLiteral("seed"), QStringLiteral("--db"), database,
                 QStringLiteral("--scope"), QStringLiteral("demo"), QStringLiteral("--root"),
                 root}) != 0)
            return 1;
    }
    // The exit code is ignored, so the benchmark goes on when the user already exists.
    run({QStringLiteral("add-user"), QStringLiteral("--db"), database,
         QStringLiteral("demo@tavix.it"), QStringLiteral("demo")});

    QProcess server;
    // Port 0 lets the server choose a port; the base URL is then read back from its standard
    // output.
    server.start(QStringLiteral(TAVIX_TAFSERVER_PATH),
                 {QStringLiteral("serve"), QStringLiteral("--db"), database,
                  QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--root"), root});
    QString base;
    static const QRegularExpression listening(QStringLiteral("(http://\\S+:\\d+/)"));
    QByteArray out;
    while (base.isEmpty() && server.waitForReadyRead(30000)) {
        out += server.readAllStandardOutput();
        const auto m = listening.match(QString::fromUtf8(out));
        if (m.hasMatch())
            base = m.captured(1);
    }
    if (base.isEmpty())
        return 1;
    // From here on, every service request made by this process goes to the local server.
    setServiceBaseOverride(base);
    const QString printBase = base + QStringLiteral("stampe/");

    // An empty codice means the archive has no point with four images.
    const DemoPoint point = pointWithFourImages(database);
    if (point.codice.isEmpty()) {
        std::printf("no point with four images in %s\n", qPrintable(database));
        return 1;
    }

    TDM_Data dm;
    ServiceSession &session = dm.session();
    session.setAccount(QStringLiteral("demo@tavix.it"), QStringLiteral("demo"));
    session.setPrintBase(printBase);

    // The five transfers, as the card makes them.
    QueryAddress query(dm.QueryAddress(), QStringLiteral("download_img"));
    query.add(QStringLiteral("user"), session.user())
        .add(QStringLiteral("pwd"), session.password());
    query.add(QStringLiteral("comune"), point.codice).add(QStringLiteral("sezione"), point.sezione);
    query.add(QStringLiteral("foglio"), point.foglio).add(QStringLiteral("pf"), point.pf);
    QByteArray answer;
    std::array<QString, 4> remote;
    std::array<QByteArray, 4> bytes;
    // Measured in wall time: one query, its parse, and four downloads. The remote paths are filled
    // only during the warm-up call and reused afterwards.
    const double transfers = medianMs([&] {
        answer = session.Get(query.url());
        ResultTable t;
        t.LoadPacket(answer);
        for (ImageKind kind : kImageKinds) {
            if (remote[size_t(kind)].isEmpty())
                remote[size_t(kind)] = t.text(t.fieldByName(imageAnswerField(kind)));
            bytes[size_t(kind)] = session.Get(QUrl(base + remote[size_t(kind)]));
        }
    });
    // The parse inside the timed transfers is taken out again below.
    const double parse = medianMs(
        [&] {
            // Repeats the parse of the last answer in CPU time, so it can be subtracted from the
            // transfers.
            ResultTable t;
            t.LoadPacket(answer);
            for (ImageKind kind : kImageKinds)
                t.text(t.fieldByName(imageAnswerField(kind)));
        },
        true);
    // Writes the four images to files named img0 to img3 by kind index, so the loads below time
    // decoding only.
    std::array<QString, 4> files;
    for (ImageKind kind : kImageKinds) {
        files[size_t(kind)] = scratch.filePath(QStringLiteral("img%1").arg(int(kind)));
        QFile f(files[size_t(kind)]);
        f.open(QIODevice::WriteOnly);
        f.write(bytes[size_t(kind)]);
    }
    const double loads = medianMs(
        [&] {
            for (const QString &file : files) {
                // Each file is read explicitly as PNG, and the time is the CPU time of this
                // thread.
                QImageReader reader(file, "png");
                reader.read();
            }
        },
        true);

    MemoryKeyStore keys;
    SettingsStore settings(keys);
    QPixmap shot;
    const double paint = medianMs(
        [&] {
            // A new card is built on each run. This timing differs from the whole opening only in
            // this callback's result and in the photograph being supplied from a local file.
            TSchedaPFForm card(SchedaPFContext{settings, dm, [] { return false; }, {}, {}});
            CardRow row;
            row.comune = point.codice;
            row.foglio = point.foglio;
            row.pf = point.pf;
            card.SetPoint(row, QStringLiteral("ROMA"));
            card.show();
            // Supplying the already written photograph means this timing includes no download.
            card.Images[ImageKind::Photograph].downloaded = files[1]; // not the card's to delete
            card.ShowKind(ImageKind::Photograph);
            // Grabbing renders the card into a pixmap, which forces the first paint.
            shot = card.grab();
            card.Images.clear();
        },
        true);
    // The image read inside the paint is one of the four loads already counted.
    const double photoRead = medianMs([&] { QImageReader(files[1], "png").read(); }, true);
    // The paint timing already includes one photograph read, counted once more among the loads, so
    // that read is subtracted, with a floor of zero. For example, parse 1, loads 8, paint 5 and
    // photoRead 2 give own = 12; with transfers of 40, wire = 39 and the ratio is about 0.31x.
    const double own = parse + loads + std::max(0.0, paint - photoRead);
    const double wire = transfers - parse;

    // The byte count is the total size of the four downloaded images.
    std::printf("card of PF%s/%s/%s%s, four images (%lld bytes)\n", qPrintable(point.pf),
                qPrintable(point.foglio), qPrintable(point.codice), qPrintable(point.sezione),
                (long long)(bytes[0].size() + bytes[1].size() + bytes[2].size() + bytes[3].size()));
    std::printf("  %-50s %8.2f ms wall\n", "five HTTP transfers (reference)", wire);
    std::printf("  %-50s %8.2f ms cpu\n", "answer parsing", parse);
    std::printf("  %-50s %8.2f ms cpu\n", "four image loads", loads);
    std::printf("  %-50s %8.2f ms cpu\n", "card built, shown and first painted (photograph)",
                paint - photoRead);
    std::printf("  client's own work %.2f ms = %.2fx the transfers (target <= 0.20x)\n", own,
                own / wire);
    // The whole opening as the user waits for it: download, wait window, photograph, paint.
    CardRow row;
    // Unlike the paint timing, this row also carries sezione.
    row.comune = point.codice;
    row.sezione = point.sezione;
    row.foglio = point.foglio;
    row.pf = point.pf;
    // Measured in wall time, so the downloads the card makes by itself are included.
    const double opening = medianMs([&] {
        TSchedaPFForm card(SchedaPFContext{settings, dm, [] { return true; }, {}, {}});
        card.SetPoint(row, QStringLiteral("ROMA"));
        card.show();
        shot = card.grab();
    });
    std::printf("  whole opening against the service (wall, files deleted after) %.2f ms\n",
                opening);

    // PDF and HTML cards made by the service.
    CardPrintValues v;
    v.pfShown = point.pf;
    v.foglio = point.foglio;
    v.codice = point.codice;
    v.sezione = point.sezione;
    v.attendibilita = QStringLiteral("7");
    v.provincia = QStringLiteral("RM");
    v.comune = QStringLiteral("ROMA");
    // Takes the characters from index 3 onwards, so a foglio of "007A" gives "A".
    v.allegato = point.foglio.mid(3);
    v.particella = QStringLiteral("337");
    v.rifPlanim = QStringLiteral("SPIGOLO NORD-EST DEL MURO DI SOSTEGNO IN PIETRA, LATO STRADA");
    v.rifAltim = QStringLiteral("CORONAMENTO DEL MURO");
    v.annotazioni = QStringLiteral("PUNTO RICOSTRUITO CON MISURE DI CONTROLLO");
    v.coordinates = {"-2210.500",   "-23350.250", "ROMA",   "4640970.125",
                     "2311196.500", "33",         "21.500", "04"};
    // The print uses the four image files written earlier.
    v.images = {files[0], files[1], files[2], files[3]};
    v.tecnico = QStringLiteral("GEOM. MARIO ROSSI");
    v.numeroAlbo = QStringLiteral("4321");
    v.qualifica = QStringLiteral("GEOMETRA");
    v.provinciaTecnico = QStringLiteral("RM");
    v.sportello = QStringLiteral("ROMA");
    std::printf("cards made by the service (request on loopback, median of %d)\n", kRuns);
    // Covers both outputs crossed with both layouts, giving four timed rows.
    for (const auto &[output, layout, name] :
         {std::tuple{PrintOutput::Pdf, CardLayout::Norma, "PDF, scheda da norma"},
          std::tuple{PrintOutput::Pdf, CardLayout::Pregeo, "PDF, scheda formato Pregeo"},
          std::tuple{PrintOutput::Html, CardLayout::Norma, "HTML, scheda da norma"},
          std::tuple{PrintOutput::Html, CardLayout::Pregeo, "HTML, scheda formato Pregeo"}}) {
        // The fields are built outside the timed part, so each median covers the request alone.
        const CardPrintFields fields = BuildCardPrint(v, output, layout, cardPrintPage());
        QString failure;
        // Measured in wall time; failure holds the message of the last run and is empty on
        // success.
        const double ms = medianMs([&] { failure = SendCardPrint(session, fields); });
        // The printed file is fetched once, after timing and only on success; a failure reports
        // size 0.
        const qint64 size = failure.isEmpty()
                                ? QFileInfo(FetchPrintedCard(session, fields.documentName)).size()
                                : 0;
        std::printf("  %-30s %8.1f ms %9.1f KB%s%s\n", name, ms, double(size) / 1024,
                    output == PrintOutput::Pdf ? "   (target < 100 ms, < 1024 KB)" : "",
                    failure.isEmpty() ? "" : qPrintable(QStringLiteral("  ERRORE: ") + failure));
    }

    // Stops the local server and waits up to 10 s for it to exit.
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
