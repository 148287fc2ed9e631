/*
 * Provides text helpers for requests and logs. They cover percent-decoding, parsing
 * "key=value&..." queries and forms, validating and decoding UTF-8, converting Windows-1252 and
 * Latin-1 to UTF-8, Base64 decoding, and log-safe or hex forms of bytes. `parseQuery` and
 * `parseUtf8Form` share `parsePairs`, which splits on '&' and '=' and percent-decodes. Each then
 * applies its own conversion: the query bytes are read as Windows-1252, while form bytes must
 * already be UTF-8. Every parser returns nullopt instead of a partial result when any part fails.
 */
#include "common/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tafserver {

// Keeps at most `max` input bytes. Printable ASCII other than '%' passes through; everything else,
// including space, becomes %XX. For example, a newline becomes "%0A", so a value can never split
// or spoof a log line.
std::string logField(std::string_view text, std::size_t max)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text.substr(0, max)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f && byte != '%') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

// True for C0 and C1 controls, DEL, and several invisible format ranges. These include zero-width
// characters, direction marks and embeddings, line and paragraph separators, and the byte-order
// mark.
bool hiddenOrControl(char32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x180E ||
           (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB);
}
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Writes at most three bytes. Its callers here only pass Latin-1 values or entries from
// `kCp1252High`, all below 0x10000. For example, 0xE9 becomes C3 A9.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// 0x80-0x9F of Windows-1252; the five unassigned bytes keep their Latin-1 code point.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// "key=value&..." pairs with keys and values percent-decoded, then converted by `convert`
// (which may refuse a value); a repeated key makes the request ambiguous.
template <typename Convert>
std::optional<std::map<std::string, std::string>> parsePairs(std::string_view text, Convert convert)
{
    std::map<std::string, std::string> pairs;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        // An empty pair, as from "a=1&&b=2" or a trailing '&', is skipped.
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        const auto key = percentDecode(pair.substr(0, eq));
        const auto value =
            percentDecode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        if (!key || !value)
            return std::nullopt;
        auto convertedKey = convert(*key);
        auto convertedValue = convert(*value);
        if (!convertedKey || !convertedValue)
            return std::nullopt;
        // A repeated key fails the whole parse instead of choosing one of the values.
        if (!pairs.emplace(std::move(*convertedKey), std::move(*convertedValue)).second)
            return std::nullopt;
    }
    return pairs;
}

} // namespace

std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // '+' means a space, as in form encoding. A literal plus has to arrive as %2B.
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Needs two hex digits after '%'. For example, "%4" at the end or "%G1" returns
            // nullopt. The decoded byte can be any value, including 0.
            const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::map<std::string, std::string>> parseQuery(std::string_view query)
{
    // Never fails: every byte has a Windows-1252 mapping here.
    return parsePairs(query, [](std::string bytes) -> std::optional<std::string> {
        return windows1252ToUtf8(bytes);
    });
}

std::optional<std::map<std::string, std::string>> parseUtf8Form(std::string_view body)
{
    return parsePairs(body, [](std::string bytes) -> std::optional<std::string> {
        // The bytes are only checked. The original UTF-8 is returned, not the decoded code points.
        if (!decodeUtf8(bytes))
            return std::nullopt;
        return bytes;
    });
}

std::optional<std::u32string> decodeUtf8(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Lead bytes C0, C1 and F5 and above are refused, along with stray continuation bytes
        // 80-BF.
        const int extra = lead < 0x80                   ? 0
                          : lead >= 0xC2 && lead < 0xE0 ? 1
                          : lead >= 0xE0 && lead < 0xF0 ? 2
                          : lead >= 0xF0 && lead < 0xF5 ? 3
                                                        : -1;
        // Refuses the sequence when fewer than `extra` bytes follow the lead.
        if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra))
            return std::nullopt;
        // Keeps the lead byte's payload bits: five for two-byte forms, four for three, three for
        // four. For example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms (a value that fits in fewer bytes), values above 0x10FFFF, and
        // surrogates.
        if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        out += cp;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

bool inWindows1252(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return true;
    // Code points 0x80 to 0x9F are refused even though the decoder maps the five unassigned bytes
    // there.
    if (cp <= 0x9F)
        return false; // C1 controls (where the five unassigned bytes go): nobody types them
    return std::find(kCp1252High.begin(), kCp1252High.end(), cp) != kCp1252High.end();
}

std::string windows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Only 0x80 to 0x9F go through the table. Every other byte is the same code point.
        if (b >= 0x80 && b <= 0x9F)
            appendUtf8(out, kCp1252High[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

std::string latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    int padding = 0;
    std::size_t symbols = 0;
    for (const char c : text) {
        // Line breaks are skipped, so wrapped Base64 decodes the same as unwrapped.
        if (c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
            ++symbols;
            continue;
        }
        const int v = base64Value(c);
        // Any data symbol after an '=' fails, so padding can only come at the end.
        if (v < 0 || padding > 0)
            return std::nullopt;
        ++symbols;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // A byte is written each time eight bits are pending. Leftover bits under eight are
        // dropped. For example, three symbols and one '=' hold 18 bits, which give two bytes.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // Symbols are counted with '=' included, so the count must be a multiple of four. At most two
    // '=' are accepted.
    if (symbols % 4 != 0 || padding > 2)
        return std::nullopt;
    return out;
}

std::string_view trimmed(std::string_view text)
{
    // Blanks here are space, tab, CR and LF.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Changes ASCII letters only. Bytes 0x80 and up are left unchanged.
std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Writes two lowercase hex digits per byte, high nibble first.
std::string hexText(const unsigned char *data, std::size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

} // namespace tafserver
