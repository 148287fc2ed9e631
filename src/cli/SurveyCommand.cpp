/*
 * Runs the survey subcommand. runSurvey declares the options, picks check-distances or triangle
 * from the first positional argument, and calls it with the service data, the comune in upper case
 * and the output format. Both actions validate their options before loading the comune's archive,
 * so malformed input ends as BadInputError without any archive load. The archive is then wrapped
 * in a DistanceChecker or a TriangleIndex with a Gauss-Boaga converter. Results go to standard
 * output as CSV or a fixed-width table, and messages go to standard error. runSurvey maps
 * BadInputError to BadInput, and Error or a failed notifier to Failed; otherwise it returns the
 * action's code.
 */
#include "cli/SurveyCommand.h"

#include "cli/CliService.h"
#include "core/geo/ExportText.h"
#include "core/geo/GaussBoaga.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/survey/DistanceCheck.h"
#include "core/survey/SurveyArchive.h"
#include "core/survey/SurveyExport.h"
#include "core/survey/SurveyInput.h"
#include "core/survey/TriangleIndex.h"
#include "core/survey/TriangleSearch.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace tavix::cli {

namespace {

// Thrown for input the user must mend: the exit code is 2.
struct BadInputError
{
    QString text;
};

// Loads the comune's archive and treats an archive with no PF records as bad input, so an unknown
// or empty comune exits with BadInput rather than Failed.
SurveyArchive loadArchive(TDM_Data &data, const QString &comune)
{
    SurveyArchive archive = SurveyArchive::load(data, comune);
    if (archive.taf.recordCount() == 0)
        throw BadInputError{
            QStringLiteral("il comune \"%1\" non è nell'archivio o non ha PF").arg(comune)};
    return archive;
}

void writeTable(const ExportTable &table, bool asText)
{
    QFile out;
    // Writes through a QFile opened on the process's standard output handle: the CSV form is
    // written as csv() returns it, and the text table is encoded as UTF-8.
    out.open(stdout, QIODevice::WriteOnly);
    out.write(asText ? table.fixedWidth().toUtf8() : table.csv());
}

int checkDistances(TDM_Data &data, const QCommandLineParser &parser, const QString &comune,
                   bool asText)
{
    // The terrain is checked first, then every --measured entry, all before the archive is loaded;
    // the first malformed value stops the command with BadInput.
    const auto terrain = parseTerrain(parser.value(QStringLiteral("terrain")));
    if (!terrain)
        throw BadInputError{QStringLiteral("terreno sconosciuto \"%1\" (urbano, pianeggiante o "
                                           "accidentato)")
                                .arg(parser.value(QStringLiteral("terrain")))};
    std::vector<MeasuredEntry> entries;
    for (const QString &text : parser.values(QStringLiteral("measured"))) {
        const auto entry = parseMeasuredEntry(text);
        // parseMeasuredEntry yields either the entry or the reason it was refused, and that reason
        // becomes the error text as it stands.
        if (const QString *why = std::get_if<QString>(&entry))
            throw BadInputError{*why};
        entries.push_back(std::get<MeasuredEntry>(entry));
    }
    // --measured may be repeated, but at least one entry is required.
    if (entries.empty())
        throw BadInputError{QStringLiteral("manca --measured FOGLIO/PF:FOGLIO/PF=METRI")};

    const SurveyArchive archive = loadArchive(data, comune);
    const GaussBoagaConverter converter;
    const PlaneReduction reduction;
    const DistanceChecker checker(archive.taf, archive.measured, converter, reduction);
    // Every PF of every pair is looked up before any check runs. One unknown PF therefore aborts
    // the whole command with BadInput and prints no table, even if the other pairs are valid.
    for (const MeasuredEntry &e : entries)
        for (const PfKey &pf : {e.first, e.second})
            if (checker.rowOf(pf) < 0)
                throw BadInputError{QStringLiteral("il PF %1 non è nell'archivio del comune %2")
                                        .arg(pf.text(), comune)};
    std::vector<DistanceCheck> checks;
    int refused = 0;
    // A pair the checker refuses by throwing Error is reported on standard error and skipped, and
    // the remaining pairs still run. For example, three pairs with one refused print a two-row
    // table and return Failed.
    for (const MeasuredEntry &e : entries) {
        try {
            checks.push_back(checker.check(e.first, e.second, e.metres, *terrain));
        } catch (const Error &refusal) {
            QTextStream(stderr) << "tavix-cli survey: " << refusal.text() << '\n';
            ++refused;
        }
    }
    // When every pair is refused, no table is printed at all.
    if (!checks.empty())
        writeTable(distanceChecksTable(checks, *terrain), asText);
    return refused > 0 ? Failed : 0;
}

int findTriangles(TDM_Data &data, const QCommandLineParser &parser, const QString &comune,
                  bool asText)
{
    // --near must parse as north and east; it is checked before radius and count.
    const auto near = parseNorthEast(parser.value(QStringLiteral("near")));
    if (!near)
        throw BadInputError{QStringLiteral("--near vuole NORD,EST, due numeri con il punto "
                                           "decimale")};
    TriangleSearchOptions options;
    // Reads a numeric option with parseTypedMetres. Text that does not parse throws BadInputError
    // naming the option, so the optional this lambda returns always holds a value.
    const auto number = [&](const char *name) -> std::optional<double> {
        const QString text = parser.value(QLatin1String(name));
        const auto value = parseTypedMetres(text);
        if (!value)
            throw BadInputError{
                QStringLiteral("--%1 vuole un numero, non \"%2\"").arg(QLatin1String(name), text)};
        return value;
    };
    if (parser.isSet(QStringLiteral("radius")))
        options.radius = *number("radius");
    if (parser.isSet(QStringLiteral("count"))) {
        const double count = *number("count");
        // The count arrives as a double and must be a whole number from 1 to MaxCount: 3 gives 3,
        // while 2.5, 0 or any value above MaxCount is refused.
        if (count != std::floor(count) || count < 1 || count > TriangleSearchOptions::MaxCount)
            throw BadInputError{QStringLiteral("--count vuole un intero da 1 a %1")
                                    .arg(TriangleSearchOptions::MaxCount)};
        options.count = int(count);
    }
    // The range check also applies to the default radius when --radius is absent.
    if (options.radius < TriangleSearchOptions::MinRadius ||
        options.radius > TriangleSearchOptions::MaxRadius)
        throw BadInputError{QStringLiteral("--radius vuole metri da %1 a %2")
                                .arg(TriangleSearchOptions::MinRadius)
                                .arg(TriangleSearchOptions::MaxRadius)};

    const SurveyArchive archive = loadArchive(data, comune);
    const GaussBoagaConverter converter;
    const TriangleIndex index(archive.taf, converter);
    const QString origin = parser.value(QStringLiteral("cassini"));
    const auto position = surveyPositionOf(index, near->north, near->east, origin);
    // With --cassini absent, surveyPositionOf gets an empty origin. When no position is found, the
    // message depends on that: it either asks for an origin or says the given one is not the
    // comune's, and lists index.origins() in both cases.
    if (!position)
        throw BadInputError{
            origin.isEmpty()
                ? QStringLiteral("i PF del comune %1 non hanno coordinate Gauss-Boaga: indicare "
                                 "l'origine Cassini-Soldner con --cassini (%2)")
                      .arg(comune, index.origins().join(QLatin1String(", ")))
                : QStringLiteral("l'origine Cassini-Soldner \"%1\" non è tra quelle del comune "
                                 "%2 (%3)")
                      .arg(origin, comune, index.origins().join(QLatin1String(", ")))};
    const std::vector<Triangle> triangles = searchTriangles(index, *position, options);
    // Finding no admissible triangle within the radius is not bad input: it is reported together
    // with the rules in force and returns Failed, with nothing written to standard output.
    if (triangles.empty()) {
        QTextStream(stderr) << "tavix-cli survey: nessun triangolo ammissibile entro "
                            << options.radius << " m dal punto (" << triangleRulesNote(options)
                            << ")\n";
        return Failed;
    }
    writeTable(trianglesTable(triangles, options), asText);
    return 0;
}

using Action = std::function<int(TDM_Data &, const QCommandLineParser &, const QString &, bool)>;

} // namespace

