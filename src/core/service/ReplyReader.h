#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

class QIODevice;
class QNetworkReply;

namespace tavix {

class GzipInflater;

// Whether a redirect from `from` to `to` stays with the same scheme, host and port.
bool isSameOrigin(const QUrl &from, const QUrl &to);

// What one request came to.
struct TransferOutcome
{
    QByteArray body;
    QByteArray contentType;
    int status = 0;
    bool timedOut = false;
    bool outOfMemory = false;
    bool cancelled = false;
    QString error; // empty on success
};

// Reads one reply to its end under the transport's bounds: more than maxBytes of body, counted
// as it inflates when the answer is compressed, ends it with an error, and so does a redirect
// to another origin. The body goes to `sink` when given, else into the outcome. Several readers
// may run side by side in one wait; the reply is the reader's.
class ReplyReader
{
public:
    ReplyReader(QNetworkReply *reply, qint64 maxBytes, QIODevice *sink = nullptr);
    ~ReplyReader();
    ReplyReader(const ReplyReader &) = delete;
    ReplyReader &operator=(const ReplyReader &) = delete;

    QNetworkReply *reply() const { return m_reply; }
    bool isFinished() const;
    // Bytes come over the line so far, and the length the answer announced (-1: none).
    qint64 receivedBytes() const { return m_received; }
    qint64 announcedBytes() const;

    // The whole exchange's time ran out; the user gave the wait up.
    void timeOut();
    void cancel();

    // Once the reply finished: what it came to. idleMs > 0 when the request had an idle bound,
    // whose expiry Qt reports as a cancel.
    TransferOutcome finish(int idleMs);

private:
    void refuse(const QString &why);
    void checkLength();
    void followRedirect(const QUrl &target);
    void takeBody();
    void decode(const QByteArray &chunk, QByteArray &plain);

    QNetworkReply *m_reply;
    qint64 m_maxBytes;
    QIODevice *m_sink;
    QUrl m_origin;
    TransferOutcome m_out;
    QString m_refused; // why the exchange was cut short, when it was
    qint64 m_received = 0;
    std::unique_ptr<GzipInflater> m_inflater; // set when the answer says it is gzip
    bool m_codingKnown = false;
};

} // namespace tavix
