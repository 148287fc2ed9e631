/*
 * Builds a PacketData from a packet in one pass. readPacket converts the input to UTF-8, and
 * readDocument walks the outer elements with a Scanner. It hands the METADATA slice to pugixml
 * through readMetadata to declare the columns. RowReader then stores each ROW's attributes into
 * numeric or text cell arrays chosen by field type. NamePatterns lets the row reader recognise the
 * expected next attribute name with one comparison, and the cell arrays are grown from an estimate
 * and trimmed at the end; the bounds from PacketReader.h are checked as data arrives.
 */
#include "core/service/PacketReader.h"

#include "core/service/NumberText.h"
#include "core/service/PacketEncoding.h"
#include "core/service/PacketScanner.h"

#include <QSet>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavix {

namespace {

using packetxml::decodeValue;
using packetxml::EndsName;
using packetxml::RawValue;
using packetxml::Scanner;

QString tr(const char *text)
{
    return packetTr(text);
}

[[noreturn]] void fail(const QString &why)
{
    failPacket(why);
}

[[noreturn]] void overBound(const QString &why)
{
    // Raises PacketBoundError, where fail raises a plain Error.
    throw PacketBoundError(tr("Pacchetto dati rifiutato: %1").arg(why));
}

void checkValueLength(const RawValue &value)
{
    // Measured on the raw bytes before decoding, so references count at their written length.
    if (std::size_t(value.end - value.begin) > kMaxPacketValueBytes)
        overBound(tr("un valore supera %1 KB").arg(kMaxPacketValueBytes / 1024));
}

// `name=` of each field in a zero-padded slot, compared 32 bytes at a time: the row reader
// tries the field that should come next before scanning a name.
class NamePatterns
{
public:
    static constexpr std::size_t Slot = 32;

    // Each field gets a 32-byte slot holding `name=` followed by zeros. A name containing a
    // name-ending character, or one of 32 bytes or more, keeps length 0 and never matches here.
    explicit NamePatterns(const std::vector<PacketColumn> &columns)
        : m_block(columns.size() * Slot, 0), m_lengths(columns.size(), 0)
    {
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const QByteArray &name = columns[k].name;
            const bool plainName = std::none_of(name.begin(), name.end(), [](char c) {
                return EndsName[static_cast<unsigned char>(c)];
            });
            if (!plainName || std::size_t(name.size()) + 1 > Slot)
                continue; // left to the ordinary lookup (which no odd name ever matches)
            std::memcpy(&m_block[k * Slot], name.constData(), std::size_t(name.size()));
            m_block[k * Slot + std::size_t(name.size())] = '=';
            m_lengths[k] = std::uint8_t(name.size() + 1);
        }
    }

    // The length of the pattern of field k when p starts with it, else 0.
    std::size_t match(std::size_t k, const char *p, const char *end) const
    {
        const std::size_t n = m_lengths[k];
        // Returns 0 when fewer than 32 bytes remain, since the SSE2 path loads a full slot from p;
        // the scanner then reads the name itself.
        if (n == 0 || std::size_t(end - p) < Slot)
            return 0;
        const char *pattern = &m_block[k * Slot];
#ifdef __SSE2__
        const auto load = [](const char *at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        };
        const unsigned equal =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p), load(pattern)))) |
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p + 16), load(pattern + 16)))) << 16;
        // Only the first n lanes must match: for `ID=`, n is 3 and needed is 0b111, so the zero
        // padding in the other lanes is ignored. For n of 32 the shift would be out of range, so
        // all bits are taken directly.
        const unsigned needed = n == 32 ? ~0u : (1u << n) - 1;
        return (equal & needed) == needed ? n : 0;
#else
        return std::memcmp(p, pattern, n) == 0 ? n : 0;
#endif
    }

private:
    std::vector<char> m_block;
    std::vector<std::uint8_t> m_lengths;
};

QList<XmlAttribute> attributesOf(const pugi::xml_node &node)
{
    QList<XmlAttribute> list;
    for (const pugi::xml_attribute &a : node.attributes())
        list.append({QByteArray(a.name()), QByteArray(a.value())});
    return list;
}

