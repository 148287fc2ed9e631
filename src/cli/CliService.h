#pragma once

#include "core/service/Notifier.h"

class QCommandLineParser;

namespace tavix {
class TDM_Data;
}

namespace tavix::cli {

constexpr int Failed = 1;
constexpr int BadInput = 2;

// Failed queries are reported on standard error and make the exit code 1.
class CliNotifier : public Notifier
{
public:
    void showError(const QString &caption, const QString &text) override;
    bool failed = false;
};

// The notifier of a command's requests while it lives; the previous one comes back after.
class CliNotifierScope
{
public:
    CliNotifierScope();
    ~CliNotifierScope();
    CliNotifierScope(const CliNotifierScope &) = delete;
    CliNotifierScope &operator=(const CliNotifierScope &) = delete;

    bool failed() const { return m_notifier.failed; }

private:
    CliNotifier m_notifier;
    Notifier *m_previous;
};

// The options "--user U" and "--password P" every command that asks the service takes.
void addAccountOptions(QCommandLineParser &parser);
// The session's account: the one given on the command line, else the program's stored one.
void setAccount(const QCommandLineParser &parser, TDM_Data &data);

} // namespace tavix::cli
