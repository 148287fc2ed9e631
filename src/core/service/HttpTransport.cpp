/*
 * Carries the service's HTTP traffic over one QNetworkAccessManager: get, download, downloadAll,
 * post and postPage check the address, build the request with makeRequest and give each reply to a
 * ReplyReader. waitFor then runs a local event loop until every reader has finished. It also
 * applies the total time limit, relays progress and cancellation from the current TransferWatch
 * and decides whether user input is handled. Each caller turns the resulting TransferOutcome into
 * a value, TransferCancelled, Error or std::bad_alloc by its own rule. answerText decodes bodies
 * as UTF-8 or CP-1252 from the Content-Type charset and evens out line breaks and edges.
 */
#include "core/service/HttpTransport.h"

#include "core/service/Cp1252.h"
#include "core/service/Error.h"
#include "core/service/MultipartForm.h"
#include "core/service/TransferWatch.h"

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

#include <algorithm>
#include <memory>
#include <new>

namespace tavix {

// post returns this text in place of an answer when the POST ran out of time, instead of throwing.
const QString HttpTransport::kPostTimeoutAnswer =
    QStringLiteral("[error 100: tiehttp timeout expired]");

namespace {

// All texts share the translation context "tavix".
QString tr(const char *text)
{
    return QCoreApplication::translate("tavix", text);
}

// An idleMs of zero or less sets no transfer timeout, which postExchange relies on; the cache is
// always bypassed.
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
    // The manager is given the same redirect policy in the constructor, and at most kMaxRedirects
    // are followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(HttpTransport::kMaxRedirects);
    return request;
}

// An empty or odd address comes from settings or constants, not from the network.
bool isServiceAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

QString notAnAddress(const QUrl &url)
{
    // User info is removed before the address is shown.
    return url.isEmpty() ? tr("Indirizzo del servizio non impostato")
                         : tr("Indirizzo del servizio non valido: %1")
                               .arg(url.toDisplayString(QUrl::RemoveUserInfo));
}

// The charset parameter of a Content-Type as HTTP allows it: any case, possibly quoted.
bool isUtf8ContentType(const QByteArray &contentType)
{
    // Example: `text/html; Charset="UTF-8"` yields name "charset" and value `"utf-8"`, stripped of
    // its quotes, so it is UTF-8. Only the first charset parameter decides, and no charset means
    // CP-1252.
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

// Changes the process-wide default SSL configuration, so only requests made afterwards trust the
// added certificates; false when the path yields no PEM certificate.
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

// Readers already finished get `ended` at once and are not counted; if none is left, it returns
// before any timer or watch is set up.
void HttpTransport::waitFor(const std::vector<ReplyReader *> &readers, int totalMs,
                            const std::function<void(ReplyReader *)> &ended)
{
    QEventLoop loop;
    std::size_t running = 0;
    const auto checkEnd = [&](ReplyReader *reader) {
        if (ended)
            ended(reader);
        if (--running == 0)
            loop.quit();
    };
    for (ReplyReader *reader : readers) {
        if (reader->isFinished()) {
            if (ended)
                ended(reader);
            continue;
        }
        ++running;
        QObject::connect(reader->reply(), &QNetworkReply::finished, &loop,
                         [&checkEnd, reader] { checkEnd(reader); });
    }
    if (running == 0)
        return;
    QTimer total;
    total.setSingleShot(true);
    // On the total limit each unfinished reader is told to time out; the loop still ends only
    // through the finished signals that count `running` down.
    QObject::connect(&total, &QTimer::timeout, &loop, [&] {
        for (ReplyReader *reader : readers)
            if (!reader->isFinished())
                reader->timeOut();
    });
    TransferWatch *watch = TransferWatch::current();
    if (watch) {
        const auto report = [&readers, watch] {
            qint64 received = 0;
            qint64 announced = 0;
            for (ReplyReader *reader : readers) {
                received += reader->receivedBytes();
                const qint64 length = reader->announcedBytes();
                // Once any reader's length is unknown the total stays -1; example: 100 and 200
                // give 300, and 100 and -1 give -1.
                announced = length < 0 || announced < 0 ? -1 : announced + length;
            }
            watch->report(received, announced);
        };
        for (ReplyReader *reader : readers)
            QObject::connect(reader->reply(), &QNetworkReply::downloadProgress, &loop, report);
        QObject::connect(watch, &TransferWatch::cancelled, &loop, [&] {
            for (ReplyReader *reader : readers)
                if (!reader->isFinished())
                    reader->cancel();
        });
        // A cancel made before the connection emits no new signal, so the state is checked once
        // here.
        if (watch->isCancelled())
            for (ReplyReader *reader : readers)
                if (!reader->isFinished())
                    reader->cancel();
    }
    total.start(totalMs);
    // User input is excluded unless the watch takes it; the choice is read again on each pass.
    const auto flags = [watch] {
        return watch && watch->takesInput() ? QEventLoop::AllEvents
                                            : QEventLoop::ExcludeUserInputEvents;
    };
    if (watch) // the loop starts again with the watch's new choice
        QObject::connect(watch, &TransferWatch::inputChanged, &loop, &QEventLoop::quit);
    // inputChanged quits the loop, and exec is entered again with the new flags while readers are
    // still running.
    while (running > 0)
        loop.exec(flags());
}

TransferOutcome HttpTransport::exchange(QNetworkReply *reply, int idleMs, int totalMs,
                                        qint64 maxBytes, QIODevice *sink)
{
    ReplyReader reader(reply, maxBytes, sink);
    waitFor({&reader}, totalMs);
    return reader.finish(idleMs);
}

// Checks go in the order out of memory, cancel, error, so a cancel is never reported as a plain
// error.
QByteArray HttpTransport::get(const QUrl &url)
{
    if (!isServiceAddress(url))
        throw Error(notAnAddress(url));
    QNetworkReply *reply = m_manager.get(makeRequest(url, m_timeouts.idleMs));
    TransferOutcome out =
        exchange(reply, m_timeouts.idleMs, m_timeouts.totalMs, m_limits.answerBytes);
    if (out.outOfMemory)
        throw std::bad_alloc(); // the general error report tells the user
    if (out.cancelled)
        throw TransferCancelled();
    if (!out.error.isEmpty())
        throw Error(out.error);
    return out.body;
}

// A bad address or a file that cannot be opened answers false without a request; a negative
// maxBytes uses the download limit.
bool HttpTransport::download(const QUrl &url, const QString &localFile, qint64 maxBytes)
{
    if (!isServiceAddress(url))
        return false;
    QSaveFile file(localFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QNetworkReply *reply = m_manager.get(makeRequest(url, m_timeouts.idleMs));
    const TransferOutcome out = exchange(reply, m_timeouts.idleMs, m_timeouts.totalMs,
                                         maxBytes < 0 ? m_limits.downloadBytes : maxBytes, &file);
    // QSaveFile keeps the target untouched until commit, so a failed or cancelled transfer leaves
    // no partial file.
    if (!out.error.isEmpty()) {
        file.cancelWriting();
        if (out.cancelled)
            throw TransferCancelled();
        return false;
    }
    return file.commit();
}

void HttpTransport::downloadAll(const std::vector<FileRequest> &files,
                                const std::function<void(std::size_t, bool)> &arrived)
{
    bool cancelled = false;
    // Files go in batches of kParallelDownloads; once a cancel is seen, no later batch starts.
    for (std::size_t from = 0; from < files.size() && !cancelled; from += kParallelDownloads) {
        const std::size_t to = std::min(files.size(), from + kParallelDownloads);
        std::vector<std::unique_ptr<QSaveFile>> outputs;
        std::vector<std::unique_ptr<ReplyReader>> readers;
        std::vector<ReplyReader *> waiting;
        std::vector<std::size_t> indexOf;
        for (std::size_t i = from; i < to; ++i) {
            auto file = std::make_unique<QSaveFile>(files[i].localFile);
            // Such a file is reported as not whole at once and sends no request.
            if (!isServiceAddress(files[i].url) || !file->open(QIODevice::WriteOnly)) {
                arrived(i, false);
                continue;
            }
            QNetworkReply *reply = m_manager.get(makeRequest(files[i].url, m_timeouts.idleMs));
            readers.push_back(
                std::make_unique<ReplyReader>(reply, m_limits.downloadBytes, file.get()));
            waiting.push_back(readers.back().get());
            indexOf.push_back(i);
            outputs.push_back(std::move(file));
        }
        waitFor(waiting, m_timeouts.totalMs, [&](ReplyReader *reader) {
            // The reader's position in `waiting` is also its index in outputs and indexOf.
            const std::size_t k =
                std::size_t(std::find(waiting.begin(), waiting.end(), reader) - waiting.begin());
            const TransferOutcome out = reader->finish(m_timeouts.idleMs);
            cancelled = cancelled || out.cancelled;
            if (!out.error.isEmpty())
                outputs[k]->cancelWriting();
            const bool whole = out.error.isEmpty() && outputs[k]->commit();
            // A cancelled file is not reported; the cancel is thrown once the batch's loop has
            // ended.
            if (!out.cancelled)
                arrived(indexOf[k], whole);
        });
    }
    if (cancelled)
        throw TransferCancelled();
}

TransferOutcome HttpTransport::postExchange(const QUrl &url, const MultipartForm &form)
{
    if (!isServiceAddress(url))
        throw Error(notAnAddress(url));
    // A fresh boundary for each form.
    const QByteArray boundary = "----TavixBoundary" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QNetworkRequest request = makeRequest(url, 0);
    request.setHeader(QNetworkRequest::ContentTypeHeader, MultipartForm::contentType(boundary));
    QNetworkReply *reply = m_manager.post(request, form.body(boundary));
    // Only the postMs total limit applies, as the request has no idle timeout; errors other than
    // cancel are left to the caller.
    TransferOutcome out = exchange(reply, 0, m_timeouts.postMs, m_limits.answerBytes);
    if (out.outOfMemory)
        throw std::bad_alloc();
    if (out.cancelled)
        throw TransferCancelled();
    return out;
}

// Every error, including a time-out or an error status, is thrown.
QString HttpTransport::postPage(const QUrl &url, const MultipartForm &form)
{
    const TransferOutcome out = postExchange(url, form);
    if (!out.error.isEmpty()) // the time-out included
        throw Error(out.error);
    return answerText(out.body, out.contentType);
}

QString HttpTransport::post(const QUrl &url, const MultipartForm &form)
{
    const TransferOutcome out = postExchange(url, form);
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

// Example: "\n OK\r\r\n" is split on each break style and joined with "\r\n", then every leading
// and trailing character up to 0x20 is cut, giving "OK".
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
