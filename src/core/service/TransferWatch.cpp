/*
 * Watches form a stack through g_current: each new watch becomes current and remembers the one
 * before it, which its destructor restores. Progress and cancellation reach listeners as signals,
 * and progressText formats the running totals.
 */
#include "core/service/TransferWatch.h"

#include <utility>

namespace tavix {

namespace {

TransferWatch *g_current = nullptr;

// With a decimal comma, in the unit that keeps it short.
QString byteText(double bytes)
{
    const auto scaled = [](double value, const char *unit) {
        return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
               QLatin1Char(' ') + QLatin1String(unit);
    };
    // 500 gives "500 byte", 1536 gives "1,5 KB".
    if (bytes < 1024)
        return QString::number(qint64(bytes)) + QLatin1String(" byte");
    if (bytes < 1024.0 * 1024)
        return scaled(bytes / 1024, "KB");
    return scaled(bytes / (1024.0 * 1024), "MB");
}

} // namespace

TransferWatch::TransferWatch(QString what, QObject *parent)
    : QObject(parent), m_what(std::move(what)), m_outer(g_current)
{
    g_current = this;
    m_clock.start();
}

TransferWatch::~TransferWatch()
{
    // A watch destroyed while another is current leaves g_current as it is.
    if (g_current == this)
        g_current = m_outer;
}

TransferWatch *TransferWatch::current()
{
    return g_current;
}

void TransferWatch::setTakesInput(bool takes)
{
    // inputChanged is emitted only on a real change.
    if (takes == m_takesInput)
        return;
    m_takesInput = takes;
    emit inputChanged();
}

void TransferWatch::report(qint64 received, qint64 total)
{
    emit progressed(received, total);
}

QString TransferWatch::progressText(qint64 received, qint64 total) const
{
    QString text = tr("Ricevuti %1").arg(byteText(double(received)));
    if (total > 0)
        text += tr(" di %1").arg(byteText(double(total)));
    const qint64 ms = m_clock.elapsed();
    // The rate is received * 1000 / ms: 2048 bytes in 1000 ms gives "2,0 KB/s". The ms > 0 test
    // avoids a division by zero.
    if (ms > 0 && received > 0)
        text += tr(" - %1/s").arg(byteText(received * 1000.0 / double(ms)));
    return text;
}

void TransferWatch::cancel()
{
    // A second cancel emits nothing.
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

} // namespace tavix
