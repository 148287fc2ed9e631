/*
 * Counts keyed events either through RecentEvents in memory or as rows of the eventi table stamped
 * with their expiry time. The mode is read on every call, so shareThroughDatabase takes effect at
 * once.
 */
#include "storage/EventCounter.h"

#include "storage/Database.h"

namespace tafserver {
namespace {

constexpr unsigned kSweepEvery = 256; // adds between removals of expired events

} // namespace

// Wall-clock time, as every node reads it (their clocks kept by NTP).
long long EventCounter::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

EventCounter::EventCounter(std::string name, RecentEvents::Clock::duration window)
    : m_name(std::move(name)), m_memory(window),
      m_windowMs(std::chrono::duration_cast<std::chrono::milliseconds>(window).count())
{
}

void EventCounter::setWindow(RecentEvents::Clock::duration window)
{
    m_memory.setWindow(window);
    m_windowMs = std::chrono::duration_cast<std::chrono::milliseconds>(window).count();
}

int EventCounter::count(Database &db, const std::string &key)
{
    if (!m_shared)
        return m_memory.count(key);
    Statement &q = db.prepared("SELECT count(*) FROM eventi WHERE chiave = ?1 AND scade > ?2");
    q.bind(1, storedKey(key)).bind(2, nowMs());
    const int events = q.step() ? static_cast<int>(q.integer(0)) : 0;
    q.reset();
    return events;
}

void EventCounter::add(Database &db, const std::string &key)
{
    if (!m_shared)
        return m_memory.add(key);
    const long long now = nowMs();
    db.prepared("INSERT INTO eventi(chiave, scade) VALUES (?1, ?2)")
        .bind(1, storedKey(key))
        .bind(2, now + m_windowMs.load())
        .run();
    // Every 256th add in this process deletes rows already expired; count skips expired rows
    // anyway, so this only limits how far the table grows.
    if (++m_added % kSweepEvery == 0)
        db.prepared("DELETE FROM eventi WHERE scade <= ?1").bind(1, now).run();
}

} // namespace tafserver
