/*
 * Parses and formats the 81-column distance line. parseDistanceLine first checks the line's shape:
 * no control characters, the right length and empty separator columns. It then checks each field
 * in column order and stops at the first error, leaving its reason. The two PF ends are sorted by
 * (sheet, PF) before the measures and the survey are read. formatDistanceLine writes the same
 * columns back, turning YYYY-MM-DD into GGMMAAAA.
 */
#include "storage/MeasuredDistanceLine.h"

#include "common/Text.h"
#include "storage/FixedColumns.h"
#include "storage/TafRecord.h"

#include <charconv>
#include <cstdio>
#include <tuple>

namespace tafserver {
namespace {

// Columns that only separate fields: a character there means the fields are out of place.
constexpr int kSeparators[] = {6, 11, 13, 18, 23, 25, 30, 43, 52, 73};

// 1-based start columns of one end's fields; which names the end in messages.
struct EndColumns
{
    int foglio; // four columns
    int allegato;
    int pf; // four columns
    const char *which;
};
// The second end's columns are the first's shifted by twelve: 19, 24, 26.
constexpr EndColumns kFirstEnd{7, 12, 14, "primo"};
constexpr EndColumns kSecondEnd{19, 24, 26, "secondo"};

std::string quoted(std::string_view text)
{
    // Trimmed and converted to UTF-8, since it is quoted inside messages.
    return "'" + windows1252ToUtf8(trimmed(text)) + "'";
}

bool isDaysOfMonth(int year, int month, int day)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    // Gregorian rule: 2000 is a leap year and 1900 is not, so 29/02/1900 is refused.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// A plain decimal ("523.418", "-3"): no exponent, no blanks inside.
std::optional<double> decimalField(std::string_view text)
{
    text = trimmed(text);
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-')
        digits.remove_prefix(1);
    // Checks the digits on each side of the first point. "-3.50" passes as "3" and "50"; "1e3" and
    // "1.2.3" fail. from_chars then reads the trimmed text, sign included.
    const std::size_t point = digits.find('.');
    if (!allDigits(digits.substr(0, point)) ||
        (point != std::string_view::npos && !allDigits(digits.substr(point + 1))))
        return std::nullopt;
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string checkShape(std::string_view line)
{
    for (std::size_t i = 0; i < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) < 0x20)
            return "carattere di controllo in colonna " + std::to_string(i + 1);
    // Text beyond column 81 is accepted only when blank; a shorter line is refused.
    const bool blankTail =
        line.size() >= kDistanceLineLength && trimmed(line.substr(kDistanceLineLength)).empty();
    if (!blankTail)
        return "riga di " + std::to_string(line.size()) + " caratteri: il tracciato ne ha " +
               std::to_string(kDistanceLineLength);
    // Separator columns are 1-based. A first foglio written one column too far right reaches
    // column 11 and is refused here.
    for (const int column : kSeparators)
        if (line[static_cast<std::size_t>(column - 1)] != ' ')
            return "colonna " + std::to_string(column) +
                   " non vuota: campi fuori dalle loro colonne";
    return {};
}

std::optional<PfEnd> parseEnd(std::string_view line, const EndColumns &at, std::string &reason)
{
    PfEnd end;
    const auto foglio = integerField(columns(line, at.foglio, at.foglio + 3));
    // Four columns, 1 to kMaxSheet.
    if (!foglio || *foglio < 1 || *foglio > kMaxSheet) {
        reason = std::string("foglio del ") + at.which +
                 " PF non valido: " + quoted(columns(line, at.foglio, at.foglio + 3));
        return std::nullopt;
    }
    end.foglio = *foglio;
    // The one column between foglio and PF, tested by isAllegato.
    end.allegato = line[static_cast<std::size_t>(at.allegato - 1)];
    if (!isAllegato(end.allegato)) {
        reason = std::string("allegato del ") + at.which + " PF non valido";
        return std::nullopt;
    }
    const auto pf = integerField(columns(line, at.pf, at.pf + 3));
    // Read from four columns but limited to 1 to 99.
    if (!pf || *pf < 1 || *pf > 99) {
        reason = std::string("numero del ") + at.which +
                 " PF non valido: " + quoted(columns(line, at.pf, at.pf + 3)) + " (da 1 a 99)";
        return std::nullopt;
    }
    end.pf = *pf;
    return end;
}

bool parseMeasures(std::string_view line, MeasuredDistance &d, std::string &reason)
{
    const auto distance = decimalField(columns(line, 31, 42));
    if (!distance) {
        reason = "distanza non valida: " + quoted(columns(line, 31, 42));
        return false;
    }
    // Must be over 0 and at most kMaxMeasuredDistance; the message spells that limit out in
    // metres.
    if (*distance <= 0 || *distance > kMaxMeasuredDistance) {
        reason = "distanza fuori dai limiti: " + quoted(columns(line, 31, 42)) +
                 " (maggiore di 0 e al massimo 10000 m)";
        return false;
    }
    d.distanza = *distance;
    // Columns 44 to 51. Blank leaves sqm unset, and store() binds NULL for it.
    const std::string_view sqm = trimmed(columns(line, 44, 51));
    if (sqm.empty())
        return true;
    const auto value = decimalField(sqm);
    if (!value) {
        reason = "SQM non valido: " + quoted(sqm);
        return false;
    }
    if (*value <= 0 || *value > kMaxDistanceSqm) {
        reason = "SQM fuori dai limiti: " + quoted(sqm) +
                 " (maggiore di 0 e al massimo 1 m; vuoto se non noto)";
        return false;
    }
    d.sqm = *value;
    return true;
}

bool parseSurvey(std::string_view line, std::string_view today, MeasuredDistance &d,
                 std::string &reason)
{
    d.protocollo = windows1252ToUtf8(trimmed(columns(line, 53, 72)));
    if (d.protocollo.empty()) {
        reason = "protocollo del rilievo mancante";
        return false;
    }
    const std::string_view date = columns(line, 74, 81);
    // Date layout GGMMAAAA: day at offset 0, month at 2, year at 4. A part that does not parse
    // becomes 0 and fails the checks below.
    const auto number = [&](int first, int count) {
        return integerField(date.substr(static_cast<std::size_t>(first), count)).value_or(0);
    };
    const int day = number(0, 2);
    const int month = number(2, 2);
    const int year = number(4, 4);
    // allDigits on the whole eight columns also refuses blanks or signs inside the date.
    if (!allDigits(date) || year < kFirstSurveyYear || !isDaysOfMonth(year, month, day)) {
        reason = "data del rilievo non valida: " + quoted(date) + " (GGMMAAAA)";
        return false;
    }
    char iso[40];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, month, day);
    // Zero-padded ISO dates compare as strings in date order, so "2024-05-01" after a today of
    // "2024-04-30" is in the future.
    if (std::string_view(iso) > today) {
        reason = "data del rilievo nel futuro: " + quoted(date);
        return false;
    }
    d.data = iso;
    return true;
}

} // namespace

