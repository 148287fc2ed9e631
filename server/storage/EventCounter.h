#pragma once
// Events per key over a sliding window (wrong passwords, registrations), kept in this process's
// memory, or in the database when several service nodes share it: then a lock that one node
// sets holds on every node.

#include "common/RecentEvents.h"

#include <atomic>
#include <chrono>
#include <string>

namespace tafserver {

class Database;

class EventCounter
{
public:
    // `name` keeps the keys of different counters apart in the shared table.
    EventCounter(std::string name, RecentEvents::Clock::duration window);

    void setWindow(RecentEvents::Clock::duration window);
    // Counts in the database from now on (a store shared by several nodes).
    void shareThroughDatabase(bool shared) { m_shared = shared; }

    int count(Database &db, const std::string &key);
    void add(Database &db, const std::string &key);

    // For a caller that reads the shared table in a statement of its own, with other rows (a
    // login: its account and two counts in one trip): the key as stored, and the time now.
    bool shared() const { return m_shared; }
    std::string storedKey(const std::string &key) const { return m_name + "|" + key; }
    static long long nowMs();

private:
    std::string m_name;
    RecentEvents m_memory;
    std::atomic<long long> m_windowMs;
    std::atomic<bool> m_shared{false};
    std::atomic<unsigned> m_added{0};
};

} // namespace tafserver
