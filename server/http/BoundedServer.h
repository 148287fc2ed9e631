#pragma once
// cpp-httplib's server with every request bounded before the library sees it: the request head
// (line length, header count, size), the body (declared length only, no content coding, the
// page's limit), the time a request may take to arrive, and the connections of one client
// address. Pages register with the usual Get/Post/set_mount_point and see nothing different.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tafserver {

struct HttpLimits
{
    // From the connection (later requests: their first byte) to the end of the head, and of a
    // body too, which gets one more second per bodyAllowance bytes it declares (slow uplinks),
    // up to maxBodyTime. After its first requestDeadline a body must keep arriving at
    // minBodyRate at least: a declared length alone buys no time.
    std::chrono::milliseconds requestDeadline{10'000};
    std::size_t bodyAllowance = 32 * 1024;
    std::size_t minBodyRate = 8 * 1024;
    std::chrono::milliseconds maxBodyTime{120'000};
    std::chrono::milliseconds keepAliveIdle{5'000};   // between requests on one connection
    std::chrono::milliseconds writeDeadline{600'000}; // the whole answer (installers are big)
    std::size_t maxRequestLine = 8 * 1024;
    std::size_t maxHeaderLine = 8 * 1024;
    std::size_t maxHeaders = 100;
    std::size_t maxHead = 64 * 1024;
    std::size_t maxMultipartParts = 64;
    std::size_t maxPartHead = 1024;    // Content-Disposition and friends of one multipart part
    int maxConnectionsPerAddress = 16; // an office behind one address, a browser
    // The declared bodies held at once by all connections: past it a body is refused at once
    // (503), so many large uploads cannot add up to the machine's memory whatever they carry.
    std::size_t bodyBudget = 128 * 1024 * 1024;
    int requestsPerConnection = 1000;
};

// The largest body a request may carry, from its method and path (0: none).
using BodyLimit = std::function<std::size_t(std::string_view method, std::string_view path)>;
// Called for each request refused before it reached the pages.
using RefusalLogger =
    std::function<void(const std::string &address, int status, const std::string &reason)>;

class BoundedServer : public httplib::Server
{
public:
    BoundedServer(HttpLimits limits, BodyLimit bodyLimit, RefusalLogger logRefusal);
    ~BoundedServer() override;

    // Serves TLS from now on; false with `error` set when the files do not make a usable pair.
    bool enableTls(const std::string &certificateFile, const std::string &keyFile,
                   std::string &error);
    bool tls() const { return m_tls != nullptr; }

    // After binding: the library listens with a backlog of 5, so a burst of connections (a
    // flood, or many honest clients at once) would have the kernel drop connection attempts.
    void widenBacklog(int backlog);

private:
    bool process_and_close_socket(socket_t sock) override;

    struct TlsContext;
    class AddressCounter;
    HttpLimits m_limits;
    BodyLimit m_bodyLimit;
    RefusalLogger m_logRefusal;
    std::unique_ptr<TlsContext> m_tls;
    std::unique_ptr<AddressCounter> m_connections;
    std::atomic<std::size_t> m_heldBodies{0}; // declared lengths of the bodies being handled
};

// From a page: false once the client of the request being answered on this thread has closed its
// end (it will not read the answer, so long work for it can stop).
bool clientStillConnected();

// The multipart body's part heads are all short and few (whatever the parts hold): the library
// matches them with a backtracking pattern.
bool multipartHeadsBounded(std::string_view body, std::string_view boundary, std::size_t maxParts,
                           std::size_t maxPartHead);

} // namespace tafserver
