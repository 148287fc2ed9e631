// tafserver: the archive service. Subcommands seed, import-taf, import-distances, add-user,
// release-key, add-release, serve.

#include "demo/Seed.h"
#include "pages/ImageRequests.h"
#include "pages/Pages.h"
#include "storage/Auth.h"
#include "storage/Database.h"
#include "storage/MeasuredDistanceImport.h"
#include "storage/ReleaseSigning.h"
#include "storage/TafImport.h"

#include <QGuiApplication>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Printed to stderr after every UsageError and whenever no subcommand matches. An option listed
// here must also be in that subcommand's known list in main, or parseArguments refuses it.
constexpr const char *kUsage =
    "uso:\n"
    "  tafserver seed --db FILE [--scope demo|all|comuni] [--root DIR]\n"
    "  tafserver import-taf --db FILE TAFFILE...   (exit code 2: some lines rejected)\n"
    "  tafserver import-distances --db FILE DISTFILE...   (exit code 2: a line is wrong, nothing\n"
    "                        loaded; the layout of the files is in server/README.md)\n"
    "  tafserver add-user --db FILE EMAIL PASSWORD\n"
    "  tafserver release-key --db FILE [--root DIR]   (prints the public key for\n"
    "                        ReleasePublicKey)\n"
    "  tafserver add-release --db FILE VERSIONE FILE [--path INDIRIZZO] [--root DIR]\n"
    "                        [--file LOCALE]   (signs LOCALE, default ROOT/aggiornamenti/FILE)\n"
    "  tafserver serve --db FILE [--port 8642] [--bind 127.0.0.1] [--root DIR]\n"
    "                  [--public-url https://host/]\n"
    "                  [--tls-cert FILE --tls-key FILE]\n"
    "                  [--request-deadline 10] [--max-connections-per-address 16]\n"
    "                  [--image-token-lifetime 600] [--login-window 600] [--login-delay-ms 1000]\n"
    "                  [--registration-window 3600]   (times in seconds)\n"
    "                  [--trusted-proxy 127.0.0.1]   (its X-Forwarded-For names the client)\n"
    "  tafserver requests list|accept N|reject N --db FILE [--root DIR]\n"
    "--db is an SQLite file or a postgresql://user@host/name address (a database shared by\n"
    "several service nodes; then --root, the shared folder, is required).\n"
    "--root is the folder of images, updates and prints (default: beside the database,\n"
    "named after it with \"-files\").\n";

// Keeps command-line mistakes apart from runtime failures. main answers it with the usage text and
// exit code 64, and any other std::exception with exit code 1.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// "--key value" options and the remaining positional arguments.
struct Arguments
{
    // A repeated option keeps its last value, since parseArguments assigns by key.
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;

    std::string option(const std::string &key, const std::string &fallback = {}) const
    {
        const auto it = options.find(key);
        return it == options.end() ? fallback : it->second;
    }
    // An option given with an empty value counts as missing: --db "" throws just like no --db at
    // all.
    std::string required(const std::string &key) const
    {
        const std::string value = option(key);
        if (value.empty())
            throw UsageError("manca l'opzione " + key);
        return value;
    }
};

// Starts at argv[2] because argv[1] is the subcommand. A word beginning with "--" must be in
// `known` and always takes the next word as its value, even one starting with "--": `--db --root`
// sets --db to "--root". Every other word is positional, kept in order.
Arguments parseArguments(int argc, char **argv, std::initializer_list<std::string> known)
{
    Arguments args;
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--", 0) != 0) {
            args.positional.push_back(word);
            continue;
        }
        if (std::find(known.begin(), known.end(), word) == known.end())
            throw UsageError("opzione sconosciuta: " + word);
        if (i + 1 >= argc)
            throw UsageError("manca il valore di " + word);
        args.options[word] = argv[++i];
    }
    return args;
}

// The default root sits beside the database file, named from its stem: /data/taf.db gives
// /data/taf-files. A server address has no file to sit beside, hence the UsageError.
std::filesystem::path rootFor(const Arguments &args, const std::string &db)
{
    const std::string root = args.option("--root");
    if (!root.empty())
        return root;
    if (tafserver::isServerAddress(db))
        throw UsageError("con un database PostgreSQL indicare --root (la cartella condivisa)");
    const std::filesystem::path path(db);
    return path.parent_path() / (path.stem().string() + "-files");
}

