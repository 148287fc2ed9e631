/*
 * Implements the query command, which runs one named service operation. A static table pairs each
 * operation name with its argument names and a lambda that calls TDM_Data. runQuery checks the
 * zone, the format, the operation name, the argument count and the image folder before any request
 * is made. It then runs the operation under a terminal progress display, optionally narrows TAF
 * rows to the zone, and prints the result. Exit codes are 0, 1 on a service failure and 2 on bad
 * input.
 */
#include "cli/QueryCommand.h"

#include "cli/CliService.h"
#include "cli/TableFormat.h"
#include "cli/TerminalProgress.h"
#include "core/geo/TafExport.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/Notifier.h"
#include "core/service/NumberText.h"
#include "core/zone/ZoneFilter.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <array>
#include <functional>
#include <optional>
#include <variant>

namespace tavix::cli {

namespace {

// What an operation gives: the rows of a selection (closed when it answered empty), or lines of
// text.
using Output = std::variant<ResultTable, QStringList>;

struct Context
{
    TDM_Data &data;
    QString imageFolder; // --out, where DownloadImages keeps its files
};
using Run = std::function<Output(Context &, const QStringList &)>;

// The number of argument names must equal the number of positional arguments after the operation
// name; the names also feed the usage text.
struct Operation
{
    const char *name;
    QStringList arguments; // names, for the usage text
    Run run;
};

// An empty answer gives no lines; splitting it directly would give one empty line. "3,5,7" gives
// three lines.
QStringList lines(const QString &commaList)
{
    return commaList.isEmpty() ? QStringList() : commaList.split(QLatin1Char(','));
}

// The first line is the download status, followed by one line per local name. Empty or missing
// names are printed as they are. Existing files are copied into the folder, and the copied path is
// printed, or the original path if the copy fails.
QStringList keepImages(const TDM_Data::ImageDownload &got, const QString &folder)
{
    QStringList out{got.status};
    for (const QString &local : got.localNames) {
        if (local.isEmpty() || !QFile::exists(local)) {
            out << (local.isEmpty() ? QString() : local);
            continue;
        }
        const QString kept = QDir(folder).absoluteFilePath(QFileInfo(local).fileName());
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(kept);
        out << (QFile::copy(local, kept) ? kept : local);
    }
    return out;
}

const QList<Operation> &operations()
{
    // clang-format off
    static const QList<Operation> ops = {
        {"QueryComuneCodeAndRegion", {"NOMECOMUNE"},
         [](Context &c, const QStringList &a) -> Output {
             const auto r = c.data.QueryComuneCodeAndRegion(a[0]);
             return QStringList{r.region, r.code};
         }},
        {"QueryComuneCode", {"NOMECOMUNE"},
         [](Context &c, const QStringList &a) -> Output { return QStringList{c.data.QueryComuneCode(a[0])}; }},
        {"QueryComuneName", {"CODICE"},
         [](Context &c, const QStringList &a) -> Output { return QStringList{c.data.QueryComuneName(a[0])}; }},
        {"QueryComuneProvince", {"CODICE"},
         [](Context &c, const QStringList &a) -> Output {
             return QStringList{c.data.QueryComuneProvince(a[0])};
         }},
        {"QueryTafByComune", {"NOMECOMUNE"},
         [](Context &c, const QStringList &a) -> Output { return c.data.QueryTafByComune(a[0]).takeRows(); }},
        {"QueryTafByPFFoglio", {"NOMECOMUNE", "PF", "FOGLIO"},
         [](Context &c, const QStringList &a) -> Output {
             return c.data.QueryTafByPFFoglio(a[0], a[1], a[2]).takeRows();
         }},
        {"QueryTafByFogliInterval", {"NOMECOMUNE", "DAFOGLIO", "AFOGLIO"},
         [](Context &c, const QStringList &a) -> Output {
             return c.data.QueryTafByFogliInterval(a[0], a[1], a[2]).takeRows();
         }},
        {"QueryTafByReliabilityInterval", {"NOMECOMUNE", "DAVALORE", "AVALORE"},
         [](Context &c, const QStringList &a) -> Output {
             return c.data.QueryTafByReliabilityInterval(a[0], a[1], a[2]).takeRows();
         }},
        {"QueryTafByFogliList", {"FOGLIO/CODICE,..."},
         [](Context &c, const QStringList &a) -> Output { return c.data.QueryTafByFogliList(a[0]).takeRows(); }},
        {"QueryTafByPFList", {"PF/FOGLIO/CODICE,..."},
         [](Context &c, const QStringList &a) -> Output { return c.data.QueryTafByPFList(a[0]).takeRows(); }},
        {"QueryFogliOfComune", {"NOMECOMUNE"},
         [](Context &c, const QStringList &a) -> Output { return lines(c.data.QueryFogliOfComune(a[0])); }},
        {"QueryPFOfComuneFoglio", {"NOMECOMUNE", "FOGLIO"},
         [](Context &c, const QStringList &a) -> Output {
             return lines(c.data.QueryPFOfComuneFoglio(a[0], a[1]));
         }},
        {"QueryReliabilitiesOfComune", {"NOMECOMUNE"},
         [](Context &c, const QStringList &a) -> Output {
             return lines(c.data.QueryReliabilitiesOfComune(a[0]));
         }},
        {"QueryTafUpdateDate", {},
         [](Context &c, const QStringList &) -> Output { return QStringList{c.data.QueryTafUpdateDate()}; }},
        {"QueryUserCheck", {"UTENTE", "PASSWORD", "VERSIONE"},
         [](Context &c, const QStringList &a) -> Output {
             return QStringList{c.data.QueryUserCheck(a[0], a[1], a[2])};
         }},
        {"QueryUpdateCheck", {"UTENTE", "PASSWORD", "VERSIONE"},
         [](Context &c, const QStringList &a) -> Output {
             const auto u = c.data.QueryUpdateCheck(a[0], a[1], a[2]);
             return QStringList{u.address, u.fileName};
         }},
        {"DownloadImages", {"CODICE", "SEZIONE", "FOGLIO", "PF"},
         [](Context &c, const QStringList &a) -> Output {
             return keepImages(c.data.DownloadImages(a[0], a[1], a[2], a[3]), c.imageFolder);
         }},
        {"UploadImages",
         {"UTENTE", "CODICE", "SEZIONE", "FOGLIO", "PF", "FILE_PLANIM", "FILE_ALTIM", "FILE_EMP",
          "FILE_INFOAUS"},
         [](Context &c, const QStringList &a) -> Output {
             // The last four arguments travel together as the list of image files.
             return QStringList{c.data.UploadImages(a[0], a[1], a[2], a[3], a[4], {a[5], a[6], a[7], a[8]})};
         }},
        {"SendPrintedCards", {"VOCE,..."},
         [](Context &c, const QStringList &a) -> Output {
             c.data.SendPrintedCards(a[0]);
             // This operation prints nothing on success.
             return QStringList();
         }},
    };
    // clang-format on
    return ops;
}

QString operationList()
{
    QString text;
    for (const Operation &op : operations())
        text += QStringLiteral("  %1 %2\n").arg(QLatin1String(op.name), op.arguments.join(u' '));
    return text;
}

void writeStdout(const QByteArray &bytes)
{
    // Raw bytes are written through a QFile on the stdout handle, bypassing QTextStream's text
    // encoding.
    QFile stdoutFile;
    stdoutFile.open(stdout, QIODevice::WriteOnly);
    stdoutFile.write(bytes);
}

void printOutput(const Output &output, const QString &format)
{
    QTextStream out(stdout);
    if (const auto *rows = std::get_if<ResultTable>(&output)) {
        // An inactive table (a selection that answered empty) is always printed as a packet,
        // whatever the format; a newline follows only a non-empty packet.
        if (format == u"packet" || !rows->isActive()) {
            const QByteArray packet = rows->PacketText();
            writeStdout(packet.isEmpty() ? packet : packet + '\n');
            return;
        }
        if (format == u"table") {
            out << tableAsText(*rows);
            return;
        }
        const GaussBoagaConverter converter;
        // The format is known to be an export format here, because runQuery refused any name other
        // than packet and table for which exportFormatByName finds nothing.
        const TafExport file = exportTaf(*rows, *exportFormatByName(format), converter);
        writeStdout(file.bytes);
        const QString left = unlocatedSummary(file.rows);
        // The summary of rows that could not be located goes to standard error, except for csv.
        if (!left.isEmpty() && format != u"csv")
            QTextStream(stderr) << left << '\n';
        return;
    }
    for (const QString &line : std::get<QStringList>(output))
        out << line << '\n';
}

// "NORD,EST,RAGGIO" as three numbers written with ".".
std::optional<std::array<double, 3>> parseZone(const QString &text)
{
    // Numbers must use "." as the decimal mark: "5100000,1650000,500" gives three values, while
    // two parts or an unparseable part give nothing.
    const QStringList parts = text.split(QLatin1Char(','));
    std::array<double, 3> values{};
    if (parts.size() != 3)
        return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        const QByteArray part = parts[i].trimmed().toLatin1();
        if (parseNumber(part.constData(), part.constData() + part.size(), values[std::size_t(i)]) !=
            NumberParse::Ok)
            return std::nullopt;
    }
    return values;
}

} // namespace

