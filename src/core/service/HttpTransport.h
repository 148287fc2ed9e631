#pragma once

#include "core/service/ReplyReader.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

namespace tavix {

class MultipartForm;

// Blocking HTTP on the calling (UI) thread: each call runs a nested event loop that excludes
// user input, so windows keep painting while no handler can be re-entered; while a
// TransferWatch that takes input is watching, its modal window alone can be used. Every wait is
// bounded. The manager keeps connections alive, so a session's requests share one.
class HttpTransport
{
public:
    struct Timeouts
    {
        int idleMs = 30'000;   // GET and download: no byte received for this long
        int totalMs = 300'000; // GET and download: whole exchange
        int postMs = 90'000;   // multipart POST: whole exchange
    };

    // The largest bodies accepted; a longer one is refused while it arrives, so a hostile
    // service cannot fill the memory or the disk.
    struct Limits
    {
        qint64 answerBytes = 128 * 1024 * 1024;  // a query's answer (a whole province fits)
        qint64 downloadBytes = 32 * 1024 * 1024; // a downloaded file (an image)
    };
    static constexpr qint64 kUpdateBytes = qint64(1024) * 1024 * 1024; // an update installer

    // Redirects are followed only to the same scheme, host and port, at most this many.
    static constexpr int kMaxRedirects = 5;

    HttpTransport();
    explicit HttpTransport(Timeouts timeouts);

    // The body of a successful GET. Throws tavix::Error on any failure (no connection,
    // error status, time-out, a body over the limit, a redirect elsewhere), TransferCancelled
    // when the user gave it up.
    QByteArray get(const QUrl &url);

    // GET streamed into a local file, replaced only when the whole body arrived. Returns whether
    // it did; a failed download leaves no partial file behind. maxBytes < 0: the download limit.
    bool download(const QUrl &url, const QString &localFile, qint64 maxBytes = -1);

    // Downloads side by side, each as download() does it, at most kParallelDownloads at once
    // (one connection each); `arrived` is told of each as it ends, in the order they end, with
    // its index and whether its file is whole. Throws TransferCancelled when the user gave them
    // up, the files that had come kept.
    struct FileRequest
    {
        QUrl url;
        QString localFile;
    };
    static constexpr int kParallelDownloads = 4;
    void downloadAll(const std::vector<FileRequest> &files,
                     const std::function<void(std::size_t index, bool whole)> &arrived);

    // One multipart POST. The answer's lines joined with CR LF and trimmed of blanks and control
    // characters, whatever the HTTP status; after the POST time-out, the text of
    // kPostTimeoutAnswer. Throws tavix::Error on a transport failure, and on an error status
    // whose answer is empty.
    QString post(const QUrl &url, const MultipartForm &form);

    // As post(), for an answer that the user is shown as a page: an error status and the
    // time-out are errors (the transport's message), whatever the service sent.
    QString postPage(const QUrl &url, const MultipartForm &form);

    static const QString kPostTimeoutAnswer;

    // Trusts the certificates of a PEM file besides the system's, for a private service whose
    // certificate comes from its own authority. Process-wide; false when the file holds none.
    static bool trustCertificateFile(const QString &file);

    // Decodes and trims an answer body the way post() does.
    static QString answerText(const QByteArray &body, const QByteArray &contentType);

    const Timeouts &timeouts() const { return m_timeouts; }
    const Limits &limits() const { return m_limits; }
    void setLimits(const Limits &limits) { m_limits = limits; }

    // Whether a redirect from `from` to `to` may be followed.
    static bool sameOrigin(const QUrl &from, const QUrl &to) { return isSameOrigin(from, to); }

private:
    // Runs one reply to its end. The body goes to `sink` when given, else into the outcome;
    // more than maxBytes of it ends the exchange with an error.
    TransferOutcome exchange(QNetworkReply *reply, int idleMs, int totalMs, qint64 maxBytes,
                             QIODevice *sink = nullptr);
    TransferOutcome postExchange(const QUrl &url, const MultipartForm &form);
    // Waits, within totalMs, until every reader's reply finished; `ended` is told of each as
    // it does. The watch under way sees their bytes and may cancel them.
    void waitFor(const std::vector<ReplyReader *> &readers, int totalMs,
                 const std::function<void(ReplyReader *)> &ended = {});

    Timeouts m_timeouts;
    Limits m_limits;
    QNetworkAccessManager m_manager;
};

} // namespace tavix