// The release signing key: beside the SQLite file, or beside the root for a database server.
std::filesystem::path releaseKeyFor(const Arguments &args, const std::string &db)
{
    if (!tafserver::isServerAddress(db))
        return tafserver::releaseKeyPath(db);
    // lexically_normal keeps a trailing separator as an empty filename. A root of /srv/shared/
    // therefore names its parent /srv/shared, and the key becomes /srv/shared-release.key, the
    // same as for /srv/shared without the slash.
    const std::filesystem::path root = rootFor(args, db).lexically_normal();
    const std::filesystem::path named = root.has_filename() ? root : root.parent_path();
    return named.parent_path() / (named.filename().string() + "-release.key");
}

// A file database must exist already; a server address is checked by connecting.
void requireDatabase(const std::string &db, const std::string &hint)
{
    if (!tafserver::isServerAddress(db) && !std::filesystem::exists(db))
        throw std::runtime_error("database inesistente: " + db + hint);
}

// The release date stored in rilasci, as YYYY-MM-DD in UTC. 16 bytes hold the 10 characters and
// the terminator.
std::string todayUtc()
{
    const std::time_t now = std::time(nullptr);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", std::gmtime(&now));
    return today;
}

int seed(const Arguments &args)
{
    const std::string db = args.required("--db");
    const std::string scope = args.option("--scope", "demo");
    // Any scope other than the three names throws from inside the conditional, before the database
    // is opened. A throw expression is allowed as an operand of ?:.
    const tafserver::SeedScope chosen = scope == "all"    ? tafserver::SeedScope::All
                                        : scope == "demo" ? tafserver::SeedScope::Demo
                                        : scope == "comuni"
                                            ? tafserver::SeedScope::Comuni
                                            : throw UsageError("scope sconosciuto: " + scope);
    const auto database = tafserver::openDatabase(db);
    // rootFor is evaluated again for publishing and inside releaseKeyFor, so seeding and
    // publishing use the same folder. With PostgreSQL, each of these calls needs --root.
    tafserver::seedDatabase(*database, rootFor(args, db), chosen, std::cerr);
    tafserver::publishDemoReleases(*database, rootFor(args, db), releaseKeyFor(args, db));
    return 0;
}

int importTaf(const Arguments &args)
{
    const auto opened = tafserver::openDatabase(args.required("--db"));
    tafserver::Database &database = *opened;
    database.createSchema();
    if (args.positional.empty())
        throw UsageError("indicare almeno un file TAF");
    // Totals the rejected lines over all files. Every file is still imported and the load date
    // still stamped, but one rejected line anywhere turns the exit code into 2.
    long rejected = 0;
    for (const std::string &file : args.positional) {
        const auto result = tafserver::importTafFile(database, file, std::cerr);
        std::cerr << file << ": " << result.loaded << " record caricati, " << result.rejected
                  << " scartati\n";
        rejected += result.rejected;
    }
    tafserver::stampLoadDate(database);
    return rejected == 0 ? 0 : 2;
}

int importDistances(const Arguments &args)
{
    // Checked before the database is opened, unlike import-taf, so a call without files touches
    // nothing.
    if (args.positional.empty())
        throw UsageError("indicare almeno un file di distanze misurate");
    const auto opened = tafserver::openDatabase(args.required("--db"));
    tafserver::Database &database = *opened;
    database.createSchema();
    const auto result = tafserver::importDistanceFiles(database, args.positional,
                                                       tafserver::localDate(), std::cerr);
    // Any refused line means nothing was loaded, so the counts are printed only on success.
    if (result.refused > 0) {
        std::cerr << result.refused
                  << " righe non valide: nessuna distanza caricata (correggere e ripetere)\n";
        return 2;
    }
    std::cerr << result.read << " distanze lette, " << result.changed
              << " coppie nuove o cambiate\n";
    return 0;
}

int addUser(const Arguments &args)
{
    // Exactly two positionals, EMAIL then PASSWORD. More or fewer is a usage error.
    if (args.positional.size() != 2)
        throw UsageError("indicare EMAIL e PASSWORD");
    const auto opened = tafserver::openDatabase(args.required("--db"));
    tafserver::Database &database = *opened;
    database.createSchema();
    tafserver::addUser(database, args.positional[0], args.positional[1]);
    return 0;
}

