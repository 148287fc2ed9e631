#include "core/service/GzipInflater.h"

#include <zlib.h>

#include <algorithm>

namespace tavix {

namespace {
constexpr qint64 kPiece = 64 * 1024; // inflated at most this much between two checks
}

struct GzipInflater::Stream
{
    z_stream z{};
    bool ready = false;
};

GzipInflater::GzipInflater(qint64 maxBytes) : m_stream(new Stream), m_maxBytes(maxBytes)
{
    // 16 + MAX_WBITS: a gzip wrapper only (a bare zlib or raw deflate stream is refused).
    m_stream->ready = inflateInit2(&m_stream->z, 16 + MAX_WBITS) == Z_OK;
}

GzipInflater::~GzipInflater()
{
    if (m_stream->ready)
        inflateEnd(&m_stream->z);
}

GzipInflater::Result GzipInflater::feed(const QByteArray &compressed, QByteArray &out)
{
    if (compressed.isEmpty())
        return m_failed ? Result::Broken : Result::Ok;
    if (!m_stream->ready || m_failed || m_ended) {
        m_failed = true;
        return Result::Broken;
    }
    z_stream &z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    z.avail_in = uInt(compressed.size());
    while (z.avail_in > 0) {
        if (m_ended) { // data after the stream's end
            m_failed = true;
            return Result::Broken;
        }
        // One byte past the bound is enough to know it is passed.
        const qint64 room = std::min(kPiece, m_maxBytes - m_inflated + 1);
        const qsizetype before = out.size();
        out.resize(before + room);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        z.avail_out = uInt(room);
        const int status = inflate(&z, Z_NO_FLUSH);
        const qint64 produced = room - z.avail_out;
        out.resize(before + produced);
        m_inflated += produced;
        if (m_inflated > m_maxBytes) {
            m_failed = true;
            return Result::TooLarge;
        }
        if (status == Z_STREAM_END)
            m_ended = true;
        else if (status != Z_OK && !(status == Z_BUF_ERROR && produced > 0)) {
            m_failed = true;
            return Result::Broken;
        }
    }
    return Result::Ok;
}

} // namespace tavix
