#include "common/RecentEvents.h"

namespace tafserver {

void RecentEvents::setWindow(Clock::duration window)
{
    const std::lock_guard lock(m_mutex);
    m_window = window;
}

void RecentEvents::forgetOld(std::deque<Clock::time_point> &times, Clock::time_point now) const
{
    while (!times.empty() && now - times.front() >= m_window)
        times.pop_front();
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
    if (m_events.size() >= kMaxKeys) {
        for (auto it = m_events.begin(); it != m_events.end();) {
            forgetOld(it->second, now);
            it = it->second.empty() ? m_events.erase(it) : std::next(it);
        }
        if (m_events.size() >= kMaxKeys)
            m_events.clear();
    }
    auto &times = m_events[key];
    forgetOld(times, now);
    times.push_back(now);
    if (times.size() > kMaxPerKey)
        times.pop_front();
}

} // namespace tafserver
