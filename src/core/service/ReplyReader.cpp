/*
 * Wraps one QNetworkReply and enforces the transfer's limits while it downloads. Signals from the
 * reply drive followRedirect, checkLength and takeBody: redirects are let through only within the
 * same origin, a Content-Length above the cap or more body than the cap ends the exchange, and
 * gzip bodies are inflated as they arrive. The first reason for stopping is kept in m_refused.
 * After the reply ends the caller calls finish once, which turns a cancel, a refusal, a time-out,
 * an HTTP status or a Qt error into one translated message.
 */
#include "core/service/ReplyReader.h"

#include "core/service/GzipInflater.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include <new>

namespace tavix {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("tavix", text);
}

QString tooLarge(qint64 maxBytes)
{
    // The cap is shown in whole megabytes, rounded down: 10485760 bytes reads as 10 MB.
    return tr("La risposta del server supera il limite di %1 MB").arg(maxBytes / (1024 * 1024));
}

QString brokenCompression()
{
    return tr("Il server ha inviato una risposta compressa non valida");
}

QString outOfMemory()
{
    return tr("Memoria insufficiente per ricevere la risposta del server");
}

} // namespace

bool isSameOrigin(const QUrl &from, const QUrl &to)
{
    const QString scheme = from.scheme().toLower();
    const int defaultPort = scheme == u"https" ? 443 : 80;
    return to.isValid() && to.scheme().toLower() == scheme &&
           to.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
           to.port(defaultPort) == from.port(defaultPort);
}

// Qt's own texts are English and name sockets; the user needs to know what to check.
QString failureText(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return tr("Il server ha rifiutato la connessione: il servizio potrebbe essere fermo");
    case QNetworkReply::RemoteHostClosedError:
        return tr("Il server ha chiuso la connessione prima di completare la risposta");
    case QNetworkReply::HostNotFoundError:
        return tr("Indirizzo del server non trovato: controllare la connessione a Internet");
    case QNetworkReply::TimeoutError: return tr("Il server non ha risposto in tempo");
    case QNetworkReply::SslHandshakeFailedError:
        return tr("Connessione sicura con il server non riuscita: certificato non valido");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return tr("Connessione di rete non disponibile");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return tr("Il proxy non ha permesso la connessione al server");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure: return tr("Il server ha risposto in modo non valido");
    default:
        // Errors not listed above fall back to a generic message that carries the numeric code.
        return tr("Comunicazione con il server non riuscita (errore di rete %1)").arg(int(error));
    }
}

