/*
 * Counts events per key within a sliding time window. Each key keeps a deque of timestamps in
 * arrival order, and one mutex guards all of them. `count` and `add` drop old timestamps before
 * reading or appending. `add` calls `makeRoom` only when the map already holds `kMaxKeys` keys and
 * the key is new.
 */
#include "common/RecentEvents.h"

#include <algorithm>
#include <vector>

namespace tafserver {

void RecentEvents::setWindow(Clock::duration window)
{
    const std::lock_guard lock(m_mutex);
    m_window = window;
}

void RecentEvents::forgetOld(std::deque<Clock::time_point> &times, Clock::time_point now) const
{
    // Timestamps are appended in order, so the front is always the oldest. Popping stops at the
    // first one still inside the window.
    while (!times.empty() && now - times.front() >= m_window)
        times.pop_front();
}

// Drops expired keys, then the keys with the fewest events until a tenth of the room is free:
// a lock (many events) outlives a flood of keys made up to push it out.
void RecentEvents::makeRoom(Clock::time_point now)
{
    for (auto it = m_events.begin(); it != m_events.end();) {
        forgetOld(it->second, now);
        it = it->second.empty() ? m_events.erase(it) : std::next(it);
    }
    if (m_events.size() < kMaxKeys)
        return;
    std::vector<std::size_t> sizes;
    sizes.reserve(m_events.size());
    for (const auto &entry : m_events)
        sizes.push_back(entry.second.size());
    // Frees a tenth of the keys. For example, with 100,000 keys, 10,000 are dropped.
    const std::size_t drop = m_events.size() / 10;
    std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(drop), sizes.end());
    // After `nth_element`, `sizes[drop]` is the event count at the tenth percentile.
    const std::size_t keepFrom = sizes[drop]; // keys below this many events go first
    std::size_t dropped = 0;
    // First drops keys with fewer events than the threshold. The next loop fills the rest of the
    // quota from keys exactly at the threshold.
    for (auto it = m_events.begin(); it != m_events.end() && dropped < drop;) {
        const bool few = it->second.size() < keepFrom;
        dropped += few ? 1 : 0;
        it = few ? m_events.erase(it) : std::next(it);
    }
    for (auto it = m_events.begin(); it != m_events.end() && dropped < drop;) {
        const bool few = it->second.size() == keepFrom;
        dropped += few ? 1 : 0;
        it = few ? m_events.erase(it) : std::next(it);
    }
}

int RecentEvents::count(const std::string &key)
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_events.find(key);
    if (it == m_events.end())
        return 0;
    forgetOld(it->second, Clock::now());
    return static_cast<int>(it->second.size());
}

void RecentEvents::add(const std::string &key)
{
    const std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    // A key already present never triggers eviction, even when the map is full.
    if (m_events.size() >= kMaxKeys && m_events.find(key) == m_events.end())
        makeRoom(now);
    auto &times = m_events[key];
    forgetOld(times, now);
    times.push_back(now);
    // Keeps at most 64 timestamps per key, so the count for one key can never exceed 64.
    if (times.size() > kMaxPerKey)
        times.pop_front();
}

} // namespace tafserver
