#pragma once
// The client's address as the bounds per address should see it: the connection's, or behind a
// trusted reverse proxy the one the proxy names in X-Forwarded-For. Only the proxy's own
// address is believed: anyone else could name any address.

#include <httplib.h>

#include <string>

namespace tafserver {

// The proxy's address (as the connection shows it); empty: no proxy is trusted.
void trustProxy(const std::string &address);
std::string clientAddress(const httplib::Request &req);
// The last entry of an X-Forwarded-For value when it is a plain IPv4 or IPv6 address.
std::string forwardedAddress(const std::string &header);

} // namespace tafserver
