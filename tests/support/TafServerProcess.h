#pragma once
// A tafserver of its own for a test: a temporary database with the comuni tables, the fixture
// archive (tests/fixtures/taf/fixture.taf) and two accounts, served on a free loopback port.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TafServerProcess
{
public:
    static constexpr const char *kUser = "tecnico@example.it";
    static constexpr const char *kPassword = "pass word àè";
    static constexpr const char *kDemoUser = "demo@tavix.it";
    static constexpr const char *kDemoPassword = "demo";

    TafServerProcess() = default;
    ~TafServerProcess();
    TafServerProcess(const TafServerProcess &) = delete;
    TafServerProcess &operator=(const TafServerProcess &) = delete;

    // Seeds and starts; false with `error` set when something fails. `serveArguments` go to
    // "tafserver serve" (bounds, TLS).
    bool start(QString *error, const QStringList &serveArguments = {});
    // Serves the database as it is (after stop() or a kill).
    bool serve(QString *error, const QStringList &serveArguments = {});
    // The whole demo archive seeded (as scripts/run has it), then served.
    bool startDemo(QString *error);
    // SIGKILL, as a crash would.
    void kill();
    // SIGTERM, then waits; the exit code of the service (-1 when it had to be killed).
    int stop();

    QString baseUrl() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/").arg(m_scheme).arg(m_port);
    }
    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    // Serves this database (a postgresql:// address) instead of a file of its own; before start().
    void useDatabase(const QString &location) { m_database = location; }
    QString databasePath() const
    {
        return m_database.isEmpty() ? m_dir.filePath(QStringLiteral("taf.db")) : m_database;
    }
    QString rootPath() const { return m_dir.filePath(QStringLiteral("root")); }
    // Runs a tafserver subcommand to its end; its exit code, its standard error in `errors`.
    static int run(const QStringList &arguments, QByteArray *errors = nullptr);
    static QString executable();
    // The service's log (standard error) so far, waiting up to `waitMs` for `marker` in it.
    QByteArray log(const QByteArray &marker, int waitMs = 5000);

private:
    QTemporaryDir m_dir;
    QString m_database;
    QProcess m_process;
    int m_port = 0;
    QString m_scheme = QStringLiteral("http");
    QByteArray m_log;
};
