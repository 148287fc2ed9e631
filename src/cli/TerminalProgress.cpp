/*
 * Draws transfer progress on one standard-error line that is rewritten in place. The constructor
 * creates a TransferWatch only on a terminal and prints each progressed signal through print,
 * which tracks the widest line so far. The destructor blanks that width.
 */
#include "cli/TerminalProgress.h"

#include "core/service/TransferWatch.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace tavix::cli {

TerminalProgress::TerminalProgress(const QString &what)
{
    // When standard error is not a terminal, m_watch stays empty, no signal is connected, and the
    // destructor finds width 0 and prints nothing.
    if (!isatty(fileno(stderr)))
        return;
    m_watch = std::make_unique<TransferWatch>(what);
    QObject::connect(m_watch.get(), &TransferWatch::progressed, m_watch.get(),
                     [this](qint64 received, qint64 total) {
                         print(m_watch->what() + QStringLiteral(": ") +
                               m_watch->progressText(received, total));
                     });
}

TerminalProgress::~TerminalProgress()
{
    if (m_width > 0)
        std::fprintf(stderr, "\r%*s\r", m_width, "");
}

void TerminalProgress::print(const QString &line)
{
    const QByteArray text = line.toLocal8Bit();
    // Width is counted in local 8-bit bytes, and m_width only grows: after a 20-byte line, a
    // 12-byte line is followed by 8 spaces.
    const int width = int(text.size());
    // Padded over what the longer line before left.
    std::fprintf(stderr, "\r%s%*s", text.constData(), std::max(0, m_width - width), "");
    std::fflush(stderr);
    m_width = std::max(m_width, width);
}

} // namespace tavix::cli