int addRelease(const Arguments &args)
{
    if (args.positional.size() != 2)
        throw UsageError("indicare VERSIONE e FILE");
    const std::string db = args.required("--db");
    // The default local file is ROOT/aggiornamenti/FILE, and --file overrides it. The default is
    // built even when --file is given, so with PostgreSQL --root is needed regardless. FILE, not
    // LOCALE, is what the row records as the remote file name.
    const std::filesystem::path local =
        args.option("--file", (rootFor(args, db) / "aggiornamenti" / args.positional[1]).string());
    // Signing comes before the database write, so if it throws, no row is inserted or changed.
    tafserver::signRelease(releaseKeyFor(args, db), local);
    const auto database = tafserver::openDatabase(db);
    database->createSchema();
    // An upsert keyed on versione: adding the same version again replaces its path, file and date
    // instead of failing.
    database
        ->prepared("INSERT INTO rilasci(versione, percorsoremoto, fileremoto, data) "
                   "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(versione) DO UPDATE SET "
                   "percorsoremoto = excluded.percorsoremoto, fileremoto = excluded.fileremoto, "
                   "data = excluded.data")
        .bind(1, args.positional[0])
        .bind(2, args.option("--path", "aggiornamenti/"))
        .bind(3, args.positional[1])
        .bind(4, todayUtc())
        .run();
    return 0;
}

int releaseKey(const Arguments &args)
{
    // The key file is beside the SQLite file or the shared root, as releaseKeyFor decides.
    std::cout << tafserver::makeReleaseKey(releaseKeyFor(args, args.required("--db"))) << '\n';
    return 0;
}

// A whole number option between `low` and `high`.
long numberOption(const Arguments &args, const std::string &key, long fallback, long low, long high)
{
    const std::string text = args.option(key);
    if (text.empty())
        return fallback;
    long value = 0;
    // from_chars must consume the whole text, and the value must lie within [low, high]. With
    // --request-deadline, "10s" stops at 's' and is refused, and "0" falls below low 1; an absent
    // option gives the fallback.
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || value < low ||
        value > high)
        throw UsageError("valore non valido per " + key + ": " + text);
    return value;
}

void readHardeningOptions(const Arguments &args, tafserver::ServeOptions &options)
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // An absent option leaves the field as an empty string, which the checks below treat as "not
    // given".
    options.tlsCertificate = args.option("--tls-cert");
    options.tlsKey = args.option("--tls-key");
    options.publicBase = args.option("--public-url");
    options.trustedProxy = args.option("--trusted-proxy");
    if (!options.publicBase.empty() && options.publicBase.rfind("http://", 0) != 0 &&
        options.publicBase.rfind("https://", 0) != 0)
        throw UsageError("--public-url deve iniziare con http:// o https://");
    if (!options.publicBase.empty() && options.publicBase.back() != '/')
        options.publicBase += '/';
    // Certificate and key come as a pair: giving exactly one of them is a usage error.
    if (options.tlsCertificate.empty() != options.tlsKey.empty())
        throw UsageError("--tls-cert e --tls-key vanno indicati insieme");
    // Of the HttpLimits, only requestDeadline and maxConnectionsPerAddress come from the command
    // line; the others keep their defaults. Times are in seconds except the login delay, which is
    // in milliseconds.
    options.limits.requestDeadline = seconds(numberOption(args, "--request-deadline", 10, 1, 3600));
    options.limits.maxConnectionsPerAddress =
        static_cast<int>(numberOption(args, "--max-connections-per-address", 16, 1, 10000));
    // The lower bound is 0 here, unlike the windows, so a zero lifetime is accepted.
    options.imageTokenLifetime =
        seconds(numberOption(args, "--image-token-lifetime", 600, 0, 86400));
    options.loginWindow = seconds(numberOption(args, "--login-window", 600, 1, 86400));
    options.loginDelay = milliseconds(numberOption(args, "--login-delay-ms", 1000, 0, 60000));
    options.registrationWindow =
        seconds(numberOption(args, "--registration-window", 3600, 1, 86400 * 7));
}

