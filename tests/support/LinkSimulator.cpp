/*
 * A TCP proxy that slows loopback traffic. Each accepted client gets a service socket to the
 * target port. forward hands what either side reads to the Direction for that way, and one
 * Direction per way is shared by every connection. Direction gives each piece the time its last
 * byte leaves a line of the set rate, adds the one-way delay and queues it. A single-shot timer
 * writes the pieces in order when they fall due, and an empty piece closes the receiver.
 * LinkSimulator creates and deletes the Proxy on its own thread, waiting each time.
 */
#include "LinkSimulator.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <deque>

namespace {

constexpr qint64 kChunk = 4096; // read at most this much at once, so connections interleave

// One direction of the link: a queue served at the link's rate, each piece handed over a delay
// after its last byte went on the line.
class Direction : public QObject
{
public:
    Direction(const LinkSimulator::Link &link, const QElapsedTimer &clock)
        : m_link(link), m_clock(clock)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { deliverDue(); });
    }

    // An empty `bytes` closes `to` once everything before it arrived.
    void send(QTcpSocket *to, const QByteArray &bytes)
    {
        // Example at 1,000,000 bytes/s and 20 ms delay. A 4096-byte piece sent at 0 with the line
        // free takes it until 4.096 ms and is due at 24.096 ms. A second piece sent at 1 ms waits
        // for the line: it is free at 8.192 ms and due at 28.192 ms. An empty piece takes no line
        // time.
        const qint64 now = m_clock.nsecsElapsed();
        m_lineFreeAt =
            std::max(now, m_lineFreeAt) + bytes.size() * 1'000'000'000LL / m_link.bytesPerSecond;
        m_queue.push_back({m_lineFreeAt + m_link.oneWayDelayMs * 1'000'000LL, to, bytes});
        // Due times never decrease, so the queue stays sorted. A pending timer already serves an
        // earlier front, and only a piece that lands in an empty queue needs a new one.
        if (m_queue.size() == 1)
            schedule();
    }

    // Atomic because the test thread reads it while the proxy's thread adds to it.
    std::atomic<qint64> delivered{0};