int runQuery(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Esegue un'operazione del servizio.\n\nOperazioni:\n") + operationList());
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("OPERAZIONE"),
                                 QStringLiteral("nome dell'operazione"));
    addAccountOptions(parser);
    parser.addOption({QStringLiteral("format"),
                      QStringLiteral("packet, table, csv, geojson, kml o gpx"),
                      QStringLiteral("FORMATO"), QStringLiteral("packet")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("cartella delle immagini scaricate"),
                      QStringLiteral("CARTELLA"), QStringLiteral(".")});
    parser.addOption(
        {QStringLiteral("zone"),
         QStringLiteral("restringe una selezione TAF ai PF entro RAGGIO metri dal centro "
                        "(coppia di coordinate scelta dalla prima riga); stampa csv o table"),
         QStringLiteral("NORD,EST,RAGGIO")});
    QTextStream err(stderr);
    if (!parser.parse(args)) {
        err << "tavix-cli query: " << parser.errorText() << '\n';
        return BadInput;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    const bool zoneSet = parser.isSet(QStringLiteral("zone"));
    // The text is parsed even when --zone is absent; only zoneSet decides whether a failed parse
    // is an error.
    const auto zone = parseZone(parser.value(QStringLiteral("zone")));
    if (zoneSet && !zone) {
        err << "tavix-cli query: --zone vuole NORD,EST,RAGGIO, tre numeri con il punto decimale\n";
        return BadInput;
    }
    // A zone is shown as a table unless a format is asked for; a packet would list every row.
    const QString format = zoneSet && !parser.isSet(QStringLiteral("format"))
                               ? QStringLiteral("table")
                               : parser.value(QStringLiteral("format")).toLower();
    // An explicit --format packet together with --zone is refused.
    if (zoneSet && format == u"packet") {
        err << "tavix-cli query: --zone vale con --format table, csv, geojson, kml o gpx\n";
        return BadInput;
    }
    if (format != u"packet" && format != u"table" && !exportFormatByName(format)) {
        err << "tavix-cli query: formato sconosciuto \"" << format
            << "\" (packet, table, csv, geojson, kml o gpx)\n";
        return BadInput;
    }
    const QStringList positional = parser.positionalArguments();
    const QString name = positional.value(0);
    // Operation names are matched exactly and case-sensitively.
    const auto op = std::find_if(operations().cbegin(), operations().cend(),
                                 [&](const Operation &o) { return name == QLatin1String(o.name); });
    if (op == operations().cend()) {
        err << "tavix-cli query: operazione sconosciuta \"" << name << "\"\nOperazioni:\n"
            << operationList();
        return BadInput;
    }
    const QStringList opArgs = positional.mid(1);
    if (opArgs.size() != op->arguments.size()) {
        err << "tavix-cli query: " << name << " vuole " << op->arguments.size()
            << " argomenti: " << op->arguments.join(u' ') << '\n';
        return BadInput;
    }
    const QString imageFolder = parser.value(QStringLiteral("out"));
    // The folder is checked for every operation, not only DownloadImages; the default "." normally
    // exists.
    if (!QDir(imageFolder).exists()) {
        err << "tavix-cli query: la cartella \"" << imageFolder << "\" non esiste\n";
        return BadInput;
    }

    TDM_Data data;
    setAccount(parser, data);

    CliNotifierScope notifier;
    int code = 0;
    try {
        Context context{data, imageFolder};
        Output output = [&] {
            // The progress display lives only inside the lambda, so it ends before any output is
            // printed.
            TerminalProgress progress(name);
            return op->run(context, opArgs);
        }();
        if (zone) {
            auto *rows = std::get_if<ResultTable>(&output);
            // The operation has already run when a non-TAF result is found; the refusal comes only
            // now, with exit code 2.
            if (!rows) {
                err << "tavix-cli query: --zone vale solo per le selezioni TAF\n";
                return BadInput;
            }
            // An inactive table is not filtered and is printed as an empty packet.
            if (rows->isActive())
                ApplyZoneFilter(*rows, 0, (*zone)[0], (*zone)[1], (*zone)[2]);
        }
        printOutput(output, format);
    } catch (const Error &e) {
        // After a failed query the operation stumbles on the empty answer: that is no news.
        if (!notifier.failed())
            err << "tavix-cli query: " << e.text() << '\n';
        code = Failed;
    }
    // A failure seen by the notifier gives exit code 1 even when no exception followed it.
    return notifier.failed() ? Failed : code;
}

} // namespace tavix::cli
