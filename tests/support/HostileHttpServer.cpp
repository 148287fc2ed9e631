/*
 * Answers every request by a Plan that the planner builds from the request's target. onConnection
 * collects bytes until the request head ends, records the target and passes the Plan to start.
 * start writes the head with a closing blank line, then pump sends the body and after it the
 * filler. It sends as much as the socket buffer takes, or one byte per drip tick. finish ends the
 * stream with a close or a reset. The Stream lives only in the lambdas that hold its shared_ptr,
 * so it lasts exactly as long as those connections.
 */
#include "HostileHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

struct HostileHttpServer::Stream
{
    QPointer<QTcpSocket> socket;
    Plan plan;
    // Counts of body and filler bytes already sent; next resumes from them on each call.
    qint64 sentBody = 0;
    qint64 sentFiller = 0;
    QTimer *drip = nullptr;

    // A negative fillerBytes never finishes, which is what makes a response run without end; zero
    // finishes as soon as the body is sent.
    bool fillerDone() const { return plan.fillerBytes >= 0 && sentFiller >= plan.fillerBytes; }
    bool done() const { return sentBody == plan.body.size() && fillerDone(); }

    // The next n bytes of the body, then of the filler.
    QByteArray next(qint64 n)
    {
        QByteArray out = plan.body.mid(sentBody, n);
        sentBody += out.size();
        // Example: body "xyz", filler "ab", fillerBytes 5, n 8. The body gives 3 bytes, then the
        // filler adds "ab", "ab", "a" and sentFiller stops at 5. The empty-filler test keeps the
        // modulo below from dividing by zero.
        while (out.size() < n && !fillerDone() && !plan.filler.isEmpty()) {
            qint64 take = qMin<qint64>(n - out.size(), plan.filler.size());
            if (plan.fillerBytes >= 0)
                take = qMin(take, plan.fillerBytes - sentFiller);
            const qint64 at = sentFiller % plan.filler.size();
            // The copy stops at the filler's end, so the next turn starts again from its first
            // byte.
            take = qMin(take, plan.filler.size() - at);
            out += plan.filler.mid(at, take);
            sentFiller += take;
        }
        return out;
    }
};

HostileHttpServer::HostileHttpServer(Planner planner) : m_planner(std::move(planner))
{
    // Port 0 lets the system pick a free port, which port() and url() then report.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &HostileHttpServer::onConnection);
}

QUrl HostileHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port()) + path);
}

HostileHttpServer::Plan HostileHttpServer::answer(const QByteArray &body,
                                                  const QByteArray &contentType)
{
    Plan plan;
    // Content-Length counts only the body, so any filler makes the response longer than it
    // declares. start adds the blank line after this head.
    plan.head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                "\r\nContent-Length: " + QByteArray::number(body.size());
    plan.body = body;
    return plan;
}

void HostileHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // One buffer per connection, shared with its lambda, because a request head may arrive
        // over several readyRead calls.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            // The second space-separated word of the request line, e.g. "/a?b" from "GET /a?b
            // HTTP/1.1"; it is empty if the line has no space.
            const QByteArray target = buffer->left(headEnd).split(' ').value(1);
            buffer->clear();
            targets << target;
            start(socket, m_planner(target));
        });
    }
}

void HostileHttpServer::start(QTcpSocket *socket, const Plan &plan)
{
    auto stream = std::make_shared<Stream>();
    stream->socket = socket;
    stream->plan = plan;
    socket->write(plan.head + "\r\nConnection: close\r\n\r\n");
    if (plan.dripMs > 0) {
        // The timer is parented to the socket, so it is deleted with it.
        stream->drip = new QTimer(socket);
        connect(stream->drip, &QTimer::timeout, socket, [this, stream] { pump(stream); });
        stream->drip->start(plan.dripMs);
        return;
    }
    // bytesWritten refills the buffer as the system takes data, so sending keeps pace with a slow
    // reader.
    connect(socket, &QTcpSocket::bytesWritten, socket, [this, stream] { pump(stream); });
    pump(stream);
}

void HostileHttpServer::pump(const std::shared_ptr<Stream> &stream)
{
    QTcpSocket *socket = stream->socket;
    // The QPointer becomes null once the socket is deleted after disconnecting, so a late tick or
    // signal does nothing.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (stream->plan.dripMs > 0) {
        socket->write(stream->next(1));
    } else {
        // Up to 256 KiB is kept queued, in 64 KiB pieces, so an endless filler cannot grow the
        // write buffer without bound.
        while (socket->bytesToWrite() < 256 * 1024 && !stream->done())
            socket->write(stream->next(64 * 1024));
    }
    // The stream closes only after the buffer has drained, so a reset cannot discard body bytes
    // still queued.
    if (stream->done() && socket->bytesToWrite() == 0) {
        if (stream->drip)
            stream->drip->stop();
        finish(socket, stream->plan.reset);
    }
}

void HostileHttpServer::finish(QTcpSocket *socket, bool reset)
{
    if (reset) {
        // Lingering for no time makes the close a reset.
        const linger abortive{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive,
                     sizeof abortive);
        // abort drops what Qt still buffers and closes the descriptor at once; the socket is then
        // deleted later.
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A normal close sends what is pending first; the disconnected connection made in onConnection
    // deletes the socket.
    socket->disconnectFromHost();
}
