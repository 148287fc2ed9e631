/*
 * Keeps the last generation heard and the highest one written on this node behind one mutex, plus
 * a process-wide atomic pointer to the node's instance. current() answers only while listening and
 * while no local write is still waiting to be heard back.
 */
#include "storage/HeardGeneration.h"

#include <algorithm>
#include <atomic>

namespace tafserver {

std::optional<long long> HeardGeneration::current(Clock::time_point now) const
{
    const std::lock_guard lock(m_mutex);
    // Example: written(8) at time t while heard is 7 gives empty until heard(8) arrives, or until
    // t plus kWriteHeldFor if it never does.
    if (!m_listening || (m_written > m_heard && now < m_writtenUntil))
        return std::nullopt;
    return m_heard;
}

void HeardGeneration::listening(long long generation)
{
    const std::lock_guard lock(m_mutex);
    m_listening = true;
    m_heard = generation; // as read: a restored backup may have gone back
}

void HeardGeneration::deaf()
{
    const std::lock_guard lock(m_mutex);
    m_listening = false;
}

void HeardGeneration::heard(long long generation)
{
    const std::lock_guard lock(m_mutex);
    m_heard = std::max(m_heard, generation);
}

void HeardGeneration::written(long long generation, Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    m_written = std::max(m_written, generation);
    m_writtenUntil = now + kWriteHeldFor;
}

namespace {
std::atomic<HeardGeneration *> g_heard{nullptr};
}

HeardGeneration *heardGeneration()
{
    return g_heard.load();
}

void setHeardGeneration(HeardGeneration *heard)
{
    g_heard.store(heard);
}

} // namespace tafserver
