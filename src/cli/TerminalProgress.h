#pragma once

#include <QString>

#include <memory>

namespace tavix {
class TransferWatch;
}

namespace tavix::cli {

// For its lifetime, one line on standard error that follows the transfers, rewritten in place
// and wiped at the end; only when standard error is a terminal, so a redirected one (a script,
// a log) holds no progress.
class TerminalProgress
{
public:
    explicit TerminalProgress(const QString &what);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

private:
    void print(const QString &line);

    std::unique_ptr<TransferWatch> m_watch;
    int m_width = 0; // of the line last printed
};

} // namespace tavix::cli
