#pragma once
// The archive's generation as this node last heard it from the database server, so a cached
// answer costs no trip to the database. Nothing is trusted that could be stale: while nothing
// is being heard (starting, the connection lost) or while a write made on this node has not yet
// been heard back, current() is empty and the caller reads the database as before. A node thus
// never answers from before its own write; another node's write reaches it when the server's
// notification does (a millisecond on a local network).

#include <chrono>
#include <mutex>
#include <optional>

namespace tafserver {

class HeardGeneration
{
public:
    using Clock = std::chrono::steady_clock;
    // A write whose number never comes back (rolled back) stops holding after this.
    static constexpr Clock::duration kWriteHeldFor = std::chrono::seconds(5);

    std::optional<long long> current(Clock::time_point now) const;

    void listening(long long generation); // connected, listening, and the generation read
    void deaf();                          // the connection is gone
    void heard(long long generation);     // a notification, or a re-read
    // Inside a write's transaction on this node, with the number it set.
    void written(long long generation, Clock::time_point now);

private:
    mutable std::mutex m_mutex;
    bool m_listening = false;
    long long m_heard = 0;
    long long m_written = -1;
    Clock::time_point m_writtenUntil{};
};

// The node's watch, when it has one (nodes on a database server); null otherwise.
HeardGeneration *heardGeneration();
void setHeardGeneration(HeardGeneration *heard);

} // namespace tafserver
