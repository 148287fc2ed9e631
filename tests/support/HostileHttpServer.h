#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// An HTTP server on 127.0.0.1 that misbehaves on purpose, in the test's own thread (the
// client's nested event loop serves it). Each request gets a Plan: any head, a body that may
// lie about its length, run without end, arrive a byte at a time or end in a reset.
class HostileHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Plan
    {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml"; // without the blank line
        QByteArray body;                                               // sent first
        QByteArray filler;      // then repeated, fillerBytes in all...
        qint64 fillerBytes = 0; // ...or without end when negative
        int dripMs = 0;         // one byte every dripMs instead of all at once
        bool reset = false;     // end with a connection reset instead of a close
    };
    using Planner = std::function<Plan(const QByteArray &target)>;

    explicit HostileHttpServer(Planner planner);
    QUrl url(const QString &path = {}) const;
    quint16 port() const { return m_server.serverPort(); }

    QList<QByteArray> targets; // every request's path and query, in order

    static Plan answer(const QByteArray &body, const QByteArray &contentType = "text/xml");

private:
    struct Stream;
    void onConnection();
    void start(QTcpSocket *socket, const Plan &plan);
    void pump(const std::shared_ptr<Stream> &stream);
    static void finish(QTcpSocket *socket, bool reset);

    Planner m_planner;
    QTcpServer m_server;
};
