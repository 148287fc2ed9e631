/*
 * Runs each client connection of an HTTP server derived from httplib::Server under fixed bounds
 * before the library sees any request. A connection is counted per client address, may complete a
 * TLS handshake, and then serves up to requestsPerConnection requests. For each one,
 * readWholeRequest scans the head line by line, checks length, encoding and size, takes the body
 * length from a budget shared by all connections, and reads the whole body into the Connection
 * buffer at a minimum rate. Only then does process_request run, reading the request from that
 * buffer through Connection, whose reads stop at the request's end. Refusals are written directly
 * as plain text and passed to the refusal logger, and a thread-local socket lets handlers ask
 * whether their client is still there.
 */
#include "http/BoundedServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tafserver {
namespace {

using Clock = std::chrono::steady_clock;
// Set only around process_request, so that clientStillConnected, called on the same thread, polls
// the socket being answered; -1 means no answer is in progress.
thread_local int t_answeringSocket = -1;
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kKeptCapacity = 256 * 1024; // what a connection keeps between requests
constexpr auto kWriteStall = std::chrono::seconds(30);
// write() compares the library's interim answer byte for byte against this text, so it must match
// exactly.
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// ASCII only and independent of locale, as header names require.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// A client's text as it may appear in an answer or a log line: printable ASCII, at most `max`.
std::string printable(std::string_view text, std::size_t max)
{
    // The text is truncated first, then each byte is checked. Bytes at or above 0x80 are negative
    // where char is signed and fail the first test; where char is unsigned they fail the second.
    std::string out(text.substr(0, max));
    for (char &c : out)
        if (c < 0x20 || c > 0x7e)
            c = '?';
    return out;
}

std::string_view trimmedView(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // A trailing '\r' is also dropped, so a CRLF line read up to '\n' loses its carriage return.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

const char *reasonPhrase(int status)
{
    // Only the statuses this file sends itself have phrases; anything else gets "Error".
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

void setTimeout(int fd, int option, Clock::duration remaining)
{
    // A zero timeval means no timeout at all for these options, so an expired or negative
    // remainder is raised to 1 ms instead of blocking forever.
    const auto us = std::max<long long>(
        1000, std::chrono::duration_cast<std::chrono::microseconds>(remaining).count());
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(us / 1'000'000);
    tv.tv_usec = static_cast<suseconds_t>(us % 1'000'000);
    setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

std::string addressText(const sockaddr_storage &address, int &port)
{
    // Zero-filled so that an unknown address family yields an empty string and leaves port
    // untouched.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    return text;
}

// One client connection, plain or TLS. The request the pages see is read whole into the buffer
// first; the library then reads it from there, and nothing beyond it.
class Connection final : public httplib::Stream
{
public:
    enum class Fill { Data, Timeout, Closed };

    Connection(int fd, const httplib::Server &server) : m_fd(fd), m_server(server)
    {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        // If getpeername fails, the peer stays empty and the port stays 0.
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            m_peer = addressText(address, m_peerPort);
    }

    ~Connection() override
    {
        if (m_ssl) {
            // The send timeout keeps the TLS close_notify from blocking the thread for more than
            // about 100 ms.
            setTimeout(m_fd, SO_SNDTIMEO, std::chrono::milliseconds(100));
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        // Reads what the client is still sending, for a moment, so that it gets the answer
        // rather than a reset.
        ::shutdown(m_fd, SHUT_WR);
        // Draining stops after 4 MiB, after one second, at end of stream or on an error. Each recv
        // waits at most 50 ms.
        const auto until = Clock::now() + std::chrono::seconds(1);
        char sink[16384];
        std::size_t drained = 0;
        while (drained < 4 * 1024 * 1024 && Clock::now() < until) {
            setTimeout(m_fd, SO_RCVTIMEO, std::chrono::milliseconds(50));
            const ssize_t n = ::recv(m_fd, sink, sizeof sink, 0);
            if (n <= 0)
                break;
            drained += static_cast<std::size_t>(n);
        }
        ::close(m_fd);
    }

    const std::string &peer() const { return m_peer; }

    bool startTls(SSL_CTX *context, Clock::time_point until)
    {
        // m_ssl is stored before the checks, so the destructor frees it even when SSL_set_fd
        // fails.
        m_ssl = SSL_new(context);
        if (!m_ssl || SSL_set_fd(m_ssl, m_fd) != 1)
            return false;
        SSL_set_mode(m_ssl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // Each WANT_READ or WANT_WRITE retries with socket timeouts recomputed from the same
        // deadline, so the whole handshake is bounded by until.
        while (true) {
            const auto now = Clock::now();
            if (now >= until)
                return false;
            setTimeout(m_fd, SO_RCVTIMEO, until - now);
            setTimeout(m_fd, SO_SNDTIMEO, until - now);
            ERR_clear_error();
            const int r = SSL_accept(m_ssl);
            if (r == 1)
                return true;
            const int error = SSL_get_error(m_ssl, r);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                return false;
        }
    }

    // Unread bytes: the rest of this request and whatever the client sent after it.
    std::string_view pending() const { return std::string_view(m_buffer).substr(m_offset); }

    // Waits in short slices, so that a stopping service does not wait for idle clients.
    Fill fill(Clock::time_point until)
    {
        // Each call appends at most one chunk. Callers loop until they have what they need.
        char chunk[kReadChunk];
        while (true) {
            const auto now = Clock::now();
            if (now >= until)
                return Fill::Timeout;
            // Checked once per slice of at most 250 ms, so a stopping server is noticed within
            // about a quarter second.
            if (!m_server.is_running())
                return Fill::Closed;
            setTimeout(m_fd, SO_RCVTIMEO,
                       std::min<Clock::duration>(until - now, std::chrono::milliseconds(250)));
            ssize_t n = 0;
            if (m_ssl) {
                ERR_clear_error();
                n = SSL_read(m_ssl, chunk, sizeof chunk);
                if (n <= 0) {
                    const int error = SSL_get_error(m_ssl, static_cast<int>(n));
                    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                        continue;
                    return Fill::Closed;
                }
            } else {
                n = ::recv(m_fd, chunk, sizeof chunk, 0);
                // A timed-out slice surfaces here as EAGAIN or EWOULDBLOCK and is retried. A
                // return of 0 is the client's orderly close.
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                    continue;
                if (n <= 0)
                    return Fill::Closed;
            }
            // Returns after the first successful read, however small.
            m_buffer.append(chunk, static_cast<std::size_t>(n));
            return Fill::Data;
        }
    }

    // The next `size` pending bytes are the request; the library may read those only.
    void beginRequest(std::size_t size, bool continueSent, Clock::time_point writeUntil)
    {
        // m_requestEnd is an absolute index into m_buffer, and read() stops there. A size of 0
        // makes nothing readable while still setting the write deadline.
        m_requestEnd = m_offset + size;
        m_continueSent = continueSent;
        m_writeUntil = writeUntil;
    }

    // Room for `size` more pending bytes at once: a body of known length grows the buffer
    // without the copies (and the old and new blocks held together) of doubling.
    void reserve(std::size_t size) { m_buffer.reserve(m_offset + size); }

    // Drops the next `size` pending bytes.
    void skip(std::size_t size)
    {
        // Erases the bytes already consumed together with the next size bytes, and restarts the
        // offset at 0.
        m_buffer.erase(0, m_offset + size);
        m_offset = 0;
    }

    // Drops what is left of the request and keeps what follows it.
    void endRequest()
    {
        // Erasing up to the further of the two ends discards any body bytes the library left
        // unread and keeps pipelined bytes of the next request.
        m_buffer.erase(0, std::max(m_offset, m_requestEnd));
        if (m_buffer.capacity() > kKeptCapacity) // a kept-alive connection keeps no big body
            m_buffer.shrink_to_fit();
        m_offset = 0;
        m_requestEnd = 0;
    }

    // Gives up when the client takes nothing for kWriteStall, or past the answer's deadline.
    bool writeAll(std::string_view data)
    {
        // The stall timer restarts after every accepted chunk, so a slow but moving client may
        // continue until m_writeUntil.
        auto stallUntil = Clock::now() + kWriteStall;
        while (!data.empty()) {
            const auto now = Clock::now();
            const auto until = std::min(m_writeUntil, stallUntil);
            if (now >= until)
                return false;
            setTimeout(m_fd, SO_SNDTIMEO, until - now);
            ssize_t n = 0;
            if (m_ssl) {
                ERR_clear_error();
                n = SSL_write(m_ssl, data.data(),
                              static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
                if (n <= 0) {
                    const int error = SSL_get_error(m_ssl, static_cast<int>(n));
                    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                        continue;
                    return false;
                }
            } else {
                // MSG_NOSIGNAL makes a closed peer produce an error return instead of SIGPIPE.
                n = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                    continue;
                if (n <= 0)
                    return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
            stallUntil = Clock::now() + kWriteStall;
        }
        return true;
    }

    void refuse(int status, const std::string &message)
    {
        // A refusal gets its own two-second write deadline, independent of any set by
        // beginRequest.
        m_writeUntil = Clock::now() + std::chrono::seconds(2);
        // Connection: close is sent because the caller returns right after a refusal and the
        // destructor closes the socket.
        std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                             "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: " +
                             std::to_string(message.size()) + "\r\nConnection: close\r\n\r\n" +
                             message;
        writeAll(answer);
    }

    // Readable only while bytes of the current request remain, so the library never sees the next
    // pipelined request.
    bool is_readable() const override { return m_offset < m_requestEnd; }
    bool is_writable() const override { return true; }

    ssize_t read(char *ptr, size_t size) override
    {
        // Returns -1, not 0, once the request is exhausted or when no request has begun.
        const std::size_t n = std::min(size, m_requestEnd > m_offset ? m_requestEnd - m_offset : 0);
        if (n == 0)
            return -1;
        std::memcpy(ptr, m_buffer.data() + m_offset, n);
        m_offset += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        const std::string_view data(ptr, size);
        // readWholeRequest already sent 100 Continue before reading the body. The library's own
        // copy is swallowed once and reported as written.
        if (m_continueSent && data == kContinue) { // already sent before the body was read
            m_continueSent = false;
            return static_cast<ssize_t>(size);
        }
        return writeAll(data) ? static_cast<ssize_t>(size) : -1;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        // Taken from the values cached in the constructor, not queried again.
        ip = m_peer;
        port = m_peerPort;
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        if (getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            ip = addressText(address, port);
    }

    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    const httplib::Server &m_server;
    SSL *m_ssl = nullptr;
    std::string m_peer;
    int m_peerPort = 0;
    // Bytes read from the socket. m_offset marks the first unread byte, and m_requestEnd the end
    // of the current request, which is 0 between requests.
    std::string m_buffer;
    std::size_t m_offset = 0;
    std::size_t m_requestEnd = 0;
    bool m_continueSent = false;
    // Deadline for writeAll, set by beginRequest or refuse.
    Clock::time_point m_writeUntil;
};

struct Refusal
{
    int status = 0; // 0: accepted; -1: the client went away, nothing to answer
    std::string message;
};

// Finds the end of the request head in `bytes`, checking each line as it goes.
class HeadScanner
{
public:
    // The scanner keeps its position between calls, so each call examines only bytes it has not
    // seen. Every view passed must start at the same byte and only grow.
    explicit HeadScanner(const HttpLimits &limits) : m_limits(limits) {}

    // The head's size once complete; nullopt while more bytes are needed. Sets `refusal` when
    // the head breaks a bound.
    std::optional<std::size_t> scan(std::string_view bytes, Refusal &refusal)
    {
        for (; m_scanned < bytes.size(); ++m_scanned) {
            const std::size_t lineLength = m_scanned - m_lineStart;
            if (bytes[m_scanned] != '\n') {
                // A line may hold up to the limit in bytes, counting a '\r'. With a limit of 8,
                // "GET /abc" passes, and a ninth byte on that line is refused.
                if (lineLength >=
                    (m_lines == 0 ? m_limits.maxRequestLine : m_limits.maxHeaderLine)) {
                    refusal = m_lines == 0 ? Refusal{414, "Indirizzo troppo lungo"}
                                           : Refusal{431, "Intestazione troppo lunga"};
                    return std::nullopt;
                }
                continue;
            }
            // An empty line is a bare "\n" or "\r\n". Lines are counted including the request
            // line, hence maxHeaders + 1.
            const bool empty = lineLength == 0 || (lineLength == 1 && bytes[m_scanned - 1] == '\r');
            if (empty && m_lines > 0)
                return m_scanned + 1;
            if (empty || ++m_lines > m_limits.maxHeaders + 1) {
                refusal = empty ? Refusal{400, "Richiesta non valida"}
                                : Refusal{431, "Troppe intestazioni"};
                return std::nullopt;
            }
            m_lineStart = m_scanned + 1;
        }
        // The total size is checked only while the head is incomplete. A refusal is set, but
        // nullopt is still returned, and the caller stops on the status.
        if (bytes.size() > m_limits.maxHead)
            refusal = {431, "Intestazioni troppo grandi"};
        return std::nullopt;
    }

private:
    const HttpLimits &m_limits;
    std::size_t m_scanned = 0;
    std::size_t m_lineStart = 0;
    std::size_t m_lines = 0;
};

// What the bounds need from a complete head.
struct HeadFacts
{
    std::string method;
    std::string path;
    std::optional<std::size_t> length;
    bool lengthValid = true;
    bool chunked = false;
    std::string encoding;
    std::string contentType;
    bool expectContinue = false;
};

// Expects a complete head as returned by HeadScanner. If the request line has no space, the method
// is the whole line and the path is empty.
HeadFacts headFacts(std::string_view head)
{
    HeadFacts facts;
    const std::size_t lineEnd = head.find('\n');
    const std::string_view requestLine = trimmedView(head.substr(0, lineEnd));
    const std::size_t space = requestLine.find(' ');
    facts.method = std::string(requestLine.substr(0, space));
    const std::string_view target =
        space == std::string_view::npos ? std::string_view{} : requestLine.substr(space + 1);
    // The path ends at the first '?' or space, or at the end of the target when neither is
    // present.
    facts.path = std::string(target.substr(0, std::min(target.find('?'), target.find(' '))));
    std::string_view rest = head.substr(lineEnd + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = trimmedView(line.substr(0, colon));
        const std::string_view value = trimmedView(line.substr(colon + 1));
        // Repeated Content-Length headers must parse fully and agree. "10" twice is valid, "10"
        // then "12" is not, and one bad value keeps lengthValid false.
        if (equalsNoCase(name, "Content-Length")) {
            std::size_t length = 0;
            const auto parsed = std::from_chars(value.data(), value.data() + value.size(), length);
            const bool ok = !value.empty() && parsed.ec == std::errc() &&
                            parsed.ptr == value.data() + value.size();
            facts.lengthValid =
                facts.lengthValid && ok && (!facts.length || *facts.length == length);
            facts.length = length;
        } else if (equalsNoCase(name, "Transfer-Encoding")) {
            // Any Transfer-Encoding, whatever its value, counts as chunked and is refused later.
            facts.chunked = true;
        } else if (equalsNoCase(name, "Content-Encoding")) {
            // Non-identity encodings are collected, joined by ", ", for the refusal message.
            if (!equalsNoCase(value, "identity"))
                facts.encoding += (facts.encoding.empty() ? "" : ", ") + std::string(value);
        } else if (equalsNoCase(name, "Content-Type")) {
            facts.contentType = std::string(value);
        } else if (equalsNoCase(name, "Expect")) {
            // When Expect appears more than once, the last one decides.
            facts.expectContinue = equalsNoCase(value, "100-continue");
        }
    }
    return facts;
}

std::string multipartBoundary(std::string_view contentType)
{
    // 19 is the length of "multipart/form-data", matched without regard to case. An empty result
    // makes multipartHeadsBounded accept the body.
    if (contentType.size() < 19 || !equalsNoCase(contentType.substr(0, 19), "multipart/form-data"))
        return {};
    const std::size_t at = contentType.find("boundary=");
    if (at == std::string_view::npos)
        return {};
    std::string_view boundary = contentType.substr(at + 9);
    boundary = boundary.substr(0, boundary.find(';'));
    boundary = trimmedView(boundary);
    // Surrounding double quotes are removed from the boundary.
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    return std::string(boundary);
}

} // namespace

bool clientStillConnected()
{
    // Outside an answer, the client is assumed to be connected.
    if (t_answeringSocket < 0)
        return true;
    pollfd p{t_answeringSocket, POLLRDHUP, 0};
    // A zero timeout makes this a non-blocking check. POLLRDHUP reports that the peer has shut
    // down its sending side.
    return ::poll(&p, 1, 0) == 0 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

bool multipartHeadsBounded(std::string_view body, std::string_view boundary, std::size_t maxParts,
                           std::size_t maxPartHead)
{
    if (boundary.empty())
        return true; // the library refuses it on its own
    // Walks the delimiters in order. The closing "--boundary--" or the end of the body ends the
    // walk with success, and a body with no delimiter passes.
    const std::string delimiter = "--" + std::string(boundary);
    const std::boyer_moore_horspool_searcher searcher(delimiter.begin(), delimiter.end());
    std::size_t parts = 0;
    auto from = body.begin();
    while (true) {
        const auto [found, after] = searcher(from, body.end());
        if (found == body.end())
            return true;
        const std::string_view rest(&*after, static_cast<std::size_t>(body.end() - after));
        if (rest.substr(0, 2) == "--")
            return true;
        if (++parts > maxParts)
            return false;
        // Each part's head must end with a blank line within maxPartHead + 4 bytes, unless the
        // body ends sooner. With maxParts 2, a third opening delimiter fails.
        const std::size_t headEnd = rest.substr(0, maxPartHead + 4).find("\r\n\r\n");
        if (headEnd == std::string_view::npos && rest.size() > maxPartHead + 4)
            return false;
        // The search resumes after the part's head, or right after the delimiter when no head end
        // was found in a short remainder.
        from = after + static_cast<std::ptrdiff_t>(headEnd == std::string_view::npos ? 0 : headEnd);
    }
}

struct BoundedServer::TlsContext
{
    SSL_CTX *context = nullptr;
    // Owns the context; SSL_CTX_free accepts a null pointer, so a failed SSL_CTX_new is also
    // covered.
    ~TlsContext() { SSL_CTX_free(context); }
};

// Open connections per client address.
class BoundedServer::AddressCounter
{
public:
    // The count is shared by all worker threads under the mutex.
    bool acquire(const std::string &address, int limit)
    {
        const std::lock_guard lock(m_mutex);
        int &count = m_counts[address];
        if (count >= limit)
            return false;
        ++count;
        return true;
    }

    void release(const std::string &address)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_counts.find(address);
        // An entry is erased when it drops to 0, so the map holds only addresses with open
        // connections.
        if (it != m_counts.end() && --it->second <= 0)
            m_counts.erase(it);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, int> m_counts;
};

BoundedServer::BoundedServer(HttpLimits limits, BodyLimit bodyLimit, RefusalLogger logRefusal)
    : m_limits(limits), m_bodyLimit(std::move(bodyLimit)), m_logRefusal(std::move(logRefusal)),
      m_connections(std::make_unique<AddressCounter>())
{
}

BoundedServer::~BoundedServer() = default;

void BoundedServer::widenBacklog(int backlog)
{
    ::listen(svr_sock_, backlog); // on a listening socket this only changes the backlog
}

bool BoundedServer::enableTls(const std::string &certificateFile, const std::string &keyFile,
                              std::string &error)
{
    // The context is built in full before it replaces m_tls, so on failure the unique_ptr frees
    // the partial context and m_tls keeps its previous value.
    auto tls = std::make_unique<TlsContext>();
    tls->context = SSL_CTX_new(TLS_server_method());
    const auto fail = [&](const std::string &what) {
        char detail[256] = {};
        // Reports the oldest queued OpenSSL error alongside the step that failed.
        ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
        error = what + " (" + detail + ")";
        return false;
    };
    if (!tls->context)
        return fail("TLS non disponibile");
    SSL_CTX_set_min_proto_version(tls->context, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(tls->context, certificateFile.c_str()) != 1)
        return fail("certificato non leggibile: " + certificateFile);
    if (SSL_CTX_use_PrivateKey_file(tls->context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(tls->context) != 1)
        return fail("chiave non leggibile o non del certificato: " + keyFile);
    m_tls = std::move(tls);
    return true;
}

namespace {

constexpr const char *kLate = "Richiesta non arrivata per intero in tempo";

Refusal refusalOf(Connection::Fill filled)
{
    // A timeout is answered with 408. A closed connection gets status -1, so nothing is written.
    return filled == Connection::Fill::Timeout ? Refusal{408, kLate} : Refusal{-1, {}};
}

// Reads until `size` bytes are pending: Data, or Timeout when the body is late or too slow, or
// Closed. The allowance a declared length buys is capped, and past the first
// requestDeadline the body must have come at minBodyRate on average since then.
Connection::Fill readBody(Connection &connection, std::size_t size, Clock::time_point headDeadline,
                          const HttpLimits &limits)
{
    const auto start = Clock::now();
    const std::size_t startBytes = connection.pending().size();
    // The allowance is size in milliseconds divided by bodyAllowance / 1000. With bodyAllowance
    // 1,000,000, a 5,000,000-byte body buys 5000 ms, capped at maxBodyTime. The max(1, …) avoids a
    // division by zero below 1000.
    const auto allowance = std::min<Clock::duration>(
        std::chrono::milliseconds(size / std::max<std::size_t>(1, limits.bodyAllowance / 1000)),
        limits.maxBodyTime);
    const auto until = headDeadline + allowance;
    const auto graceEnd = start + limits.requestDeadline;
    while (connection.pending().size() < size) {
        const auto now = Clock::now();
        // After a grace of requestDeadline, the bytes received since start must keep up with
        // minBodyRate over the seconds past the grace. At 1000 per second, 2000 bytes three
        // seconds past the grace fall short of 3000 and time out.
        const double slowSeconds = std::chrono::duration<double>(now - graceEnd).count();
        if (slowSeconds > 0 &&
            double(connection.pending().size() - startBytes) < slowSeconds * limits.minBodyRate)
            return Connection::Fill::Timeout;
        const auto filled =
            connection.fill(std::min<Clock::time_point>(until, now + std::chrono::seconds(1)));
        if (filled == Connection::Fill::Closed ||
            (filled == Connection::Fill::Timeout && Clock::now() >= until))
            return filled;
    }
    return Connection::Fill::Data;
}

// A request read whole into the connection's buffer, or why not.
struct WholeRequest
{
    Refusal refusal;
    std::size_t size = 0;
    bool continueSent = false;
    std::size_t heldBody = 0; // taken from the budget; the caller gives it back
};

// Takes `length` from the bodies' budget, unless that would go past it.
bool takeFromBudget(std::atomic<std::size_t> &held, std::size_t length, std::size_t budget)
{
    std::size_t now = held.load();
    do {
        // Subtracting min(now, budget) keeps the subtraction from wrapping when held already
        // exceeds the budget. With budget 100 and 70 held, a length of 40 is refused because 40 >
        // 30.
        if (length > budget - std::min(now, budget))
            return false;
    } while (!held.compare_exchange_weak(now, now + length));
    return true;
}

WholeRequest readWholeRequest(Connection &connection, Clock::time_point deadline,
                              const HttpLimits &limits, const BodyLimit &bodyLimit,
                              std::atomic<std::size_t> &heldBodies)
{
    WholeRequest request;
    Refusal &refusal = request.refusal;
    // Blank lines before a request are ignored (some clients end a body with an extra CRLF).
    while (true) {
        // Skips the leading CR and LF bytes. When only such bytes are pending, all of them are
        // dropped and more are read.
        const std::size_t text = connection.pending().find_first_not_of("\r\n");
        connection.skip(std::min(text, connection.pending().size()));
        if (text != std::string_view::npos)
            break;
        const auto filled = connection.fill(deadline);
        if (filled != Connection::Fill::Data) {
            refusal = refusalOf(filled);
            return request;
        }
    }
    HeadScanner scanner(limits);
    std::optional<std::size_t> headSize;
    // Rescans after every fill until the head completes or a refusal or a failed read sets a
    // status.
    while (!(headSize = scanner.scan(connection.pending(), refusal)) && refusal.status == 0) {
        const auto filled = connection.fill(deadline);
        if (filled != Connection::Fill::Data)
            refusal = refusalOf(filled);
    }
    if (refusal.status != 0)
        return request;

    const HeadFacts facts = headFacts(connection.pending().substr(0, *headSize));
    const std::size_t length = facts.length.value_or(0);
    // The checks run in a fixed order, so the first problem found decides the status. An empty
    // bodyLimit allows no body at all.
    if (facts.chunked)
        refusal = {411, "Indicare la lunghezza del contenuto (Content-Length)"};
    else if (!facts.encoding.empty())
        refusal = {415, "Codifica del contenuto non accettata: " + printable(facts.encoding, 64)};
    else if (!facts.lengthValid)
        refusal = {400, "Richiesta non valida"};
    else if (length > (bodyLimit ? bodyLimit(facts.method, facts.path) : 0))
        refusal = {413, "Richiesta troppo grande"};
    if (refusal.status != 0)
        return request;

    // The length is taken from the budget only after every other check passes. From the next line
    // on, each return carries heldBody, so the caller gives it back.
    if (length > 0 && !takeFromBudget(heldBodies, length, limits.bodyBudget)) {
        refusal = {503, "Servizio occupato da altri invii: riprovare tra poco"};
        return request;
    }
    request.heldBody = length;
    request.continueSent = facts.expectContinue && length > 0;
    // 100 Continue is sent only once the body is accepted and budgeted. beginRequest(0, …) gives
    // the write a deadline while keeping nothing readable.
    if (request.continueSent) {
        connection.beginRequest(0, false, deadline);
        connection.writeAll(kContinue);
    }
    // Reserving head plus body at once avoids repeated regrowth while a large body arrives.
    connection.reserve(*headSize + length);
    const auto bodyRead = readBody(connection, *headSize + length, deadline, limits);
    if (bodyRead != Connection::Fill::Data) {
        refusal = refusalOf(bodyRead);
        return request;
    }
    if (!multipartHeadsBounded(connection.pending().substr(*headSize, length),
                               multipartBoundary(facts.contentType), limits.maxMultipartParts,
                               limits.maxPartHead))
        refusal = {400, "Richiesta non valida: parti del modulo malformate"};
    // The size is set even when the multipart check refuses, and the returned status is what the
    // caller acts on.
    request.size = *headSize + length;
    return request;
}

} // namespace

bool BoundedServer::process_and_close_socket(socket_t sock)
{
    const auto accepted = Clock::now();
    Connection connection(sock, *this);
    const std::string address = connection.peer();
    // Always returns true. Only positive statuses are written and logged, and -1 answers nothing.
    const auto refuse = [&](const Refusal &refusal) {
        if (refusal.status > 0) {
            connection.refuse(refusal.status, refusal.message);
            if (m_logRefusal)
                m_logRefusal(address, refusal.status, refusal.message);
        }
        return true;
    };
    // The check comes before TLS, so a refused address never costs a handshake.
    if (!m_connections->acquire(address, m_limits.maxConnectionsPerAddress))
        return refuse({503, "Troppe connessioni da questo indirizzo: riprovare piu' tardi"});
    struct Release
    {
        AddressCounter &counter;
        const std::string &address;
        // Releases the address count on every return path below.
        ~Release() { counter.release(address); }
    } release{*m_connections, address};

    // The handshake shares the first request's deadline, counted from accept.
    if (m_tls && !connection.startTls(m_tls->context, accepted + m_limits.requestDeadline))
        return false;

    for (int left = m_limits.requestsPerConnection; left > 0 && is_running(); --left) {
        const bool first = left == m_limits.requestsPerConnection;
        // Pipelined bytes skip the wait. Otherwise the first request waits until its deadline and
        // later ones wait for keepAliveIdle, and no data means a quiet close.
        if (connection.pending().empty() &&
            connection.fill(first
                                ? accepted + m_limits.requestDeadline
                                : Clock::now() + m_limits.keepAliveIdle) != Connection::Fill::Data)
            return true; // nothing started: an idle connection just closes
        // The first request's deadline is counted from accept, so handshake and wait count against
        // it. Later deadlines start once bytes have arrived.
        const auto deadline = (first ? accepted : Clock::now()) + m_limits.requestDeadline;
        const WholeRequest request =
            readWholeRequest(connection, deadline, m_limits, m_bodyLimit, m_heldBodies);
        struct GiveBack
        {
            std::atomic<std::size_t> &held;
            std::size_t size;
            // Returns the budgeted length at the end of the iteration, after the answer or on
            // refusal.
            ~GiveBack() { held -= size; }
        } giveBack{m_heldBodies, request.heldBody};
        if (request.refusal.status != 0)
            return refuse(request.refusal);

        connection.beginRequest(request.size, request.continueSent,
                                Clock::now() + m_limits.writeDeadline);
        bool closed = false;
        t_answeringSocket = sock;
        // The close flag asks the library to end the connection on the last allowed request or
        // when the server is stopping.
        const bool ok = process_request(connection, left == 1 || !is_running(), closed, nullptr);
        t_answeringSocket = -1;
        // Whatever the handler left unread is dropped before the next request is read.
        connection.endRequest();
        if (!ok || closed)
            break;
    }
    return true;
}

} // namespace tafserver
