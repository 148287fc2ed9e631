/*
 * Holds the pieces every export format shares. These are point names, degree text and the file
 * note, plus escaping for XML and JSON. ByteWriter is a growing buffer written through a raw
 * pointer: callers reserve room, write into it, then advance. appendJsonString and appendDegrees
 * write straight into that buffer so large GeoJSON files avoid temporary strings.
 */
#include "core/geo/ExportText.h"

#include "core/geo/GaussBoaga.h"
#include "core/geo/TafGeoRows.h"
#include "core/service/PacketData.h"
#include "core/service/ResultTable.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavix {

QString exportPointName(const ResultTable &table, int row)
{
    // A negative field index leaves that part empty, so a table without Foglio gives "PF 12 fg ".
    const int pf = optionalField(table, QStringLiteral("PF"));
    const int foglio = optionalField(table, QStringLiteral("Foglio"));
    return QStringLiteral("PF %1 fg %2")
        .arg(pf >= 0 ? table.textAt(row, pf) : QString(),
             foglio >= 0 ? table.textAt(row, foglio) : QString());
}

QByteArray exportDegrees(double value)
{
    // Fixed notation always gives seven decimals: 12.5 becomes "12.5000000".
    return QByteArray::number(value, 'f', 7);
}

QString exportNote(const TafGeoRows &rows)
{
    QString note = GaussBoagaConverter::methodNote();
    const QString left = unlocatedSummary(rows);
    if (!left.isEmpty())
        note += QLatin1Char(' ') + left;
    return note;
}

void appendXmlEscaped(QByteArray &out, QStringView text)
{
    // Escaping works on UTF-8 bytes. Bytes of multibyte characters are 0x80 or more, so the
    // unsigned comparison lets them through unchanged.
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters other than tab and line ends are not allowed in XML 1.0.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += ' ';
            else
                out += c;
        }
    }
}

// The buffer starts at no less than 64 bytes and is left uninitialized. Its size is the capacity,
// and only take() trims it to what was written.
ByteWriter::ByteWriter(qsizetype estimate)
    : m_bytes(std::max<qsizetype>(estimate, 64), Qt::Uninitialized)
{
    adviseLargeBlock(m_bytes.data(), std::size_t(m_bytes.size()));
    m_at = m_bytes.data();
    m_end = m_at + m_bytes.size();
}

// The buffer grows to at least 1.5 times its size, or further when the request needs it. For
// example, size 64 with 60 used and 10 requested becomes max(70, 96) = 96. Both pointers are
// rebuilt because the resize may move the storage.
void ByteWriter::grow(qsizetype bytes)
{
    const qsizetype used = m_at - m_bytes.data();
    m_bytes.resize(std::max(used + bytes, m_bytes.size() * 3 / 2));
    adviseLargeBlock(m_bytes.data(), std::size_t(m_bytes.size()));
    m_at = m_bytes.data() + used;
    m_end = m_bytes.data() + m_bytes.size();
}

QByteArray ByteWriter::take()
{
    m_bytes.resize(m_at - m_bytes.data());
    // Clearing the pointers leaves the writer holding nothing once the buffer has been moved out.
    m_at = m_end = nullptr;
    return std::move(m_bytes);
}

namespace {

bool needsJsonEscape(char c)
{
    // These are the bytes JSON must escape inside a string: controls below 0x20, the quote and the
    // backslash.
    return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
}

// The length of the leading run of bytes that need no escape.
qsizetype plainRun(const char *text, qsizetype length)
{
    qsizetype done = 0;
#ifdef __SSE2__
    // With SSE2, 16 bytes are tested at once. max(x, 0x1F) equals 0x1F exactly when the unsigned
    // byte is 0x1F or less, which marks a control byte.
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    while (done + 16 <= length) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + done));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                         _mm_cmpeq_epi8(_mm_max_epu8(x, lastControl), lastControl));
        const unsigned mask = unsigned(_mm_movemask_epi8(hit));
        if (mask != 0)
            return done + __builtin_ctz(mask);
        done += 16;
    }
#endif
    // This finishes the last fewer-than-16 bytes, or the whole text without SSE2.
    while (done < length && !needsJsonEscape(text[done]))
        ++done;
    return done;
}

} // namespace

void appendJsonString(ByteWriter &out, QByteArrayView utf8)
{
    out.put('"');
    const char *at = utf8.data(), *end = at + utf8.size();
    while (at < end) {
        const qsizetype plain = plainRun(at, end - at);
        out.put(at, plain);
        at += plain;
        if (at == end)
            break;
        const unsigned char c = static_cast<unsigned char>(*at++);
        if (c == '"' || c == '\\') {
            const char escaped[2] = {'\\', char(c)};
            out.put(escaped, 2);
        } else {
            char escaped[8];
            out.put(escaped, std::snprintf(escaped, sizeof escaped, "\\u%04x", c));
        }
    }
    out.put('"');
}

void appendDegrees(ByteWriter &out, double value)
{
    // Non-finite or very large values fall back to QByteArray formatting, keeping the fast path
    // within its 32 reserved bytes.
    if (!std::isfinite(value) || std::abs(value) > 1000) {
        out.put(exportDegrees(value));
        return;
    }
    // The value is rounded to integer units of 1e-7 degrees. For example, -12.34567891 gives
    // 123456789 and prints "-12.3456789".
    const long long scaled = std::llround(std::abs(value) * 1e7);
    char *const start = out.room(32);
    char *at = start;
    // The sign is dropped when rounding gives zero, so -0.00000001 prints "0.0000000".
    if (value < 0 && scaled != 0)
        *at++ = '-';
    at = std::to_chars(at, start + 20, scaled / 10000000).ptr;
    *at++ = '.';
    long long fraction = scaled % 10000000;
    // Fraction digits are filled from the last one back, zero-padded: fraction 5 gives "0000005".
    for (int k = 6; k >= 0; --k, fraction /= 10)
        at[k] = char('0' + fraction % 10);
    out.advance(at + 7 - start);
}

} // namespace tavix
