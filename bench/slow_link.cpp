// A slow line in front of a local service, to use the program as over an office line:
//   build/bench/slow_link --to 8642 --port 8644 [--delay-ms 20] [--kbit 8000]
// then point the program at http://127.0.0.1:8644/ (scripts/serve-slow-link does both).
#include "LinkSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions(
        {{QStringLiteral("to"), QStringLiteral("porta del servizio"), QStringLiteral("porta")},
         {QStringLiteral("port"), QStringLiteral("porta della linea (0: una libera)"),
          QStringLiteral("porta"), QStringLiteral("0")},
         {QStringLiteral("delay-ms"), QStringLiteral("ritardo per verso"), QStringLiteral("ms"),
          QStringLiteral("20")},
         {QStringLiteral("kbit"), QStringLiteral("velocità per verso"), QStringLiteral("kbit/s"),
          QStringLiteral("8000")}});
    parser.process(app);
    // toUInt gives 0 for a missing or non-numeric value, so 0 stands for "no --to given" and is
    // rejected.
    const quint16 target = quint16(parser.value(QStringLiteral("to")).toUInt());
    if (target == 0) {
        std::fprintf(stderr, "slow_link: --to PORTA è obbligatorio\n");
        return 2;
    }
    // kbit/s become bytes per second: the default 8000 gives 8000 × 1000 / 8 = 1,000,000 bytes/s
    // in each direction.
    LinkSimulator link({parser.value(QStringLiteral("delay-ms")).toInt(),
                        parser.value(QStringLiteral("kbit")).toLongLong() * 1000 / 8,
                        quint16(parser.value(QStringLiteral("port")).toUInt())},
                       target);
    // A port of 0 after construction is taken as failure to listen, e.g. the port requested with
    // --port is already in use.
    if (link.port() == 0) {
        std::fprintf(stderr, "slow_link: porta non disponibile\n");
        return 1;
    }
    // The URL is flushed at once, so a script reading stdout through a pipe gets it before the
    // event loop starts.
    std::printf("http://127.0.0.1:%u/\n", link.port());
    std::fflush(stdout);
    // Ctrl-C or a termination request ends the event loop, so app.exec() returns and the process
    // exits normally.
    for (int signal : {SIGINT, SIGTERM})
        std::signal(signal, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
