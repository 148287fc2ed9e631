#pragma once
// Events per key over a sliding window: wrong passwords per address and per account, requests
// of the registration page per address. Memory stays bounded whatever the keys an attacker
// makes up.

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tafserver {

class RecentEvents
{
public:
    using Clock = std::chrono::steady_clock;

    explicit RecentEvents(Clock::duration window) : m_window(window) {}

    void setWindow(Clock::duration window);
    // Events of `key` within the window.
    int count(const std::string &key);
    void add(const std::string &key);

private:
    void forgetOld(std::deque<Clock::time_point> &times, Clock::time_point now) const;
    void makeRoom(Clock::time_point now);

public:
    static constexpr std::size_t kMaxKeys = 100'000;

private:
    static constexpr std::size_t kMaxPerKey = 64; // more than any limit asks about

    std::mutex m_mutex;
    Clock::duration m_window;
    std::unordered_map<std::string, std::deque<Clock::time_point>> m_events;
};

} // namespace tafserver
