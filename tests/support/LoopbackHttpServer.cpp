/*
 * Parses requests by hand and answers them through the handler. Each connection has a buffer that
 * fills until a head and its Content-Length body are both present. Then the request is recorded
 * and passed to the handler. The Response may leave the request unanswered, hold it in m_held
 * until release, or be written at once by answer, which closes the connection unless keepAlive is
 * set.
 */
#include "LoopbackHttpServer.h"

#include <QTcpSocket>

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : m_handler(std::move(handler))
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onConnection);
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()) + path);
}

void LoopbackHttpServer::release(int index)
{
    // takeAt moves the later held answers down by one. A socket that is already gone makes the
    // answer vanish without error.
    const Held held = m_held.takeAt(index);
    if (held.socket)
        answer(held.socket, held.response);
}

void LoopbackHttpServer::answer(QTcpSocket *socket, const Response &resp)
{
    if (resp.drop) {
        socket->abort();
        return;
    }
    // The reason phrase is always "X"; only the status number varies.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + " X\r\n";
    out += "Content-Type: " + resp.contentType + "\r\n";
    // Extra header lines are inserted as given, so each must already end with CR LF.
    out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n" + resp.headers;
    out += resp.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(out + resp.body);
    if (!resp.keepAlive)
        socket->disconnectFromHost();
}

void LoopbackHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++connections;
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            Request req;
            const QByteArray head = buffer->left(headEnd);
            const QList<QByteArray> lines = head.split('\n');
            // Splitting on LF leaves a CR on each line, hence the trim before taking the method
            // and the target.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.target = first.value(1);
            req.headers = head;
            qsizetype length = 0;
            for (const QByteArray &l : lines) {
                // Matched without regard to case; mid(15) skips the 15 characters of
                // "content-length:". If the header repeats, the last one wins.
                if (l.toLower().startsWith("content-length:"))
                    length = l.mid(15).trimmed().toLongLong();
            }
            // Waits for the whole body: with the head ending at 100 and a length of 10, the buffer
            // needs 114 bytes.
            if (buffer->size() < headEnd + 4 + length)
                return;
            req.body = buffer->mid(headEnd + 4, length);
            // Removing the consumed bytes lets a kept-alive connection's next request start at the
            // front of the buffer.
            buffer->remove(0, headEnd + 4 + length);
            requests << req;
            const Response resp = m_handler(req);
            // A silent request is recorded, but nothing is written and the connection stays open.
            if (resp.silent)
                return;
            if (resp.held)
                m_held.append({socket, req, resp});
            else
                answer(socket, resp);
        });
        // Deleting the socket after it disconnects nulls the QPointer of any held answer, which
        // release then skips.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}
