#include "core/service/HttpTransport.h"

#include "core/service/Cp1252.h"
#include "core/service/Error.h"
#include "core/service/GzipInflater.h"
#include "core/service/MultipartForm.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <new>

namespace tavix {

const QString HttpTransport::kPostTimeoutAnswer =
    QStringLiteral("[error 100: tiehttp timeout expired]");

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("tavix", text);
}

QNetworkRequest makeRequest(const QUrl &url, int idleMs)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    if (idleMs > 0)
        request.setTransferTimeout(idleMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Tavix"));
    // Set by hand, so the answer arrives as sent and is inflated under our own bound.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("gzip"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(HttpTransport::kMaxRedirects);
    return request;
}

QString tooLarge(qint64 maxBytes)
{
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

// An empty or odd address comes from settings or constants, not from the network.
bool isServiceAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

QString notAnAddress(const QUrl &url)
{
    return url.isEmpty() ? tr("Indirizzo del servizio non impostato")
                         : tr("Indirizzo del servizio non valido: %1")
                               .arg(url.toDisplayString(QUrl::RemoveUserInfo));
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
        return tr("Comunicazione con il server non riuscita (errore di rete %1)").arg(int(error));
    }
}

// The charset parameter of a Content-Type as HTTP allows it: any case, possibly quoted.
bool isUtf8ContentType(const QByteArray &contentType)
{
    for (const QByteArray &parameter : contentType.split(';')) {
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed().toLower();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value == "utf-8" || value == "utf8";
    }
    return false;
}

} // namespace

bool HttpTransport::trustCertificateFile(const QString &file)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(file, QSsl::Pem);
    if (certificates.isEmpty())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

HttpTransport::HttpTransport() : HttpTransport(Timeouts{}) {}