private:
    struct Piece
    {
        qint64 dueNs;
        QPointer<QTcpSocket> to;
        QByteArray bytes;
    };

    void schedule()
    {
        if (m_queue.empty())
            return;
        const qint64 waitNs = m_queue.front().dueNs - m_clock.nsecsElapsed();
        // Rounds up to whole milliseconds so the timer never fires before the front is due: 1.2 ms
        // waits 2 ms. An overdue front waits 0.
        m_timer.start(int(std::max<qint64>(0, (waitNs + 999'999) / 1'000'000)));
    }

    void deliverDue()
    {
        while (!m_queue.empty() && m_queue.front().dueNs <= m_clock.nsecsElapsed()) {
            const Piece piece = m_queue.front();
            m_queue.pop_front();
            // A piece for a socket already deleted is dropped, but the pieces behind it are still
            // delivered.
            if (!piece.to)
                continue;
            if (piece.bytes.isEmpty()) {
                // disconnectFromHost sends what was written before it, so the close follows every
                // earlier byte.
                piece.to->disconnectFromHost();
            } else {
                piece.to->write(piece.bytes);
                delivered += piece.bytes.size();
            }
        }
        schedule();
    }

    LinkSimulator::Link m_link;
    // Both Directions share the proxy's clock. m_clock is declared before them, so it outlives
    // them.
    const QElapsedTimer &m_clock;
    QTimer m_timer;
    std::deque<Piece> m_queue;
    // When the line finishes its last queued byte, in nanoseconds of the clock. It only grows, and
    // that keeps pieces in order.
    qint64 m_lineFreeAt = 0;
};

} // namespace

class LinkSimulator::Proxy : public QObject
{
public:
    Proxy(Link link, quint16 targetPort)
        : m_listenPort(link.listenPort), m_targetPort(targetPort), m_up(link, m_clock),
          m_down(link, m_clock)
    {
        m_clock.start();
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    // Sockets first, their signals cut, so none reaches a half-destroyed proxy.
    ~Proxy() override
    {
        for (const QPointer<QTcpSocket> &client : std::as_const(m_clients)) {
            if (!client)
                continue;
            // The service sockets are children of the client, so deleting the client deletes them
            // too; their signals are cut first.
            for (QTcpSocket *service : client->findChildren<QTcpSocket *>())
                service->disconnect();
            client->disconnect();
            delete client.data();
        }
    }

    quint16 listen()
    {
        // Returns 0 when listening fails, as port() documents.
        return m_server.listen(QHostAddress::LocalHost, m_listenPort) ? m_server.serverPort() : 0;
    }

    qint64 up() const { return m_up.delivered; }
    qint64 down() const { return m_down.delivered; }
    int connections() const { return m_connections; }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            ++m_connections;
            // Parented to the client, so one deleteLater of the client frees the pair.
            auto *service = new QTcpSocket(client);
            m_clients.append(client);
            forward(client, service, m_up);
            forward(service, client, m_down);
            // Frees the pair only when both sides are unconnected, whichever side disconnects
            // last.
            const auto closed = [client, service] {
                if (client->state() == QAbstractSocket::UnconnectedState &&
                    service->state() == QAbstractSocket::UnconnectedState)
                    client->deleteLater(); // and the service side with it
            };
            QObject::connect(client, &QTcpSocket::disconnected, client, closed);
            QObject::connect(service, &QTcpSocket::disconnected, client, closed);
            QObject::connect(service, &QTcpSocket::errorOccurred, client,
                             [this, client](QAbstractSocket::SocketError) {
                                 // A service that fails, e.g. by a refused connection, closes the
                                 // client through the down queue, after the bytes already queued
                                 // for it.
                                 m_down.send(client, {}); // refused: the client sees it closed
                             });
            // Connects only after every signal is wired, so no early readyRead or error is missed.
            service->connectToHost(QHostAddress::LocalHost, m_targetPort);
        }
    }

    // Bytes written before `to` connected wait in its buffer: Qt sends them once it is.
    static void forward(QTcpSocket *from, QTcpSocket *to, Direction &direction)
    {
        // Each read chunk gets its own due time, so a large burst reaches the far side at the
        // link's rate instead of in one lump.
        QObject::connect(from, &QTcpSocket::readyRead, from, [from, to, &direction] {
            while (from->bytesAvailable() > 0)
                direction.send(to, from->read(kChunk));
        });
        // A close on one side is queued as an empty piece, so it reaches the other side after
        // every byte read before it.
        QObject::connect(from, &QTcpSocket::disconnected, from,
                         [to, &direction] { direction.send(to, {}); });
    }

    QElapsedTimer m_clock;
    quint16 m_listenPort;
    quint16 m_targetPort;
    Direction m_up;
    Direction m_down;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_clients;
    // Atomic, like delivered, for reads from the test's thread.
    std::atomic<int> m_connections{0};
};

LinkSimulator::LinkSimulator(Link link, quint16 targetPort)
{
    // Moving the anchor makes the calls queued to it run on m_thread. The Proxy, its sockets and
    // its timers are therefore created there and belong to that thread.
    m_anchor.moveToThread(&m_thread);
    m_thread.start();
    // The blocking connection waits for the lambda, so m_port is set when the constructor returns
    // and capturing the arguments by reference is valid.
    QMetaObject::invokeMethod(
        &m_anchor,
        [&] {
            m_proxy = new Proxy(link, targetPort);
            m_port = m_proxy->listen();
        },
        Qt::BlockingQueuedConnection);
}

LinkSimulator::~LinkSimulator()
{
    // The Proxy is deleted on its own thread, before the thread's event loop stops.
    QMetaObject::invokeMethod(
        &m_anchor, [this] { delete m_proxy; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

qint64 LinkSimulator::bytesUp() const
{
    // Reads the atomic counter from the calling thread; m_proxy was set before the constructor
    // returned.
    return m_proxy->up();
}

qint64 LinkSimulator::bytesDown() const
{
    return m_proxy->down();
}

int LinkSimulator::connections() const
{
    return m_proxy->connections();
}