std::string PfEnd::sheet() const
{
    return canonicalSheet(foglio, allegato);
}

std::optional<MeasuredDistance> parseDistanceLine(std::string_view line, std::string_view today,
                                                  std::string &reason)
{
    // Line ends are removed before the shape check, so CRLF files pass.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    reason = checkShape(line);
    if (!reason.empty())
        return std::nullopt;
    MeasuredDistance d;
    d.codice = std::string(columns(line, 1, 4));
    // A capital letter and three digits, such as H501.
    if (!(d.codice[0] >= 'A' && d.codice[0] <= 'Z') || !allDigits(d.codice.substr(1))) {
        reason = "codice comune non valido: " + quoted(d.codice);
        return std::nullopt;
    }
    if (!isLetterOrBlank(line[4])) {
        reason = "sezione non valida";
        return std::nullopt;
    }
    d.sezione = line[4] == ' ' ? std::string() : std::string(1, line[4]);
    const auto first = parseEnd(line, kFirstEnd, reason);
    // The second end is parsed only if the first passed, so reason always names the first failure.
    const auto second = first ? parseEnd(line, kSecondEnd, reason) : std::nullopt;
    if (!second)
        return std::nullopt;
    // Ends compare by canonical sheet, then PF. Example: sheet "0120" PF 7 against "0120" PF 5
    // swaps them, putting PF 5 first.
    const auto key = [](const PfEnd &e) { return std::tuple(e.sheet(), e.pf); };
    if (key(*first) == key(*second)) {
        reason = "i due PF coincidono";
        return std::nullopt;
    }
    const bool inOrder = key(*first) < key(*second);
    d.first = inOrder ? *first : *second;
    d.second = inOrder ? *second : *first;
    if (!parseMeasures(line, d, reason) || !parseSurvey(line, today, d, reason))
        return std::nullopt;
    return d;
}

std::string formatDistanceLine(const MeasuredDistance &d)
{
    // Starts all blank, so separators and absent fields stay spaces.
    std::string line(kDistanceLineLength, ' ');
    putColumns(line, 1, 4, d.codice);
    putColumns(line, 5, 5, d.sezione);
    char text[32];
    const auto putEnd = [&](const PfEnd &end, const EndColumns &at) {
        std::snprintf(text, sizeof text, "%04d", end.foglio);
        putColumns(line, at.foglio, at.foglio + 3, text);
        line[static_cast<std::size_t>(at.allegato - 1)] = end.allegato;
        std::snprintf(text, sizeof text, "%02d", end.pf);
        // foglio 120 prints as "0120" and pf 5 as "05".
        putColumns(line, at.pf, at.pf + 3, text, true);
    };
    putEnd(d.first, kFirstEnd);
    putEnd(d.second, kSecondEnd);
    // %12.3f fills columns 31 to 42 exactly. An absent sqm leaves 44 to 51 blank, which parses
    // back as nullopt.
    std::snprintf(text, sizeof text, "%12.3f", d.distanza);
    putColumns(line, 31, 42, text);
    if (d.sqm) {
        std::snprintf(text, sizeof text, "%8.3f", *d.sqm);
        putColumns(line, 44, 51, text);
    }
    putColumns(line, 53, 72, d.protocollo);
    // "2023-07-14" becomes "14072023". A date of any other length leaves the columns blank.
    if (d.data.size() == 10)
        putColumns(line, 74, 81, d.data.substr(8, 2) + d.data.substr(5, 2) + d.data.substr(0, 4));
    return line;
}

} // namespace tafserver
