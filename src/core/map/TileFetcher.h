#pragma once

#include "core/service/HttpTransport.h"

#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <deque>

class QNetworkReply;
class QTimer;

namespace tavix {

// Fetches base layer images without ever waiting: requests queue per server, at most
// MaxPerServer of them on the wire at once, each ended by the transport's idle and total
// time-outs and its download limit, every answer checked (status, WMS exception, image
// format and size) before it is announced.
class TileFetcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxPerServer = 2;

    explicit TileFetcher(HttpTransport::Timeouts timeouts = {},
                         qint64 maxBytes = HttpTransport::Limits{}.downloadBytes,
                         QObject *parent = nullptr);
    ~TileFetcher() override;

    // Queues a request unless the same one is queued or on the wire.
    void fetch(const QUrl &url);
    // Drops what is queued (not what is on the wire): the view moved on.
    void dropQueued();
    int pending() const;

signals:
    void fetched(const QUrl &url, const QByteArray &body, const QImage &image);
    // A quiet note in Italian, for the corner of the map.
    void failed(const QUrl &url, const QString &note);
    void idle(); // nothing queued or on the wire any more

private:
    struct Server
    {
        std::deque<QUrl> queued;
        int running = 0;
    };
    static QString serverOf(const QUrl &url);
    void startNext(const QString &server);
    void finish(QNetworkReply *reply, QTimer *total, const QString &server);

    HttpTransport::Timeouts m_timeouts;
    qint64 m_maxBytes;
    QNetworkAccessManager m_manager;
    QHash<QString, Server> m_servers;
    QSet<QUrl> m_known; // queued or on the wire
};

// Checks an answer that arrived whole; the image, or the note that says why not.
struct TileAnswer
{
    QImage image;
    QString note; // empty when the image is good
};
TileAnswer decodeTileAnswer(int status, const QByteArray &body, const QByteArray &contentType);

} // namespace tavix