ReplyReader::ReplyReader(QNetworkReply *reply, qint64 maxBytes, QIODevice *sink)
    : m_reply(reply), m_maxBytes(maxBytes), m_sink(sink), m_origin(reply->request().url())
{
    // Each connection uses the reply as its context object, and the destructor disconnects the
    // reply before scheduling its deletion.
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [this](const QUrl &target) { followRedirect(target); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { checkLength(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { takeBody(); });
}

ReplyReader::~ReplyReader()
{
    // Disconnecting first keeps the lambdas, which capture this, from running once the reader is
    // gone, including during the abort below.
    m_reply->disconnect();
    if (!m_reply->isFinished())
        m_reply->abort();
    m_reply->deleteLater();
}

bool ReplyReader::isFinished() const
{
    return m_reply->isFinished();
}

qint64 ReplyReader::announcedBytes() const
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

void ReplyReader::timeOut()
{
    m_out.timedOut = true;
    m_reply->abort();
}

void ReplyReader::cancel()
{
    m_out.cancelled = true;
    m_reply->abort();
}

void ReplyReader::refuse(const QString &why)
{
    // A later refusal keeps the first reason and only aborts again.
    if (m_refused.isEmpty())
        m_refused = why;
    m_reply->abort();
}

void ReplyReader::checkLength()
{
    // An answer without Content-Length gives -1 and passes here; the running count in takeBody
    // still bounds it.
    if (announcedBytes() > m_maxBytes)
        refuse(tooLarge(m_maxBytes));
}

void ReplyReader::followRedirect(const QUrl &target)
{
    if (!isSameOrigin(m_origin, target)) {
        refuse(tr("Il server ha rinviato la richiesta a un altro indirizzo (%1)")
                   .arg(target.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
        return;
    }
    // Emitting redirectAllowed lets the reply go on to the target; a refused redirect is aborted
    // instead.
    emit m_reply->redirectAllowed();
}

void ReplyReader::decode(const QByteArray &chunk, QByteArray &plain)
{
    // The encoding is decided once, from the headers as they stand at the first chunk. Gzip gets
    // an inflater bounded by the same cap, so inflated bytes count against it too. Any other
    // non-empty encoding except identity is refused.
    if (!m_codingKnown) {
        m_codingKnown = true;
        const QByteArray coding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (coding == "gzip" || coding == "x-gzip")
            m_inflater = std::make_unique<GzipInflater>(m_maxBytes);
        else if (!coding.isEmpty() && coding != "identity")
            return refuse(failureText(QNetworkReply::ProtocolFailure));
    }
    if (!m_inflater) {
        plain = chunk;
        return;
    }
    switch (m_inflater->feed(chunk, plain)) {
    case GzipInflater::Result::Ok: return;
    case GzipInflater::Result::TooLarge: return refuse(tooLarge(m_maxBytes));
    case GzipInflater::Result::Broken: return refuse(brokenCompression());
    }
}

void ReplyReader::takeBody()
{
    if (!m_refused.isEmpty() || m_out.cancelled || m_out.timedOut)
        return;
    try {
        // Reads at most one byte beyond what the cap still allows, so crossing the cap shows as
        // m_received > m_maxBytes without reading further. Example: cap 100 with 95 received reads
        // up to 6 bytes; if 6 arrive, 101 > 100 and the exchange is refused.
        const QByteArray chunk = m_reply->read(m_maxBytes - m_received + 1);
        m_received += chunk.size();
        QByteArray plain;
        if (m_received > m_maxBytes)
            return refuse(tooLarge(m_maxBytes));
        decode(chunk, plain);
        if (!m_refused.isEmpty())
            return;
        // With a sink, a short write ends the exchange with the sink's error; without a sink, the
        // body accumulates in the outcome.
        if (m_sink && m_sink->write(plain) != plain.size())
            refuse(tr("Impossibile scrivere il file: %1").arg(m_sink->errorString()));
        else if (!m_sink)
            m_out.body += plain;
    } catch (const std::bad_alloc &) {
        // On allocation failure the partial body is dropped to free its memory, and outOfMemory
        // lets callers tell this case apart from other refusals.
        m_out.body = QByteArray();
        m_out.outOfMemory = true;
        refuse(outOfMemory());
    }
}

TransferOutcome ReplyReader::finish(int idleMs)
{
    takeBody(); // whatever arrived with the end of the reply
    // The gzip check applies only when nothing else explains the end: no refusal, no time-out, no
    // cancel and no network error.
    if (m_inflater && m_received > 0 && !m_inflater->finished() && m_refused.isEmpty() &&
        !m_out.timedOut && !m_out.cancelled && m_reply->error() == QNetworkReply::NoError)
        m_refused = brokenCompression(); // the stream was cut short

    m_out.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_out.contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // Order of precedence for the message: cancel, then the first refusal, then time-out, HTTP
    // status 400 or above, too many redirects, and finally any other network error.
    if (m_out.cancelled) {
        m_out.error = tr("Operazione annullata");
    } else if (!m_refused.isEmpty()) {
        m_out.error = m_refused;
    } else {
        // OperationCanceledError also follows the aborts in timeOut and cancel, but those set
        // their own flags before it is seen here.
        if (m_reply->error() == QNetworkReply::OperationCanceledError && idleMs > 0)
            m_out.timedOut = true; // the idle transfer time-out cancels the reply
        if (m_out.timedOut)
            m_out.error = tr("Il server non ha risposto in tempo");
        else if (m_out.status >= 400) // before the reply's own error, which says it in English
            m_out.error = tr("Il server ha risposto con l'errore HTTP %1").arg(m_out.status);
        else if (m_reply->error() == QNetworkReply::TooManyRedirectsError)
            m_out.error = tr("Il server ha rinviato la richiesta troppe volte");
        else if (m_reply->error() != QNetworkReply::NoError)
            m_out.error = failureText(m_reply->error());
    }
    // A body cut short is no answer; an answer with an error status, whole, stays one.
    if (!m_refused.isEmpty() || m_out.timedOut || m_out.cancelled || m_out.status <= 0)
        m_out.body = QByteArray();
    // The outcome is moved out, so only the first call to finish gets the full result.
    return std::move(m_out);
}

} // namespace tavix
