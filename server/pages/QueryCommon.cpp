/*
 * Builds the answers the query handlers return, runs the checks every per-comune query makes
 * before reading rows, and parses request parameters strictly. An answer comes from a fresh
 * packet, from a cached one, or from a refusal that keeps the field list but has no rows. refusal
 * checks the filename before the credentials, so a bad filename is reported without consulting the
 * account. The parsers trim and upper-case their input first, so "h501 " and "H501" give the same
 * code.
 */
#include "pages/QueryCommon.h"

#include "common/Text.h"
#include "storage/AnswerCache.h"
#include "storage/Auth.h"
#include "storage/Regions.h"

#include <charconv>

namespace tafserver {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isUpperLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

} // namespace

const std::string &QueryRequest::get(std::string_view key) const
{
    // The result is returned by reference even for a missing key, so it must outlive every call; a
    // function-local static does.
    static const std::string empty;
    const auto it = params.find(std::string(key));
    return it == params.end() ? empty : it->second;
}

Answer packetAnswer(std::string packet)
{
    Answer answer;
    answer.body = std::move(packet);
    return answer;
}

Answer packetAnswer(const CachedAnswer &cached)
{
    Answer answer;
    // The plain body is shared, not copied. An empty gzip form is left null, so the sender
    // compresses the body itself for clients that accept gzip.
    answer.sharedBody = cached.plain;
    if (!cached.gzip->empty())
        answer.gzipBody = cached.gzip;
    return answer;
}

Answer refused(const std::vector<FieldDef> &fields, std::string reason)
{
    Answer answer;
    answer.body = emptyPacket(fields);
    answer.refusal = std::move(reason);
    return answer;
}

bool credentialsValid(const QueryRequest &request)
{
    return checkCredentials(request.db, request.get("user"), request.get("pwd"), request.address) ==
           Credentials::Ok;
}

bool filenameValid(const QueryRequest &request)
{
    const std::string &filename = request.get("filename");
    return filename.empty() || isRegionFile(filename);
}

std::optional<Answer> refusal(const QueryRequest &request, const std::vector<FieldDef> &fields)
{
    if (!filenameValid(request))
        return refused(fields, "filename non ammesso");
    if (!credentialsValid(request))
        return refused(fields, "credenziali non valide");
    return std::nullopt;
}

std::optional<ComuneCode> parseComune(std::string_view text)
{
    const std::string code = upper(trimmed(text));
    // Accepts a letter, three digits and an optional section letter. "m320a" gives {"M320", "A"},
    // and "H501" gives {"H501", ""} because substr(4) of a four-character code is empty.
    if ((code.size() != 4 && code.size() != 5) || !isUpperLetter(code[0]) || !isDigit(code[1]) ||
        !isDigit(code[2]) || !isDigit(code[3]) || (code.size() == 5 && !isUpperLetter(code[4])))
        return std::nullopt;
    return ComuneCode{code.substr(0, 4), code.substr(4)};
}

std::optional<std::string> parseSheet(std::string_view text)
{
    const std::string sheet = upper(trimmed(text));
    // The first and last characters may be letters or digits, and the middle two must be digits:
    // "a34b" gives "A34B", while "120" is refused for its length.
    const auto alnum = [](char c) { return isDigit(c) || isUpperLetter(c); };
    if (sheet.size() != 4 || !alnum(sheet[0]) || !isDigit(sheet[1]) || !isDigit(sheet[2]) ||
        !alnum(sheet[3]))
        return std::nullopt;
    return sheet;
}

std::optional<int> parsePf(std::string_view text)
{
    const auto value = parseSmallNumber(text);
    // The length check on the trimmed text refuses extra leading zeros: "007" parses to 7 but has
    // three characters. "0" and "00" parse to 0 and fail the range.
    if (!value || *value < 1 || *value > 99 || trimmed(text).size() > 2)
        return std::nullopt;
    return value;
}

std::optional<int> parseSmallNumber(std::string_view text)
{
    text = trimmed(text);
    // At most six digits, so the value stays below 1000000 and from_chars cannot overflow an int.
    // The digit loop refuses signs and inner spaces.
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    for (const char c : text)
        if (!isDigit(c))
            return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace tafserver