// The keeper's decisions on the image requests.
int requests(const Arguments &args)
{
    const std::string db = args.required("--db");
    requireDatabase(db, "");
    const auto opened = tafserver::openDatabase(db);
    tafserver::Database &database = *opened;
    database.createSchema();
    const std::string verb = args.positional.empty() ? "" : args.positional[0];
    // The verb and the count must match: list alone, or accept or reject with exactly one number.
    // Anything else falls through to the UsageError.
    if (verb == "list" && args.positional.size() == 1) {
        tafserver::listRequests(database, std::cout);
        return 0;
    }
    if ((verb == "accept" || verb == "reject") && args.positional.size() == 2) {
        const std::string &text = args.positional[1];
        long long id = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), id);
        // The request number must be a positive whole number: "12" passes, while "0", "-3" and
        // "12a" are refused.
        if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || id <= 0)
            throw UsageError("numero di richiesta non valido: " + text);
        tafserver::decideRequest(database, rootFor(args, db), id,
                                 verb == "accept" ? tafserver::Decision::Accept
                                                  : tafserver::Decision::Reject,
                                 std::cout);
        return 0;
    }
    throw UsageError("indicare list, accept N o reject N");
}

int serve(const Arguments &args)
{
    tafserver::ServeOptions options;
    options.database = args.required("--db");
    requireDatabase(options.database, " (crearlo con tafserver seed)");
    options.bind = args.option("--bind", options.bind);
    const std::string port = args.option("--port", "8642");
    // The whole text must parse as a number from 0 to 65535 inclusive. "80x" and "70000" are
    // refused.
    const auto parsed = std::from_chars(port.data(), port.data() + port.size(), options.port);
    if (parsed.ec != std::errc() || parsed.ptr != port.data() + port.size() || options.port < 0 ||
        options.port > 65535)
        throw UsageError("porta non valida: " + port);
    // The root is resolved before the hardening options, so a PostgreSQL database without --root
    // fails before any TLS or limit check.
    options.root = rootFor(args, options.database);
    readHardeningOptions(args, options);
    return tafserver::serve(options);
}

} // namespace

int main(int argc, char **argv)
{
    // No subcommand leaves command empty, which later prints the usage and exits 0.
    const std::string command = argc > 1 ? argv[1] : "";
    // The seed draws pictures and the service draws PDF cards: text needs fonts, hence a GUI
    // application without a display.
    int qtArgc = 1;
    // Lives until main returns, so the Qt application object exists for the whole subcommand.
    std::unique_ptr<QCoreApplication> app;
    if (command == "seed" || command == "serve") {
        // Must be set before the QGuiApplication is built, since Qt picks its platform plugin at
        // construction.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt is given only the program name, so subcommand options never reach Qt's own parsing.
        // qtArgc is declared outside the branches because Qt keeps a reference to the count, which
        // must outlive the application.
        app = std::make_unique<QGuiApplication>(qtArgc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(qtArgc, argv);
    }

    try {
        // Each subcommand passes the options it accepts. Any other "--" word throws UsageError
        // inside parseArguments.
        if (command == "seed")
            return seed(parseArguments(argc, argv, {"--db", "--scope", "--root"}));
        if (command == "import-taf")
            return importTaf(parseArguments(argc, argv, {"--db"}));
        if (command == "import-distances")
            return importDistances(parseArguments(argc, argv, {"--db"}));
        if (command == "add-user")
            return addUser(parseArguments(argc, argv, {"--db"}));
        if (command == "add-release")
            return addRelease(parseArguments(argc, argv, {"--db", "--path", "--root", "--file"}));
        if (command == "release-key")
            return releaseKey(parseArguments(argc, argv, {"--db", "--root"}));
        if (command == "requests")
            return requests(parseArguments(argc, argv, {"--db", "--root"}));
        if (command == "serve")
            return serve(
                parseArguments(argc, argv,
                               {"--db", "--port", "--bind", "--root", "--tls-cert", "--tls-key",
                                "--request-deadline", "--max-connections-per-address",
                                "--image-token-lifetime", "--login-window", "--login-delay-ms",
                                "--registration-window", "--public-url", "--trusted-proxy"}));
        // No subcommand matched. An empty command or --help exits 0, anything else exits 64.
        std::cerr << kUsage;
        return command.empty() || command == "--help" ? 0 : 64;
    } catch (const UsageError &e) {
        std::cerr << "tafserver: " << e.what() << '\n' << kUsage;
        return 64;
    } catch (const std::exception &e) {
        std::cerr << "tafserver: " << e.what() << '\n';
        return 1;
    }
}
