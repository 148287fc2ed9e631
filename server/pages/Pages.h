#pragma once
// The HTTP side: the service's pages, static files below the root, limits, logging, shutdown.

#include "http/BoundedServer.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace tafserver {

struct ServeOptions
{
    std::string database;
    std::string bind = "127.0.0.1";
    int port = 8642; // 0: any free port (the chosen one is printed)
    std::filesystem::path root;
    // The address clients reach the service at, ending in '/', for the absolute addresses of
    // answers; empty: where it listens.
    std::string publicBase;
    HttpLimits limits;
    std::string tlsCertificate; // both empty: plain HTTP
    std::string tlsKey;
    std::chrono::seconds imageTokenLifetime{600};
    std::chrono::seconds loginWindow{600};      // wrong passwords counted over this time
    std::chrono::milliseconds loginDelay{1000}; // added to each check after 5 wrong ones
    std::chrono::seconds registrationWindow{3600};
    // A reverse proxy's address: its X-Forwarded-For names the client (empty: none trusted).
    std::string trustedProxy;
};

// Serves until SIGINT or SIGTERM; returns the process exit code.
int serve(const ServeOptions &options);

} // namespace tafserver
