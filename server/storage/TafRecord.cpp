/*
 * Turns one fixed-column TAF line into a TafRecord, checking fields in column order and stopping
 * at the first bad one with a reason; formatTafLine writes the same columns back. Column numbers
 * are 1-based while line[i] indexes from 0, so line[4] is column 5, the one putColumns(line, 5, 5,
 * ...) writes. The helpers derive the stored sheet code, the display date and the coordinate
 * system.
 */
#include "storage/TafRecord.h"

#include "common/Text.h"
#include "storage/FixedColumns.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tafserver {
namespace {

std::string fixed3(double value, int width)
{
    char buffer[64];
    // Right-aligned in width with three decimals: fixed3(1234.5, 12) gives "    1234.500".
    std::snprintf(buffer, sizeof buffer, "%*.3f", width, value);
    return buffer;
}

} // namespace

int TafRecord::pfNumber() const
{
    int value = 0;
    // from_chars stops at the first non-digit and leaves 0 when there is none: "05" gives 5, and
    // "" gives 0.
    std::from_chars(pf.data(), pf.data() + pf.size(), value);
    return value;
}

std::optional<TafRecord> parseTafLine(std::string_view raw, std::string &reason)
{
    while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n'))
        raw.remove_suffix(1);
    // Column 148 ends the date, the last field every line must reach. Later fields may be absent
    // and are padded with blanks up to 251; anything beyond 251 is dropped.
    if (raw.size() < 148) {
        reason = "riga troppo corta (" + std::to_string(raw.size()) + " caratteri)";
        return std::nullopt;
    }
    std::string padded(raw.substr(0, kTafLineLength));
    padded.resize(kTafLineLength, ' ');
    const std::string_view line = padded;

    TafRecord r;
    r.codice = std::string(columns(line, 1, 4));
    // Padding guarantees four characters; a letter followed by three digits passes.
    if (!(r.codice[0] >= 'A' && r.codice[0] <= 'Z') || !allDigits(r.codice.substr(1))) {
        reason = "codice comune non valido";
        return std::nullopt;
    }
    if (!isLetterOrBlank(line[4])) {
        reason = "sezione non valida";
        return std::nullopt;
    }
    r.sezione = line[4] == ' ' ? std::string() : std::string(1, line[4]);

    const auto foglio = integerField(columns(line, 7, 10));
    // kMaxSheet is the largest sheet that canonicalSheet can encode.
    if (!foglio || *foglio < 1 || *foglio > kMaxSheet) {
        reason = "foglio non valido";
        return std::nullopt;
    }
    r.foglio = *foglio;
    r.allegato = line[11];
    if (!isAllegato(r.allegato)) {
        reason = "allegato non valido";
        return std::nullopt;
    }
    r.pf = pfText(columns(line, 14, 17));
    // The PF must be nonzero and at most two digits after pfText, so "00" and "123" are refused.
    if (!allDigits(r.pf) || r.pf.size() > 2 || r.pfNumber() == 0) {
        reason = "numero PF non valido";
        return std::nullopt;
    }
    r.particella = latin1ToUtf8(trimmed(columns(line, 19, 29)));
    r.descPlanim = latin1ToUtf8(trimmed(columns(line, 31, 100)));

    const auto nord = numberField(columns(line, 102, 113));
    const auto est = numberField(columns(line, 115, 126));
    if (!nord || !est) {
        reason = "coordinate non valide";
        return std::nullopt;
    }
    r.nord = *nord;
    r.est = *est;
    const auto attP = integerField(columns(line, 128, 129));
    if (!attP) {
        reason = "attendibilita' planimetrica non valida";
        return std::nullopt;
    }
    r.attP = *attP;

    const std::string_view fgOrig = trimmed(columns(line, 131, 134));
    // A blank origin sheet becomes 9999, the mark for no origin PF.
    const auto fgOrigNumber = fgOrig.empty() ? std::optional<int>(9999) : integerField(fgOrig);
    if (!fgOrigNumber) {
        reason = "foglio di origine non valido";
        return std::nullopt;
    }
    r.fgOrig = *fgOrigNumber;
    r.allOrig = line[135];
    r.pfOrig = pfText(columns(line, 138, 141));

    const std::string_view data = trimmed(columns(line, 143, 148));
    // Only the shape is checked, not the calendar, so "310299" passes.
    if (!data.empty() && (data.size() != 6 || !allDigits(data))) {
        reason = "data di variazione non valida";
        return std::nullopt;
    }
    r.data = std::string(data);
    r.causale = latin1ToUtf8(trimmed(columns(line, 150, 164)));
    r.descAltim = latin1ToUtf8(trimmed(columns(line, 166, 235)));
    r.attA = std::string(trimmed(columns(line, 237, 238))); // 239 separates it from the height

    const std::string_view quota = trimmed(columns(line, 240, 251));
    if (!quota.empty()) {
        const auto value = numberField(quota);
        if (!value) {
            reason = "quota non valida";
            return std::nullopt;
        }
        if (std::fabs(*value - 9999.0) >= 0.0005) // 9999.000 at the file's precision: no height
            r.quota = *value;
    }
    return r;
}

