#pragma once

#include <QByteArray>

#include <memory>

namespace tavix {

// Inflates a gzip body as it arrives, never holding more than a bound of inflated bytes: the
// bound is checked on every piece, so a small body that inflates to gigabytes is stopped after
// the bound, not after the gigabytes.
class GzipInflater
{
public:
    enum class Result { Ok, TooLarge, Broken };

    explicit GzipInflater(qint64 maxBytes);
    ~GzipInflater();
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // Appends what `compressed` inflates to onto `out`. Bytes after the end of the stream are
    // Broken: an answer is one stream.
    Result feed(const QByteArray &compressed, QByteArray &out);
    // Whether the stream ended: a body cut short is Broken.
    bool finished() const { return m_ended; }
    qint64 inflatedBytes() const { return m_inflated; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    qint64 m_maxBytes;
    qint64 m_inflated = 0;
    bool m_ended = false;
    bool m_failed = false;
};

} // namespace tavix
