/*
 * Entry point of tavix-cli. It creates a core application, or a GUI application for commands that
 * draw, applies the general service options to the argument list, and answers help and version
 * itself. Any other command gets the remaining arguments, its own name first, through the matching
 * entry of Commands. Exit code 2 means bad general options or an unknown or missing command, and 1
 * means an Error escaped a command; otherwise the command's own code is returned.
 */
#include "cli/CipherCommands.h"
#include "cli/MapCommand.h"
#include "cli/NormalizeCommand.h"
#include "cli/QueryCommand.h"
#include "cli/SurveyCommand.h"
#include "core/service/Error.h"
#include "core/service/ServiceConstants.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <memory>

namespace {

// One subcommand: its name on the command line, the summary that usage lists, and its entry point.
struct Command
{
    const char *name;
    const char *summary;
    int (*run)(const QStringList &args);
};

const Command Commands[] = {
    {"encipher", "cifra un testo nella forma dei valori memorizzati", tavix::cli::runEncipher},
    {"decipher", "decifra un valore memorizzato", tavix::cli::runDecipher},
    {"query", "esegue un'operazione del servizio e ne stampa il risultato", tavix::cli::runQuery},
    {"survey", "verifica le distanze misurate e sceglie il triangolo fiduciale",
     tavix::cli::runSurvey},
    {"normalize-image", "converte un'immagine nella forma standard del suo tipo",
     tavix::cli::runNormalizeImage},
    {"map", "disegna la mappa dei PF di un comune in un'immagine con il world file",
     tavix::cli::runMap},
};

QString usage()
{
    QString text = QStringLiteral("uso: tavix-cli COMANDO [OPZIONI] ...\n\nComandi:\n");
    for (const Command &command : Commands)
        text += QStringLiteral("  %1  %2\n")
                    .arg(QLatin1String(command.name), -16)
                    .arg(QLatin1String(command.summary));
    text += QStringLiteral(
        "\nOpzioni generali:\n"
        "  --service-base URL  indirizzo base del servizio (o variabile TAVIX_SERVICE_BASE)\n"
        "  --print-base URL    indirizzo base delle stampe (o variabile TAVIX_PRINT_BASE)\n"
        "  --version           mostra la versione\n"
        "\n\"tavix-cli COMANDO --help\" descrive le opzioni di un comando.\n");
    return text;
}

// Whether the command draws text into pictures, which needs fonts: a GUI application on the
// offscreen platform, no display needed.
bool drawsPictures(int argc, char **argv)
{
    // This runs before any application object exists, so argv is read directly rather than through
    // QCoreApplication::arguments.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    try {
        tavix::applyServiceOverrides(args);
    } catch (const tavix::Error &) {
        return false; // told below
    }
    // The command is read from the list as applyServiceOverrides leaves it, the same way main
    // reads it.
    return args.value(1) == u"map";
}

std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    if (!drawsPictures(argc, argv))
        return std::make_unique<QCoreApplication>(argc, argv);
    // A platform already chosen in the environment is kept; only an unset one becomes offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char **argv)
{
    // The application is created before the names are set and before arguments() is read, since
    // arguments() needs it.
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("CALDERIX"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavix"));

    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
    try {
        tavix::applyServiceOverrides(args);
    } catch (const tavix::Error &e) {
        err << "tavix-cli: " << e.text() << '\n';
        return 2;
    }

    const QString name = args.value(1);
    if (name == u"--help" || name == u"-h" || name == u"help") {
        QTextStream(stdout) << usage();
        return 0;
    }
    if (name == u"--version") {
        QTextStream(stdout) << "tavix-cli " << QStringLiteral(TAVIX_VERSION) << '\n';
        return 0;
    }
    for (const Command &command : Commands) {
        if (name == QLatin1String(command.name)) {
            try {
                // The command receives the list from its own name onward. An Error it lets escape
                // is reported with the command's name and exit code 1.
                return command.run(args.mid(1));
            } catch (const tavix::Error &e) {
                err << "tavix-cli " << name << ": " << e.text() << '\n';
                return 1;
            }
        }
    }
    // Anything unmatched, including an empty command, prints the reason and the usage and exits
    // with code 2.
    err << (name.isEmpty() ? QStringLiteral("tavix-cli: manca il comando\n")
                           : QStringLiteral("tavix-cli: comando sconosciuto \"%1\"\n").arg(name))
        << usage();
    return 2;
}
