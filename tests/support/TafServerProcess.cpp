/*
 * Drives the tafserver executable from tests. run() executes one-off subcommands such as seed,
 * import-taf and add-user. start() and startDemo() prepare a database with them and then hand over
 * to serve(), which keeps a long-lived process running. serve() learns the port from the address
 * the process prints on standard output. log() reads the running server's standard error, stop()
 * and kill() end it, and the destructor always calls stop().
 */
#include "TafServerProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {
// Seeding the demo archive takes a few seconds, but several times that in the sanitizer build
// on a machine busy with other builds; a process that hangs still ends well before ctest's bound.
constexpr int kStepTimeoutMs = 120000;
} // namespace

QString TafServerProcess::executable()
{
    return QStringLiteral(TAVIX_TAFSERVER_PATH);
}

// Returns the exit code, or -1 after a crash or a timeout of kStepTimeoutMs, when the process is
// killed. A process that fails to start also ends as -1 through the timeout branch. Standard error
// is read only when the caller passes a buffer.
int TafServerProcess::run(const QStringList &arguments, QByteArray *errors)
{
    QProcess process;
    process.start(executable(), arguments);
    if (!process.waitForFinished(kStepTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (errors)
        *errors = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TafServerProcess::~TafServerProcess()
{
    stop();
}

bool TafServerProcess::start(QString *error, const QStringList &serveArguments)
{
    const QString db = databasePath();
    const QString root = rootPath();
    const QString fixture = QStringLiteral(TAVIX_FIXTURES_DIR "/taf/fixture.taf");
    // The steps run in this order because each one needs the database the one before left: seed,
    // then import the fixture archive, then add the test account.
    const QList<QStringList> steps = {
        {QStringLiteral("seed"), QStringLiteral("--db"), db, QStringLiteral("--scope"),
         QStringLiteral("comuni"), QStringLiteral("--root"), root},
        {QStringLiteral("import-taf"), QStringLiteral("--db"), db, fixture},
        {QStringLiteral("add-user"), QStringLiteral("--db"), db, QString::fromUtf8(kUser),
         QString::fromUtf8(kPassword)},
    };
    for (const QStringList &step : steps) {
        QByteArray errors;
        // Stops at the first failing step, and names that step and its standard error in `error`.
        if (run(step, &errors) != 0) {
            *error = QStringLiteral("tafserver %1 fallito: %2")
                         .arg(step.first(), QString::fromUtf8(errors));
            return false;
        }
    }
    return serve(error, serveArguments);
}

bool TafServerProcess::startDemo(QString *error)
{
    QByteArray errors;
    // The demo seed runs without the "--scope comuni" limit and imports no fixture or account.
    if (run({QStringLiteral("seed"), QStringLiteral("--db"), databasePath(),
             QStringLiteral("--root"), rootPath()},
            &errors) != 0) {
        *error = QStringLiteral("tafserver seed fallito: %1").arg(QString::fromUtf8(errors));
        return false;
    }
    return serve(error);
}

bool TafServerProcess::serve(QString *error, const QStringList &serveArguments)
{
    QStringList arguments = serveArguments;
    // Tests of other things try wrong passwords freely: the login throttle has tests of its own.
    if (!arguments.contains(QStringLiteral("--login-window")))
        arguments << QStringLiteral("--login-window") << QStringLiteral("1");
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 lets the service choose a free port, which it then prints.
    m_process.start(executable(),
                    QStringList{QStringLiteral("serve"), QStringLiteral("--db"), databasePath(),
                                QStringLiteral("--port"), QStringLiteral("0"),
                                QStringLiteral("--root"), rootPath()} +
                        arguments);
    // The service prints the address it listens on, with the port it was given.
    static const QRegularExpression listening(QStringLiteral("(https?)://[^:]+:(\\d+)/\\s*$"));
    // Output can arrive in pieces, so it is gathered and matched as a whole on each read.
    QByteArray output;
    // Ends when no output comes for kStepTimeoutMs or the process exits without printing the
    // address.
    while (m_process.waitForReadyRead(kStepTimeoutMs)) {
        output += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_scheme = match.captured(1);
            m_port = match.captured(2).toInt();
            return true;
        }
    }
    *error = QStringLiteral("tafserver serve non risponde: %1")
                 .arg(QString::fromUtf8(m_process.readAllStandardError()));
    return false;
}

QByteArray TafServerProcess::log(const QByteArray &marker, int waitMs)
{
    // waitForReadyRead() waits on the current read channel, so standard error is selected for the
    // wait and standard output is selected again afterwards.
    m_process.setReadChannel(QProcess::StandardError);
    QElapsedTimer timer;
    timer.start();
    // m_log keeps everything read across calls, so a marker printed before an earlier call is
    // still found.
    m_log += m_process.readAllStandardError();
    // Each wait gets only the time left. With waitMs 5000 and 1200 ms elapsed, it waits at most
    // 3800 ms.
    while (!m_log.contains(marker) && timer.elapsed() < waitMs &&
           m_process.waitForReadyRead(int(waitMs - timer.elapsed())))
        m_log += m_process.readAllStandardError();
    m_process.setReadChannel(QProcess::StandardOutput);
    return m_log;
}

void TafServerProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished();
}

int TafServerProcess::stop()
{
    // A process that has already ended reports its exit code, or -1 if it crashed.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.terminate();
    // Gives the service 10 s to end after the terminate request, then kills it and reports -1.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}