void readMetadata(const char *begin, const char *end, PacketData &data)
{
    // pugixml parses only the METADATA slice that readDocument delimited, so the rows never become
    // a DOM.
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer(begin, std::size_t(end - begin), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        fail(tr("dichiarazione dei campi non valida (%1)")
                 .arg(QLatin1StringView(result.description())));
    const pugi::xml_node metadata = doc.child("METADATA");
    const pugi::xml_node fields = metadata.child("FIELDS");
    if (!fields)
        fail(tr("manca l'elenco dei campi (FIELDS)"));
    QSet<QString> names; // lookups by name ignore case: two spellings of one name are one field
    for (const pugi::xml_node &field : fields.children("FIELD")) {
        if (data.columns.size() == kMaxPacketFields)
            overBound(tr("più di %1 campi").arg(kMaxPacketFields));
        PacketColumn column;
        column.name = field.attribute("attrname").value();
        if (column.name.isEmpty())
            fail(tr("campo senza nome (attrname)"));
        if (std::size_t(column.name.size()) > kMaxPacketValueBytes)
            overBound(tr("un nome di campo supera %1 KB").arg(kMaxPacketValueBytes / 1024));
        const QString name = textFromUtf8(column.name);
        // Case folding makes "Nome" and "NOME" a duplicate and refuses the packet, although
        // findColumn later matches names byte for byte.
        if (names.contains(name.toCaseFolded()))
            fail(tr("il campo '%1' è dichiarato due volte").arg(name));
        names.insert(name.toCaseFolded());
        // The field's whole attribute list is kept so the declaration can be written back
        // unchanged.
        column.declaration = attributesOf(field);
        const bool numeric = isNumericFieldType(field.attribute("fieldtype").value());
        column.kind = numeric ? FieldKind::Number : FieldKind::Text;
        // Slots are counted separately per kind: fields declared number, text, number get slots 0,
        // 0 and 1 in their respective cell arrays.
        column.slot = int(numeric ? data.numberColumns++ : data.textColumns++);
        data.columns.push_back(std::move(column));
    }
    // PARAMS is optional; hasParams tells an absent element from one with no attributes.
    if (const pugi::xml_node params = metadata.child("PARAMS")) {
        data.hasParams = true;
        data.params = attributesOf(params);
    }
}

// Fills the columns row by row while the scanner walks ROWDATA.
class RowReader
{
public:
    RowReader(Scanner &scanner, PacketData &data)
        : m_scanner(scanner), m_data(data), m_patterns(data.columns)
    {
    }

    void readAll()
    {
        // Start of the rows. After SampleRows rows it is compared with the scanner position to
        // measure the average row size.
        const char *rowsBegin = m_scanner.p;
        for (;;) {
            m_scanner.skipSpace();
            if (m_scanner.p == m_scanner.end)
                Scanner::truncated();
            if (m_scanner.enterElement("ROW")) {
                readRow();
                // Runs once, right after the 64th row, when the sample average is known.
                if (m_data.rowCount == SampleRows)
                    estimateRows(std::size_t(m_scanner.end - rowsBegin),
                                 std::size_t(m_scanner.p - rowsBegin) / SampleRows);
            } else if (m_scanner.startsWith("<!--")) {
                m_scanner.p += 4;
                m_scanner.skipPast("-->");
            } else if (m_scanner.startsWith("</")) {
                // Any end tag stops the loop; readDocument then requires it to be </ROWDATA>.
                break;
            } else {
                fail(tr("contenuto inatteso in ROWDATA"));
            }
        }
        trimColumns();
    }

private:
    void readRow()
    {
        const std::size_t row = m_data.rowCount;
        // Checked before any growth. With 1,000 fields the bound allows at most 16,000 rows, and a
        // packet with no fields still counts one cell per row.
        if ((row + 1) * std::max<std::size_t>(m_data.columns.size(), 1) > kMaxPacketCells)
            overBound(tr("più di %1 celle (righe per campi)").arg(kMaxPacketCells));
        if (row >= m_capacity)
            grow();
        // Every cell of the row starts as null (0.0 with null flag 1, or NullTextOffset), so
        // fields missing from the row stay null.
        const std::size_t numbers = m_data.numberCell(row, 0);
        std::fill_n(m_data.numbers.begin() + numbers, m_data.numberColumns, 0.0);
        std::fill_n(m_data.numberNulls.begin() + numbers, m_data.numberColumns, 1);
        std::fill_n(m_data.texts.begin() + m_data.textCell(row, 0), m_data.textColumns,
                    TextRef{NullTextOffset, 0});
        // Each row restarts the field-order guess at the first column.
        m_expected = 0;
        const bool empty = m_scanner.scanAttributes(
            [this] { return expectedField(); },
            [this, row](int known, const char *name, const char *nameEnd, const RawValue &value) {
                const int column =
                    known >= 0 ? known : findColumn(name, std::size_t(nameEnd - name));
                if (column >= 0)
                    store(row, m_data.columns[std::size_t(column)], value);
            });
        // A ROW with a separate end tag may hold only blanks, comments or processing instructions
        // before </ROW>.
        if (!empty) {
            m_scanner.skipMisc();
            m_scanner.expectEndTag("ROW");
        }
        // rowCount advances only once the row is complete, so readAll sees each count exactly
        // once.
        m_data.rowCount = row + 1;
    }

    // Rows normally carry their attributes in field order: when the scanner is at the next
    // field's `name=`, that is the field, without scanning the name.
    int expectedField()
    {
        // Past the last column nothing is expected; the scanner reads the name and findColumn
        // searches every field.
        if (std::size_t(m_expected) >= m_data.columns.size())
            return -1;
        const std::size_t length =
            m_patterns.match(std::size_t(m_expected), m_scanner.p, m_scanner.end);
        if (length == 0)
            return -1;
        // Moves past `name=` itself, because scanAttributes skips name and '=' parsing whenever a
        // token is returned.
        m_scanner.p += length;
        return m_expected++;
    }

    // Any field by its exact name, trying the next one first.
    int findColumn(const char *name, std::size_t length)
    {
        const std::vector<PacketColumn> &columns = m_data.columns;
        const int count = int(columns.size());
        if (count == 0)
            return -1;
        for (int i = 0; i < count; ++i) {
            // Searches circularly from the expected column: with 5 columns and m_expected 3, it
            // tries 3, 4, 0, 1, 2. After a match, the next guess is the column after the one
            // found, so a row in a different order only misses once.
            const int k = (m_expected + i) % count;
            const QByteArray &candidate = columns[std::size_t(k)].name;
            if (std::size_t(candidate.size()) == length &&
                std::memcmp(candidate.constData(), name, length) == 0) {
                m_expected = k + 1;
                return k;
            }
        }
        return -1; // an attribute of no declared field (row state and the like): ignored
    }

    void store(std::size_t row, const PacketColumn &column, const RawValue &value)
    {
        checkValueLength(value);
        if (column.kind == FieldKind::Number)
            storeNumber(row, column, value);
        else
            storeText(row, column, value);
    }

    void storeNumber(std::size_t row, const PacketColumn &column, const RawValue &value)
    {
        const char *begin = value.begin;
        const char *end = value.end;
        // References or blanks need decoding. The decoded text is never longer than the raw value,
        // so m_scratch sized to the raw length is enough.
        if (!value.plain) {
            m_scratch.resize(std::size_t(value.end - value.begin));
            begin = m_scratch.data();
            end = begin + decodeValue(value, m_scratch.data());
        }
        double number = 0;
        switch (parseNumber(begin, end, number)) {
        case NumberParse::Ok: {
            const std::size_t cell = m_data.numberCell(row, column.slot);
            m_data.numbers[cell] = number;
            m_data.numberNulls[cell] = 0;
            break;
        }
        // The cell keeps the null state set at the start of the row.
        case NumberParse::Empty: break; // an empty number is no value
        case NumberParse::Invalid:
            // The message quotes at most the first 40 bytes of the value and a one-based row
            // number.
            fail(tr("il valore '%1' del campo '%2' (riga %3) non è un numero")
                     .arg(QString::fromUtf8(begin, std::min<std::ptrdiff_t>(end - begin, 40)),
                          QString::fromUtf8(column.name))
                     .arg(row + 1));
        }
    }

    void storeText(std::size_t row, const PacketColumn &column, const RawValue &value)
    {
        const std::size_t raw = std::size_t(value.end - value.begin);
        TextArena &arena = m_data.arena;
        // The end of the arena must stay below NullTextOffset, since that value marks a null text.
        if (raw >= NullTextOffset - arena.size())
            fail(tr("pacchetto troppo grande"));
        char *out = arena.prepare(raw);
        std::size_t length = raw;
        if (value.plain)
            copyText(out, value.begin, raw);
        else
            length = decodeValue(value, out);
        // The offset is read before commit, so it is where this value's bytes start. The stored
        // length is the decoded one, which may be shorter than the raw bytes prepared.
        m_data.texts[m_data.textCell(row, column.slot)] = {std::uint32_t(arena.size()),
                                                           std::uint32_t(length)};
        arena.commit(length);
    }

    // Sizes the columns once from the first rows, so that they are seldom moved again;
    // bounded so that odd first rows (say, without attributes) cannot reserve more cell
    // memory than the packet has bytes.
    void estimateRows(std::size_t rowDataBytes, std::size_t sampleRowBytes)
    {
        // Example: four numeric columns and no text give 36 bytes per row. With 1,000,000 bytes
        // after the rows start and sample rows of 100 bytes, rows is 10,000, raised by 1/32 to
        // 10,312. The memory cap is 27,777, so the estimate is 10,328.
        const std::size_t cellBytes =
            m_data.numberColumns * (sizeof(double) + 1) + m_data.textColumns * sizeof(TextRef);
        const std::size_t rows = rowDataBytes / std::max<std::size_t>(sampleRowBytes, 1);
        m_estimate =
            std::min(rows + rows / 32, rowDataBytes / std::max<std::size_t>(cellBytes, 1)) + 16;
    }

    // Copies a value into the arena, by whole 16-byte words where the packet has bytes to
    // spare after it (the arena is padded for the overshoot).
    void copyText(char *out, const char *from, std::size_t length)
    {
#ifdef __SSE2__
        // Each 16-byte load may reach up to 15 bytes past the value, so this path needs those
        // bytes inside the packet; near the packet's end memcpy is used instead.
        if (std::size_t(m_scanner.end - from) >= length + 16) {
            for (std::size_t i = 0; i < length; i += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)));
            return;
        }
#endif
        std::memcpy(out, from, length);
    }

    void grow()
    {
        // Grows by half, starting at 64 rows. Once an estimate exists, the first growth below it
        // jumps straight to it: capacity 64 and estimate 10,328 give 10,328 instead of 96.
        std::size_t capacity = std::max(m_capacity + m_capacity / 2, SampleRows);
        if (m_capacity < m_estimate)
            capacity = std::max(capacity, m_estimate);
        resizeColumns(capacity);
    }

    void resizeColumns(std::size_t capacity)
    {
        resizeAdvised(m_data.numbers, capacity * m_data.numberColumns);
        resizeAdvised(m_data.numberNulls, capacity * m_data.numberColumns);
        resizeAdvised(m_data.texts, capacity * m_data.textColumns);
        m_capacity = capacity;
    }

    template <typename T> static void resizeAdvised(std::vector<T> &cells, std::size_t size)
    {
        // Only reservations that enlarge the storage pass the new tail to adviseLargeBlock; resize
        // then value-initialises the added cells.
        if (size > cells.capacity()) {
            cells.reserve(size);
            adviseLargeBlock(cells.data() + cells.size(), (size - cells.size()) * sizeof(T));
        }
        cells.resize(size);
    }

    void trimColumns()
    {
        // Capacity is always cut to rowCount, but memory is released only when the spare exceeds
        // an eighth of the rows plus 64. For 1,000 rows, a capacity of 1,200 exceeds 1,189 and is
        // shrunk, while 1,150 is kept.
        const bool wasteful = m_capacity > m_data.rowCount + m_data.rowCount / 8 + SampleRows;
        resizeColumns(m_data.rowCount);
        if (!wasteful)
            return;
        m_data.numbers.shrink_to_fit();
        m_data.numberNulls.shrink_to_fit();
        m_data.texts.shrink_to_fit();
    }

    Scanner &m_scanner;
    PacketData &m_data;
    const NamePatterns m_patterns;
    std::size_t m_capacity = 0;
    static constexpr std::size_t SampleRows = 64;
    std::size_t m_estimate = 0;
    // Index of the column whose attribute is expected next in the current row.
    int m_expected = 0;
    // Reused buffer for decoding non-plain numbers, so values do not allocate one by one.
    std::string m_scratch;
};

