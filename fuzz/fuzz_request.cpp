// The service's request front and its multipart handling, over a real loopback connection: the
// bounded head and body reader, the multipart part-head bound, and the library's form parser
// behind them. The first byte chooses the shape: a raw request as sent, or a multipart form (a
// boundary line, then the body) under a well-formed head. Every request gets an HTTP answer or a
// plain close within a few seconds, and a page never sees more parts than the bound lets by.

#include "FuzzCheck.h"

#include "http/BoundedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr std::size_t kMaxParts = 8;
constexpr std::size_t kMaxPartHead = 256;
constexpr int kAnswerMs = 5000;

tafserver::HttpLimits limits()
{
    tafserver::HttpLimits l;
    l.requestDeadline = std::chrono::milliseconds(2000);
    l.keepAliveIdle = std::chrono::milliseconds(200);
    l.maxMultipartParts = kMaxParts;
    l.maxPartHead = kMaxPartHead;
    l.maxConnectionsPerAddress = 64;
    return l;
}

// One service for the whole run, on its own thread.
int servicePort()
{
    static const int port = [] {
        auto *server = new tafserver::BoundedServer(
            limits(), [](std::string_view, std::string_view) { return std::size_t(1 << 20); },
            nullptr);
        server->Post("/modulo", [](const httplib::Request &request, httplib::Response &response) {
            fuzzCheck(request.files.size() <= kMaxParts, "no more parts than the bound");
            std::size_t bytes = 0;
            for (const auto &[name, file] : request.files)
                bytes += name.size() + file.content.size();
            // The library keeps no body for a form, only its parts.
            const std::string length = request.get_header_value("Content-Length");
            fuzzCheck(bytes <= std::strtoull(length.c_str(), nullptr, 10),
                      "parts hold no more than the body");
            response.set_content(std::to_string(request.files.size()), "text/plain");
        });
        server->Get("/", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("ok", "text/plain");
        });
        const int bound = server->bind_to_any_port("127.0.0.1");
        fuzzCheck(bound > 0, "the service binds a port");
        std::thread([server] { server->listen_after_bind(); }).detach();
        return bound;
    }();
    return port;
}

// A connection to the service; a connect cut short by a signal goes on in the background.
int connectToService()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    fuzzCheck(fd >= 0, "a client socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(servicePort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (errno == EINTR) {
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do
            ready = ::poll(&p, 1, kAnswerMs);
        while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t size = sizeof error;
        if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

bool sendAll(int fd, const std::string &data)
{
    for (std::size_t sent = 0; sent < data.size();) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // the service may close early on a refused head
        sent += std::size_t(n);
    }
    return true;
}

// Whether the service still answers a plain request, for the report of a stuck one.
bool probe()
{
    const int fd = connectToService();
    if (fd < 0)
        return false;
    if (!sendAll(fd, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")) {
        ::close(fd);
        return false;
    }
    pollfd p{fd, POLLIN, 0};
    const bool answered = ::poll(&p, 1, 2000) > 0;
    ::close(fd);
    return answered;
}

// Everything the service answers until it closes; fails the run if it keeps the line open.
std::string exchange(const std::string &request)
{
    const int fd = connectToService();
    fuzzCheck(fd >= 0, "the service accepts a connection");
    sendAll(fd, request);
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue; // libFuzzer's once-a-second alarm
        if (ready <= 0) {
            std::fprintf(stderr, "no end of answer in %d ms, %zu bytes received: %.200s\n",
                         kAnswerMs, answer.size(), answer.c_str());
            std::fprintf(stderr, "a new connection is %s\n",
                         probe() ? "answered" : "not answered either");
            fuzzCheck(false, "the service answers or closes in time");
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return answer;
}

std::string multipartRequest(const std::string &input)
{
    const std::size_t lineEnd = input.find('\n');
    const std::string boundary = input.substr(0, std::min<std::size_t>(lineEnd, 70));
    const std::string body =
        lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);
    return "POST /modulo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
           "Content-Type: multipart/form-data; boundary=" +
           boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The answers to pipelined requests follow one another, each with its length.
void checkAnswers(std::string_view answers)
{
    while (!answers.empty()) {
        fuzzCheck(answers.substr(0, 9) == "HTTP/1.1 " && answers.size() >= 12, "an answer is HTTP");
        fuzzCheck(answers[9] >= '1' && answers[9] <= '5', "a status the protocol knows");
        fuzzCheck(answers.substr(9, 3) != "500", "no internal error");
        const std::size_t headEnd = answers.find("\r\n\r\n");
        fuzzCheck(headEnd != std::string_view::npos, "an answer's head ends");
        const std::string_view head = answers.substr(0, headEnd);
        const std::size_t at = head.find("Content-Length: ");
        std::size_t length =
            at == std::string_view::npos ? 0 : std::strtoull(head.data() + at + 16, nullptr, 10);
        answers.remove_prefix(headEnd + 4);
        if (answers.empty() || answers.substr(0, 9) == "HTTP/1.1 ")
            length = 0; // the answer to a HEAD request: its length, no body
        fuzzCheck(length <= answers.size(), "an answer is whole");
        answers.remove_prefix(length);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string answer = exchange(data[0] % 2 ? multipartRequest(input) : input);
    checkAnswers(answer);
    return 0;
}
