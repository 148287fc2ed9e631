#pragma once
// Bytes gzip-coded as a service sends them, for tests of the client's inflating.

#include <QByteArray>
#include <zlib.h>

inline QByteArray gzipped(QByteArray plain)
{
    QByteArray out(qsizetype(compressBound(uLong(plain.size())) + 32), '\0');
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef *>(plain.data());
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}
