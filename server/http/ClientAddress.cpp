/*
 * Works out which address a request counts as coming from. Normally that is the connection's
 * address. When the connection comes from the one configured proxy and carries X-Forwarded-For,
 * the header's last entry is used instead, but only if it parses as an IPv4 or IPv6 address. The
 * proxy address sits in a function-local static that trustProxy writes and clientAddress reads, so
 * trustProxy must run before requests are served.
 */
#include "http/ClientAddress.h"

#include <arpa/inet.h>

namespace tafserver {
namespace {

std::string &trustedProxy()
{
    static std::string address; // set once before serving
    return address;
}

std::string trimmed(std::string text)
{
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    // An empty or whitespace-only text gives an empty string. Otherwise both ends are found, so
    // last - first + 1 is the exact trimmed length.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool isIpAddress(const std::string &text)
{
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

} // namespace

void trustProxy(const std::string &address)
{
    trustedProxy() = address;
}

std::string forwardedAddress(const std::string &header)
{
    // The proxy appends (or sets) the address it saw last; earlier entries came from the client.
    const auto comma = header.rfind(',');
    std::string last = trimmed(comma == std::string::npos ? header : header.substr(comma + 1));
    // Text longer than 64 characters is refused before parsing. An empty result makes
    // clientAddress fall back to the connection's own address.
    return last.size() <= 64 && isIpAddress(last) ? last : std::string();
}

std::string clientAddress(const httplib::Request &req)
{
    const std::string &proxy = trustedProxy();
    if (proxy.empty() || req.remote_addr != proxy || !req.has_header("X-Forwarded-For"))
        return req.remote_addr;
    const std::string forwarded = forwardedAddress(req.get_header_value("X-Forwarded-For"));
    return forwarded.empty() ? req.remote_addr : forwarded;
}

} // namespace tafserver