std::string formatTafLine(const TafRecord &r)
{
    // Starts all blank, so empty fields and unused columns stay blank. A missing height is written
    // back as 9999.000 and a missing origin sheet as 9999.
    std::string line(kTafLineLength, ' ');
    putColumns(line, 1, 4, r.codice);
    putColumns(line, 5, 5, r.sezione);
    char number[16];
    std::snprintf(number, sizeof number, "%04d", r.foglio);
    putColumns(line, 7, 10, number);
    line[11] = r.allegato;
    putColumns(line, 14, 17, r.pf, true);
    putColumns(line, 19, 29, r.particella);
    putColumns(line, 31, 100, r.descPlanim);
    putColumns(line, 102, 113, fixed3(r.nord, 12));
    putColumns(line, 115, 126, fixed3(r.est, 12));
    std::snprintf(number, sizeof number, "%02d", r.attP);
    putColumns(line, 128, 129, number);
    std::snprintf(number, sizeof number, "%04d", r.fgOrig);
    putColumns(line, 131, 134, number);
    line[135] = r.allOrig;
    putColumns(line, 138, 141, r.pfOrig, true);
    putColumns(line, 143, 148, r.data);
    putColumns(line, 150, 164, r.causale);
    putColumns(line, 166, 235, r.descAltim);
    putColumns(line, 237, 238, r.attA, true);
    putColumns(line, 240, 251, fixed3(r.quota.value_or(9999.0), 12));
    return line;
}

std::string canonicalSheet(int number, char allegato)
{
    // Example: 1234 with allegato 'A' has 12 hundreds, written 'C', giving "C34A"; 57 with no
    // allegato gives "0570"; 3599 gives "Z99" plus the allegato.
    std::string code(4, '0');
    const int hundreds = number / 100;
    code[0] =
        hundreds < 10 ? static_cast<char>('0' + hundreds) : static_cast<char>('A' + hundreds - 10);
    code[1] = static_cast<char>('0' + number / 10 % 10);
    code[2] = static_cast<char>('0' + number % 10);
    code[3] = allegato == ' ' ? '0' : allegato;
    return code;
}

std::string displayDate(std::string_view d)
{
    if (d.size() != 6)
        return {};
    const int yy = (d[4] - '0') * 10 + (d[5] - '0');
    // Two-digit years below 70 fall in the 2000s: "150385" gives "15/03/1985", and "010203" gives
    // "01/02/2003". Digits are not checked here because parseTafLine has already checked them.
    const std::string century = yy < 70 ? "20" : "19";
    return std::string(d.substr(0, 2)) + "/" + std::string(d.substr(2, 2)) + "/" + century +
           std::string(d.substr(4, 2));
}

bool isGaussEast(double est)
{
    // Values of a million or more are read as Gauss-Boaga.
    return est >= 1'000'000.0;
}

std::string_view fusoOf(double gaussEast)
{
    // Below two million the fuso is OVEST; otherwise it is EST.
    return gaussEast < 2'000'000.0 ? "OVEST" : "EST";
}

} // namespace tafserver
