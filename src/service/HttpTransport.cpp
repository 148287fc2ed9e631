/*
 * Runs HTTP GET, download and multipart POST exchanges with Qt's network manager. exchange() waits
 * on each one in a nested event loop until the reply finishes or a whole-exchange timer aborts it.
 * It reduces the reply to an Outcome holding the status, content type, body and one error text.
 * Each public call turns that into its own result: get throws, download returns false, and post
 * returns any answer the service gave. answerText decodes and trims POST answers.
 */
#include "service/HttpTransport.h"

#include "service/Cp1252.h"
#include "service/Error.h"
#include "service/MultipartForm.h"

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

namespace tavix {

const QString HttpTransport::kPostTimeoutAnswer = QStringLiteral("[error 100: tiehttp timeout expired]");

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("tavix", text);
}

QNetworkRequest makeRequest(const QUrl &url, int idleMs)
{
    QNetworkRequest request(url);
    // AlwaysNetwork skips the HTTP cache, so each call reaches the server. An idle limit of 0,
    // which post passes, sets no transfer time-out.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    if (idleMs > 0)
        request.setTransferTimeout(idleMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Tavix"));
    return request;
}

} // namespace

bool HttpTransport::trustCertificateFile(const QString &file)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(file, QSsl::Pem);
    if (certificates.isEmpty())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The certificates are added to the process-wide default, so they affect requests made after
    // the call; on false the default is left untouched.
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

HttpTransport::HttpTransport() : HttpTransport(Timeouts{}) {}

HttpTransport::HttpTransport(Timeouts timeouts) : m_timeouts(timeouts)
{
    // Redirects are followed, except one from HTTPS to HTTP.
    m_manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpTransport::Outcome HttpTransport::exchange(QNetworkReply *reply, int idleMs, int totalMs)
{
    Outcome out;
    QEventLoop loop;
    QTimer total;
    total.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&total, &QTimer::timeout, &loop, [&] {
        out.timedOut = true;
        reply->abort();
    });
    total.start(totalMs);
    // A reply that has already finished will not emit finished again, so running the loop would
    // wait for the whole total timer.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    total.stop();

    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (reply->error() == QNetworkReply::OperationCanceledError && !out.timedOut && idleMs > 0)
        out.timedOut = true; // the idle transfer time-out cancels the reply
    if (out.timedOut) {
        out.error = tr("Il server non ha risposto in tempo");
    } else if (out.status >= 400) { // before the reply's own error, which says it in English
        out.error = tr("Il server ha risposto con l'errore HTTP %1").arg(out.status);
    } else if (reply->error() != QNetworkReply::NoError) {
        out.error = reply->errorString();
    }
    // Status 0 means no HTTP answer arrived, so there is no body to read.
    if (!out.timedOut && out.status > 0)
        out.body = reply->readAll(); // an answer, also one with an error status
    reply->deleteLater();
    return out;
}

QByteArray HttpTransport::get(const QUrl &url)
{
    QNetworkReply *reply = m_manager.get(makeRequest(url, m_timeouts.idleMs));
    Outcome out = exchange(reply, m_timeouts.idleMs, m_timeouts.totalMs);
    if (!out.error.isEmpty())
        throw Error(out.error);
    return out.body;
}

bool HttpTransport::download(const QUrl &url, const QString &localFile)
{
    QNetworkReply *reply = m_manager.get(makeRequest(url, m_timeouts.idleMs));
    Outcome out = exchange(reply, m_timeouts.idleMs, m_timeouts.totalMs);
    if (!out.error.isEmpty())
        return false;
    QSaveFile file(localFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(out.body);
    return file.commit();
}

QString HttpTransport::post(const QUrl &url, const MultipartForm &form)
{
    // Each request gets a fresh random boundary, so the form's content is very unlikely to contain
    // it.
    const QByteArray boundary = "----TavixBoundary" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QNetworkRequest request = makeRequest(url, 0);
    request.setHeader(QNetworkRequest::ContentTypeHeader, MultipartForm::contentType(boundary));
    QNetworkReply *reply = m_manager.post(request, form.body(boundary));
    // POST has no idle limit; only postMs bounds it.
    Outcome out = exchange(reply, 0, m_timeouts.postMs);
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
    // Only a content type naming charset=utf-8, in any letter case, decodes as UTF-8; a missing or
    // different one decodes as CP1252.
    const bool utf8 = contentType.toLower().contains("charset=utf-8");
    const QString text = utf8 ? QString::fromUtf8(body) : fromCp1252(body);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // Every CR LF, lone CR or lone LF becomes CR LF, so "a\nb\r" becomes "a\r\nb\r\n", which the
    // trimming below turns into "a\r\nb".
    QString joined = text.split(lineBreak).join(QLatin1String("\r\n"));
    qsizetype from = 0;
    qsizetype to = joined.size();
    // Only the ends are trimmed, of spaces and of control characters up to 0x20; the same
    // characters inside the text stay.
    while (from < to && joined.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && joined.at(to - 1).unicode() <= 0x20)
        --to;
    return joined.mid(from, to - from);
}

} // namespace tavix
