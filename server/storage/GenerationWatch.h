#pragma once
// A node's ear on the shared archive: a connection of its own to the PostgreSQL server that
// LISTENs for the generation's notifications (sent by a trigger on every change of it, at
// commit) and feeds them to a HeardGeneration. Lost connections are re-opened every second;
// while one is lost, the node reads the generation per request.

#include "storage/HeardGeneration.h"

#include <atomic>
#include <string>
#include <thread>

struct pg_conn;

namespace tafserver {

class GenerationWatch
{
public:
    GenerationWatch(std::string address, HeardGeneration &heard);
    ~GenerationWatch(); // stops listening at once
    GenerationWatch(const GenerationWatch &) = delete;
    GenerationWatch &operator=(const GenerationWatch &) = delete;

private:
    void run();
    void listenOn(pg_conn *conn);
    bool stopping() const { return m_stopping.load(); }
    // Waits for `fd` to be readable, or for the stop, at most timeoutMs: poll()'s answer.
    int waitFor(int fd, int timeoutMs) const;

    std::string m_address;
    HeardGeneration &m_heard;
    std::atomic<bool> m_stopping{false};
    int m_wake[2] = {-1, -1}; // a pipe: written to stop the listener's waits
    std::thread m_thread;
};

} // namespace tafserver