int runSurvey(const QStringList &args)
{
    // The first entry of args is the subcommand's own name, which the parser takes as the program
    // name, so positional arguments start at the action.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Verifica delle distanze e triangolo fiduciale.\n\n"
        "  check-distances COMUNE --terrain TERRENO --measured FOGLIO/PF:FOGLIO/PF=METRI...\n"
        "  triangle COMUNE --near NORD,EST [--radius METRI] [--count K] [--cassini ORIGINE]"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("AZIONE"),
                                 QStringLiteral("check-distances o triangle"));
    parser.addPositionalArgument(QStringLiteral("COMUNE"), QStringLiteral("nome del comune"));
    addAccountOptions(parser);
    parser.addOption({QStringLiteral("format"), QStringLiteral("csv o table"),
                      QStringLiteral("FORMATO"), QStringLiteral("csv")});
    parser.addOption({QStringLiteral("terrain"),
                      QStringLiteral("urbano, pianeggiante o accidentato"),
                      QStringLiteral("TERRENO")});
    parser.addOption({QStringLiteral("measured"),
                      QStringLiteral("distanza orizzontale misurata tra due PF, ripetibile"),
                      QStringLiteral("FOGLIO/PF:FOGLIO/PF=METRI")});
    parser.addOption(
        {QStringLiteral("near"), QStringLiteral("punto del rilievo"), QStringLiteral("NORD,EST")});
    parser.addOption({QStringLiteral("radius"),
                      QStringLiteral("raggio di ricerca dei vertici in metri (1500)"),
                      QStringLiteral("METRI")});
    parser.addOption(
        {QStringLiteral("count"), QStringLiteral("quanti triangoli (5)"), QStringLiteral("K")});
    parser.addOption({QStringLiteral("cassini"),
                      QStringLiteral("il punto è in coordinate Cassini-Soldner di questa origine"),
                      QStringLiteral("ORIGINE")});
    QTextStream err(stderr);
    // Unknown options and options missing their value fail here, before the action is known.
    if (!parser.parse(args)) {
        err << "tavix-cli survey: " << parser.errorText() << '\n';
        return BadInput;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    const QString action = positional.value(0);
    // An unrecognised action leaves an empty Action, which tests false. Exactly two positional
    // arguments, action and comune, are accepted.
    const Action run = action == u"check-distances" ? Action(checkDistances)
                       : action == u"triangle"      ? Action(findTriangles)
                                                    : Action();
    if (!run || positional.size() != 2) {
        err << "tavix-cli survey: uso: survey check-distances|triangle COMUNE [OPZIONI] "
               "(\"tavix-cli survey --help\")\n";
        return BadInput;
    }
    // The format is compared in lower case, so TABLE or Csv are accepted; csv is the default.
    const QString format = parser.value(QStringLiteral("format")).toLower();
    if (format != u"csv" && format != u"table") {
        err << "tavix-cli survey: formato sconosciuto \"" << format << "\" (csv o table)\n";
        return BadInput;
    }

    TDM_Data data;
    // setAccount fills the service data from the account options before any action runs.
    setAccount(parser, data);
    // The notifier lives for the whole action, and a failure it records turns even a zero code
    // into Failed.
    CliNotifierScope notifier;
    try {
        const int code = run(data, parser, positional.at(1).toUpper(), format == u"table");
        return notifier.failed() ? Failed : code;
    } catch (const BadInputError &e) {
        err << "tavix-cli survey: " << e.text << '\n';
        return BadInput;
    } catch (const Error &e) {
        // An Error is printed only when the notifier has not recorded a failure; either way the
        // exit code is Failed.
        if (!notifier.failed())
            err << "tavix-cli survey: " << e.text() << '\n';
        return Failed;
    }
}

} // namespace tavix::cli
