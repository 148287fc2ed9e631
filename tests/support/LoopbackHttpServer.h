#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// A minimal HTTP/1.1 server on 127.0.0.1 that runs in the test's own thread (the client's
// nested event loop serves it). Records every request and counts the connections; answers
// through a handler, closing the connection after each answer unless told to keep it.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query exactly as sent
        QByteArray headers;
        QByteArray body;
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/xml";
        QByteArray headers = {}; // more header lines, each ending with CR LF
        bool silent = false;     // accept the request and never answer
        bool keepAlive = false;  // the connection stays open for the next request
        bool drop = false;       // close the connection without a byte of answer
        bool held = false;       // answered only when the test calls release()
    };
    using Handler = std::function<Response(const Request &)>;

    explicit LoopbackHttpServer(Handler handler);
    QUrl url(const QString &path = {}) const;

    QList<Request> requests;
    int connections = 0;
    // The held answers not released yet.
    int heldCount() const { return int(m_held.size()); }
    const Request &requestOfHeld(int index) const { return m_held[index].request; }
    // Sends the held answer `index` (in the order they were held) and forgets it.
    void release(int index);

private:
    struct Held
    {
        QPointer<QTcpSocket> socket;
        Request request;
        Response response;
    };
    void onConnection();
    void answer(QTcpSocket *socket, const Response &response);
    Handler m_handler;
    QList<Held> m_held;
    QTcpServer m_server;
};