void readDocument(Scanner &s, PacketData &data)
{
    // Skips the XML declaration, comments and blanks before the root element.
    s.skipMisc();
    if (s.p == s.end || *s.p != '<')
        fail(tr("il testo non è XML"));
    if (s.startsWith("<!DOCTYPE"))
        fail(tr("dichiarazione DOCTYPE non ammessa"));
    if (!s.enterElement("DATAPACKET"))
        fail(tr("manca l'elemento DATAPACKET"));
    // An empty-element root `<DATAPACKET/>` has no METADATA, so it fails with the missing-METADATA
    // message.
    const bool emptyPacket = s.skipAttributes();
    s.skipMisc();
    if (emptyPacket || !s.startsWith("<METADATA"))
        fail(tr("manca la dichiarazione dei campi (METADATA)"));
    // The slice for pugixml starts at `<METADATA` and ends after the '>' of its end tag, or after
    // the start tag when the element is empty.
    const char *metadataBegin = s.p;
    s.enterElement("METADATA");
    if (!s.skipAttributes()) {
        s.skipPast("</METADATA");
        s.skipSpace();
        s.expect('>');
    }
    readMetadata(metadataBegin, s.p, data);
    s.skipMisc();
    // ROWDATA is optional, and `<ROWDATA/>` leaves no rows. Either way, only </DATAPACKET> and
    // trailing blanks, comments or processing instructions may follow.
    if (s.enterElement("ROWDATA") && !s.skipAttributes()) {
        RowReader(s, data).readAll();
        s.expectEndTag("ROWDATA");
    }
    s.skipMisc();
    s.expectEndTag("DATAPACKET");
    s.skipMisc();
    if (s.p != s.end)
        fail(tr("testo inatteso dopo la fine del pacchetto"));
}

} // namespace

bool isNumericFieldType(const QByteArray &type)
{
    // Compared case-insensitively, so "R8" and "fixedfmt" also count as numeric.
    static const char *const numeric[] = {"i1",  "i2", "i4", "i8",  "ui1",   "ui2",     "ui4",
                                          "ui8", "r4", "r8", "r10", "fixed", "fixedFMT"};
    for (const char *name : numeric)
        if (type.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

PacketData readPacket(const QByteArray &packet)
{
    const QByteArray utf8 = packetAsUtf8(packet);
    const char *begin = utf8.constData();
    const char *end = begin + utf8.size();
    // The UTF-8 mark that packetAsUtf8 keeps is stepped over here.
    if (utf8.startsWith("\xEF\xBB\xBF"))
        begin += 3;
    PacketData data;
    // Decoded texts never exceed their raw length, so reserving the whole input size covers every
    // text the rows can add.
    data.arena.reserve(std::size_t(end - begin));
    Scanner scanner(begin, end);
    readDocument(scanner, data);
    data.arena.shrinkToFit();
    return data;
}

} // namespace tavix
