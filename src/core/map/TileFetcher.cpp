/*
 * Fetches images over HTTP without blocking. Requests are queued under a server key of scheme,
 * host and port, and at most MaxPerServer per key run at once. fetch records a URL in m_known and
 * calls startNext. Each reply's finished signal goes to finish, which frees the slot, classifies
 * the outcome, emits fetched or failed, starts the next queued request and emits idle once m_known
 * is empty. decodeTileAnswer judges a complete body on its own, without the network.
 */
#include "core/map/TileFetcher.h"

#include "core/map/WmsRequest.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tavix {

TileFetcher::TileFetcher(HttpTransport::Timeouts timeouts, qint64 maxBytes, QObject *parent)
    : QObject(parent), m_timeouts(timeouts), m_maxBytes(maxBytes)
{
}

TileFetcher::~TileFetcher()
{
    // Replies still running are children of the manager: they go with it, unannounced.
    disconnect(&m_manager, nullptr, this, nullptr);
}

QString TileFetcher::serverOf(const QUrl &url)
{
    return url.scheme() + QLatin1String("://") + url.host() + QLatin1Char(':') +
           QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

void TileFetcher::fetch(const QUrl &url)
{
    // A URL is ignored only while queued or running; once finished it can be fetched again.
    if (m_known.contains(url))
        return;
    m_known.insert(url);
    const QString server = serverOf(url);
    m_servers[server].queued.push_back(url);
    startNext(server);
}

void TileFetcher::dropQueued()
{
    for (Server &server : m_servers) {
        for (const QUrl &url : server.queued)
            m_known.remove(url);
        server.queued.clear();
    }
    // m_known also holds running requests, so idle comes only when nothing is on the wire either.
    if (m_known.isEmpty())
        emit idle();
}

int TileFetcher::pending() const
{
    return int(m_known.size());
}

void TileFetcher::startNext(const QString &server)
{
    // operator[] creates the server's entry on first use.
    Server &s = m_servers[server];
    while (s.running < MaxPerServer && !s.queued.empty()) {
        const QUrl url = s.queued.front();
        s.queued.pop_front();
        QNetworkRequest request(url);
        // The idle time-out is Qt's transfer time-out. The total time-out is a timer parented to
        // the reply, so it is deleted with the reply.
        request.setTransferTimeout(m_timeouts.idleMs);
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Tavix"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
        request.setMaximumRedirectsAllowed(HttpTransport::kMaxRedirects);
        QNetworkReply *reply = m_manager.get(request);
        ++s.running;
        auto *total = new QTimer(reply);
        total->setSingleShot(true);
        // Aborting still emits finished, so the slot is freed through finish.
        connect(total, &QTimer::timeout, reply, &QNetworkReply::abort);
        total->start(m_timeouts.totalMs);
        // An answer longer than the limit is cut while it arrives, whatever its length says.
        connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received) {
            if (received > m_maxBytes) {
                reply->setProperty("tooLarge", true);
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, total, server] { finish(reply, total, server); });
    }
}

void TileFetcher::finish(QNetworkReply *reply, QTimer *total, const QString &server)
{
    // deleteLater, because this runs inside the reply's own finished signal.
    reply->deleteLater();
    const QUrl url = reply->request().url();
    // A timer that is no longer active has fired. Every abort reports OperationCanceledError,
    // including the size-limit abort, which is why tooLarge is tested first.
    const bool timedOut =
        !total->isActive() || reply->error() == QNetworkReply::OperationCanceledError;
    total->stop();
    --m_servers[server].running;
    m_known.remove(url);
    QString note;
    QImage image;
    QByteArray body;
    if (reply->property("tooLarge").toBool()) {
        note = tr("sfondo: risposta oltre %1 MB").arg(m_maxBytes / (1024 * 1024));
    } else if (timedOut) {
        note = tr("sfondo: il server non risponde");
    } else if (reply->error() != QNetworkReply::NoError &&
               reply->error() < QNetworkReply::ContentAccessDenied) {
        note = tr("sfondo non raggiungibile: %1").arg(reply->errorString());
    } else {
        body = reply->readAll();
        const TileAnswer answer =
            decodeTileAnswer(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                             body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
        note = answer.note;
        image = answer.image;
    }
    // An empty note means the image passed every check.
    if (note.isEmpty())
        emit fetched(url, body, image);
    else
        emit failed(url, note);
    // The freed slot is refilled from the same server's queue.
    startNext(server);
    if (m_known.isEmpty())
        emit idle();
}

TileAnswer decodeTileAnswer(int status, const QByteArray &body, const QByteArray &contentType)
{
    // The exception text is tested before the status, so it is reported even with a 200 answer.
    if (const std::optional<QString> exception = wmsExceptionText(body, contentType))
        return {{}, QObject::tr("sfondo: il server risponde \"%1\"").arg(*exception)};
    if (status != 200)
        return {{}, QObject::tr("sfondo: errore %1 del server").arg(status)};
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // size() reads only the image header, so oversized images are refused before they are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxWmsImageSide || size.height() > MaxWmsImageSide)
        return {{}, QObject::tr("sfondo: immagine illeggibile o troppo grande")};
    QImage image;
    if (!reader.read(&image))
        return {{}, QObject::tr("sfondo: immagine illeggibile")};
    return {image, {}};
}

} // namespace tavix