HttpTransport::HttpTransport(Timeouts timeouts) : m_timeouts(timeouts)
{
    m_manager.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

bool HttpTransport::sameOrigin(const QUrl &from, const QUrl &to)
{
    const QString scheme = from.scheme().toLower();
    const int defaultPort = scheme == u"https" ? 443 : 80;
    return to.isValid() && to.scheme().toLower() == scheme &&
           to.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
           to.port(defaultPort) == from.port(defaultPort);
}

HttpTransport::Outcome HttpTransport::exchange(QNetworkReply *reply, int idleMs, int totalMs,
                                               qint64 maxBytes, QIODevice *sink)
{
    Outcome out;
    QString refused; // why the exchange was cut short, when it was
    qint64 received = 0;
    const QUrl origin = reply->request().url();
    const auto refuse = [&](const QString &why) {
        if (refused.isEmpty())
            refused = why;
        reply->abort();
    };
    QEventLoop loop;
    QTimer total;
    total.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&total, &QTimer::timeout, &loop, [&] {
        out.timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl &target) {
        if (!sameOrigin(origin, target)) {
            refuse(tr("Il server ha rinviato la richiesta a un altro indirizzo (%1)")
                       .arg(target.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
            return;
        }
        emit reply->redirectAllowed();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            refuse(tooLarge(maxBytes));
    });
    std::unique_ptr<GzipInflater> inflater; // set when the answer says it is gzip
    bool codingKnown = false;
    const auto decode = [&](const QByteArray &chunk, QByteArray &plain) {
        if (!codingKnown) {
            codingKnown = true;
            const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
            if (coding == "gzip" || coding == "x-gzip")
                inflater = std::make_unique<GzipInflater>(maxBytes);
            else if (!coding.isEmpty() && coding != "identity")
                return refuse(failureText(QNetworkReply::ProtocolFailure));
        }
        if (!inflater) {
            plain = chunk;
            return;
        }
        switch (inflater->feed(chunk, plain)) {
        case GzipInflater::Result::Ok: return;
        case GzipInflater::Result::TooLarge: return refuse(tooLarge(maxBytes));
        case GzipInflater::Result::Broken: return refuse(brokenCompression());
        }
    };
    const auto takeBody = [&] {
        if (!refused.isEmpty())
            return;
        try {
            const QByteArray chunk = reply->read(maxBytes - received + 1);
            received += chunk.size();
            QByteArray plain;
            if (received > maxBytes)
                return refuse(tooLarge(maxBytes));
            decode(chunk, plain);
            if (!refused.isEmpty())
                return;
            if (sink && sink->write(plain) != plain.size())
                refuse(tr("Impossibile scrivere il file: %1").arg(sink->errorString()));
            else if (!sink)
                out.body += plain;
        } catch (const std::bad_alloc &) {
            out.body = QByteArray();
            out.outOfMemory = true;
            refuse(outOfMemory());
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, takeBody);
    total.start(totalMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    total.stop();
    if (!out.timedOut)
        takeBody(); // whatever arrived with the end of the reply
    if (inflater && received > 0 && !inflater->finished() && refused.isEmpty() && !out.timedOut &&
        reply->error() == QNetworkReply::NoError)
        refused = brokenCompression(); // the stream was cut short

    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (!refused.isEmpty()) {
        out.error = refused;
    } else {
        if (reply->error() == QNetworkReply::OperationCanceledError && !out.timedOut && idleMs > 0)
            out.timedOut = true; // the idle transfer time-out cancels the reply
        if (out.timedOut)
            out.error = tr("Il server non ha risposto in tempo");
        else if (out.status >= 400) // before the reply's own error, which says it in English
            out.error = tr("Il server ha risposto con l'errore HTTP %1").arg(out.status);
        else if (reply->error() == QNetworkReply::TooManyRedirectsError)
            out.error = tr("Il server ha rinviato la richiesta troppe volte");
        else if (reply->error() != QNetworkReply::NoError)
            out.error = failureText(reply->error());
    }
    // A body cut short is no answer; an answer with an error status, whole, stays one.
    if (!refused.isEmpty() || out.timedOut || out.status <= 0)
        out.body = QByteArray();
    reply->deleteLater();
    return out;
}

QByteArray HttpTransport::get(const QUrl &url)
{
    if (!isServiceAddress(url))
        throw Error(notAnAddress(url));
    QNetworkReply *reply = m_manager.get(makeRequest(url, m_timeouts.idleMs));
    Outcome out = exchange(reply, m_timeouts.idleMs, m_timeouts.totalMs, m_limits.answerBytes);
    if (out.outOfMemory)
        throw std::bad_alloc(); // the general error report tells the user
    if (!out.error.isEmpty())
        throw Error(out.error);
    return out.body;
}

bool HttpTransport::download(const QUrl &url, const QString &localFile, qint64 maxBytes)
{
    if (!isServiceAddress(url))
        return false;
    QSaveFile file(localFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QNetworkReply *reply = m_manager.get(makeRequest(url, m_timeouts.idleMs));
    const Outcome out = exchange(reply, m_timeouts.idleMs, m_timeouts.totalMs,
                                 maxBytes < 0 ? m_limits.downloadBytes : maxBytes, &file);
    if (!out.error.isEmpty()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

HttpTransport::Outcome HttpTransport::postExchange(const QUrl &url, const MultipartForm &form)
{
    if (!isServiceAddress(url))
        throw Error(notAnAddress(url));
    const QByteArray boundary = "----TavixBoundary" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QNetworkRequest request = makeRequest(url, 0);
    request.setHeader(QNetworkRequest::ContentTypeHeader, MultipartForm::contentType(boundary));
    QNetworkReply *reply = m_manager.post(request, form.body(boundary));
    Outcome out = exchange(reply, 0, m_timeouts.postMs, m_limits.answerBytes);
    if (out.outOfMemory)
        throw std::bad_alloc();
    return out;
}

QString HttpTransport::postPage(const QUrl &url, const MultipartForm &form)
{
    const Outcome out = postExchange(url, form);
    if (!out.error.isEmpty()) // the time-out included
        throw Error(out.error);
    return answerText(out.body, out.contentType);
}

QString HttpTransport::post(const QUrl &url, const MultipartForm &form)
{
    const Outcome out = postExchange(url, form);
    if (out.timedOut)
        return kPostTimeoutAnswer;
    // Whatever its status, an answer is the service's word (a refusal included); only a
    // transport failure is an error.
    if (!out.error.isEmpty() && out.status < 400)
        throw Error(out.error);
    const QString answer = answerText(out.body, out.contentType);
    // An error status with nothing to say must not pass for the empty answer of success.
    if (answer.isEmpty() && !out.error.isEmpty())
        throw Error(out.error);
    return answer;
}

QString HttpTransport::answerText(const QByteArray &body, const QByteArray &contentType)
{
    const bool utf8 = isUtf8ContentType(contentType);
    const QString text = utf8 ? QString::fromUtf8(body) : fromCp1252(body);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString joined = text.split(lineBreak).join(QLatin1String("\r\n"));
    qsizetype from = 0;
    qsizetype to = joined.size();
    while (from < to && joined.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && joined.at(to - 1).unicode() <= 0x20)
        --to;
    return joined.mid(from, to - from);
}

} // namespace tavix
