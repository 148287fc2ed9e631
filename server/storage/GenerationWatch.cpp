/*
 * Runs a background thread that keeps a PostgreSQL connection listening on taf_generazione and
 * reports to a HeardGeneration. It calls listening() with the value read after LISTEN, heard() for
 * each notification and each periodic reread, and deaf() whenever a session ends or no connection
 * could be made. It reconnects once a second until destruction, and a self-pipe lets the
 * destructor cut short a poll in progress.
 */
#include "storage/GenerationWatch.h"

#include "storage/AnswerCache.h"
#include "storage/PgDatabase.h"

#include <libpq-fe.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <poll.h>
#include <string_view>
#include <unistd.h>

namespace tafserver {
namespace {

constexpr int kQuietRereadMs = 2000; // a missed notification is caught within this
constexpr int kReconnectEveryMs = 1000;

std::optional<long long> number(std::string_view text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

pg_conn *connectTo(const std::string &address)
{
    try {
        return connectToPostgres(address, DeadServer::NoticedInSeconds);
    } catch (const DbError &) {
        return nullptr; // tried again in a second; meanwhile the node reads per request
    }
}

bool command(pg_conn *conn, const char *sql)
{
    PGresult *result = PQexec(conn, sql);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return ok;
}

std::optional<long long> readGeneration(pg_conn *conn)
{
    PGresult *result = PQexec(conn, kReadGenerationSql);
    std::optional<long long> generation;
    if (PQresultStatus(result) == PGRES_TUPLES_OK)
        generation = PQntuples(result) == 0
                         ? std::optional<long long>(0)
                         : number({PQgetvalue(result, 0, 0), size_t(PQgetlength(result, 0, 0))});
    PQclear(result);
    return generation;
}

void takeNotifications(pg_conn *conn, HeardGeneration &heard)
{
    while (PGnotify *note = PQnotifies(conn)) {
        // A payload that is not a whole number is ignored, but each notification is still freed.
        if (const auto generation = number(note->extra))
            heard.heard(*generation);
        PQfreemem(note);
    }
}

} // namespace

GenerationWatch::GenerationWatch(std::string address, HeardGeneration &heard)
    : m_address(std::move(address)), m_heard(heard)
{
    if (pipe(m_wake) != 0)
        m_wake[0] = m_wake[1] = -1; // then a stop waits out the current wait
    m_thread = std::thread([this] { run(); });
}

GenerationWatch::~GenerationWatch()
{
    m_stopping = true;
    // One byte makes the read end of the pipe ready, which returns any poll running in waitFor.
    if (m_wake[1] >= 0)
        (void)!write(m_wake[1], "x", 1);
    m_thread.join();
    for (const int fd : m_wake)
        if (fd >= 0)
            close(fd);
}

void GenerationWatch::run()
{
    while (!stopping()) {
        if (pg_conn *conn = connectTo(m_address)) {
            listenOn(conn);
            PQfinish(conn);
        }
        m_heard.deaf();
        // Only the wake pipe is watched here, so this is a one-second pause that a stop cuts
        // short.
        waitFor(-1, kReconnectEveryMs);
    }
}

int GenerationWatch::waitFor(int fd, int timeoutMs) const
{
    pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {fd, POLLIN, 0}}; // negative descriptors: ignored
    // Once stopping is set no poll starts; 1 makes callers go on and check stopping.
    return stopping() ? 1 : poll(fds, 2, timeoutMs);
}

void GenerationWatch::listenOn(pg_conn *conn)
{
    // Listening first, then reading: a change in between is both read and heard.
    if (!command(conn, "LISTEN taf_generazione"))
        return;
    const auto first = readGeneration(conn);
    if (!first)
        return;
    m_heard.listening(*first);
    takeNotifications(conn, m_heard);
    while (!stopping()) {
        const int ready = waitFor(PQsocket(conn), kQuietRereadMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (stopping())
            return;
        // A timeout with no input: the value is read again and reported, then any notifications
        // that came in with that query are handed over.
        if (ready == 0) {
            const auto again = readGeneration(conn);
            if (!again)
                return;
            m_heard.heard(*again);
            takeNotifications(conn, m_heard);
            continue;
        }
        // Input arrived: take it in, hand over queued notifications, and end the session if the
        // connection is no longer good.
        if (!PQconsumeInput(conn))
            return;
        takeNotifications(conn, m_heard);
        if (PQstatus(conn) != CONNECTION_OK)
            return;
    }
}

} // namespace tafserver
