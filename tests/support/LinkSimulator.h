#pragma once

#include <QObject>
#include <QThread>

#include <memory>

// A slow link on loopback, for tests and benchmarks: a TCP proxy on 127.0.0.1 that forwards to
// a port on 127.0.0.1, holding every byte for a one-way delay and sharing one bandwidth per
// direction among all its connections (bytes queue in arrival order, like a line's buffer).
// It runs on its own thread, so a blocking client or another process can use it alike.
class LinkSimulator
{
public:
    struct Link
    {
        int oneWayDelayMs = 20;
        qint64 bytesPerSecond = 1'000'000; // per direction
        quint16 listenPort = 0;            // 0: any free port
    };

    LinkSimulator(Link link, quint16 targetPort);
    ~LinkSimulator();
    LinkSimulator(const LinkSimulator &) = delete;
    LinkSimulator &operator=(const LinkSimulator &) = delete;

    // The port clients connect to; 0 when the proxy could not listen.
    quint16 port() const { return m_port; }
    // Bytes delivered so far, client to service and service to client.
    qint64 bytesUp() const;
    qint64 bytesDown() const;
    // Client connections accepted so far.
    int connections() const;

private:
    class Proxy;
    QThread m_thread;
    QObject m_anchor;         // lives on m_thread: what runs there is queued to it
    Proxy *m_proxy = nullptr; // lives on m_thread
    quint16 m_port = 0;
};
