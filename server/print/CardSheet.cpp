/*
 * Parses and checks the card's packed fields. A caller splits each packed field with splitPacked,
 * using the counts packedCounts gives for the page's format and layout. It then calls fillSheet,
 * which copies the values into a CardSheet by position and returns an Italian message, or an empty
 * string when the card is valid. The HTML page gets the identity on both sides and the technician
 * on the back, while the PDF gets everything in the front field. pfCode and documentName build
 * names from the identity fields that fillSheet has checked.
 */
#include "print/CardSheet.h"

#include <vector>

namespace tafserver {
namespace {

// Every value is followed by this sequence, including the last one.
constexpr std::string_view kSeparator = "-!-";
constexpr std::size_t kIdentity = 9;
// The front's fixed part has 31 values, indices 0 to 30. kIdentity is its first 9, and kTechnician
// counts the name, register number, qualification and province that follow.
constexpr std::size_t kFront = 31;
constexpr std::size_t kTechnician = 4;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool validPf(const std::string &pf)
{
    return pf.size() == 2 && isDigit(pf[0]) && isDigit(pf[1]) && pf != "00";
}

bool validSheet(const std::string &foglio)
{
    if (foglio.size() != 4)
        return false;
    for (char c : foglio)
        if (!isDigit(c) && !isUpper(c))
            return false;
    return true;
}

// A capital letter, then three digits, then optionally a second capital: "H501" or "H501A".
bool validCode(const std::string &code)
{
    return (code.size() == 4 || code.size() == 5) && isUpper(code[0]) && isDigit(code[1]) &&
           isDigit(code[2]) && isDigit(code[3]) && (code.size() == 4 || isUpper(code[4]));
}

bool validSection(const std::string &section)
{
    return section.empty() || (section.size() == 1 && isUpper(section[0]));
}

// A piece of a memo may carry a line break of the original text; on paper it is a blank.
std::string flat(std::string text)
{
    for (char &c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return text;
}

// Copies N consecutive values starting at index at, so from must hold at least at + N values.
template <std::size_t N>
void take(std::array<std::string, N> &into, const std::vector<std::string> &from, std::size_t at)
{
    for (std::size_t i = 0; i < N; ++i)
        into[i] = flat(from[at + i]);
}

} // namespace

// True when any of the eight values is non-empty, so a card that has only a height still gets the
// coordinates block.
bool CardSheet::hasCoordinates() const
{
    for (const std::string &c : coordinates)
        if (!c.empty())
            return true;
    return false;
}

std::string CardSheet::pfCode() const
{
    // The section letter is appended straight after the code, with no separator.
    return "PF" + pf + "/" + foglio + "/" + codice + sezione;
}

// On failure the message is written through error, so error must point to a string.
std::optional<std::vector<std::string>> splitPacked(std::string_view packed, std::size_t expected,
                                                    const char *fieldName, std::string *error)
{
    std::vector<std::string> values;
    std::size_t start = 0;
    bool tooMany = false;
    // Moves from separator to separator; each value is the text between the end of the previous
    // separator and the next one.
    for (std::size_t at; (at = packed.find(kSeparator, start)) != std::string_view::npos;
         start = at + kSeparator.size()) {
        // Stops at the first separator beyond the expected count, so too many values are reported
        // apart from too few. With expected 2: "a-!-b-!-" gives {"a","b"}, "a-!-b" gives a count
        // error, "a-!-b-!-c" leaves "c" unterminated, and "a-!-b-!-c-!-" is too many.
        if (values.size() == expected) {
            tooMany = true;
            break;
        }
        values.emplace_back(packed.substr(start, at - start));
    }
    const std::string field = std::string("Dati della scheda non validi: il campo ") + fieldName;
    if (tooMany) {
        *error = field + " contiene piu' di " + std::to_string(expected) +
                 " valori (un testo della scheda contiene forse la sequenza \"-!-\")";
    } else if (values.size() != expected) {
        *error = field + " contiene " + std::to_string(values.size()) + " valori invece di " +
                 std::to_string(expected);
    } else if (start != packed.size()) {
        *error = field + " non termina con il separatore dei valori";
    } else {
        return values;
    }
    return std::nullopt;
}

PackedCounts packedCounts(CardFormat format, CardLayout layout)
{
    const bool pregeo = layout == CardLayout::Pregeo;
    // HTML: the front has 31 values, plus the office for PREGEO. The back repeats the 9 identity
    // values and then the technician's 4, plus office and image flag for PREGEO (13 or 15). PDF:
    // the technician and the PREGEO tail follow the front in one field, 35 or 37 values, and there
    // is no back.
    if (format == CardFormat::Html)
        return pregeo ? PackedCounts{kFront + 1, kIdentity + kTechnician + 2}
                      : PackedCounts{kFront, kIdentity + kTechnician};
    return pregeo ? PackedCounts{kFront + kTechnician + 2, 0}
                  : PackedCounts{kFront + kTechnician, 0};
}

std::string fillSheet(CardSheet &s, CardFormat format, const std::vector<std::string> &fronte,
                      const std::vector<std::string> &retro)
{
    // The front: identity 0-8, planimetric references 9-12, altimetric 13-16, coordinates
    // 17-24, photograph, map extract and detail images 25-27, annotations 28-30.
    const bool pregeo = s.layout == CardLayout::Pregeo;
    // Nothing is bounds-checked, so s.layout must be set and the vectors must hold the counts
    // packedCounts gives. pf, foglio, codice and sezione are kept as received, because they are
    // validated against exact forms below.
    s.pf = fronte[0];
    s.foglio = fronte[1];
    s.codice = fronte[2];
    s.attendibilita = flat(fronte[3]);
    s.provincia = flat(fronte[4]);
    s.comune = flat(fronte[5]);
    s.sezione = fronte[6];
    s.allegato = flat(fronte[7]);
    s.particella = flat(fronte[8]);
    take(s.rifPlanim, fronte, 9);
    take(s.rifAltim, fronte, 13);
    take(s.coordinates, fronte, 17);
    // Only whether the card names an image is recorded; the name itself is not stored.
    s.named[kFotografia] = !fronte[25].empty();
    s.named[kEstratto] = !fronte[26].empty();
    s.named[kMonografia] = !fronte[27].empty();
    take(s.annotazioni, fronte, 28);

    // The technician's block, and the PREGEO tail, follow the front or sit on the back.
    const std::vector<std::string> &rest = format == CardFormat::Html ? retro : fronte;
    // HTML reads the block after the back's 9 identity values, and PDF reads it after the front's
    // 31. For a PREGEO PDF the office is fronte[35] and the image flag is fronte[36].
    const std::size_t at = format == CardFormat::Html ? kIdentity : kFront;
    s.tecnico = flat(rest[at]);
    s.albo = flat(rest[at + 1]);
    s.qualifica = flat(rest[at + 2]);
    s.provinciaTecnico = flat(rest[at + 3]);
    if (pregeo) {
        s.sportello = flat(rest[at + 4]);
        s.named[kInfoAusiliaria] = !rest[at + 5].empty();
        // In HTML the office appears on both sides, fronte[31] and retro[13], and the two must
        // match exactly.
        if (format == CardFormat::Html && fronte[kFront] != rest[at + 4])
            return "Dati della scheda non validi: lo sportello catastale del fronte e del retro "
                   "non coincidono";
    }
    if (format == CardFormat::Html) {
        // The back's identity is compared raw, before flat, so a difference in line breaks alone
        // counts as a mismatch.
        for (std::size_t i = 0; i < kIdentity; ++i)
            if (retro[i] != fronte[i])
                return "Dati della scheda non validi: fronte e retro descrivono punti diversi";
    }

    if (!validPf(s.pf))
        return "Dati della scheda non validi: numero del PF \"" + s.pf + "\" non di due cifre";
    if (!validSheet(s.foglio))
        return "Dati della scheda non validi: foglio \"" + s.foglio +
               "\" non nella forma di "
               "quattro caratteri";
    // A five-character code already ends in its letter, so a section letter is refused next to it.
    if (!validCode(s.codice) || !validSection(s.sezione) ||
        (s.codice.size() == 5 && !s.sezione.empty()))
        return "Dati della scheda non validi: codice del comune \"" + s.codice + "\" o sezione \"" +
               s.sezione + "\" non validi";
    // The sheet stays filled even when a message is returned instead.
    return {};
}

std::string documentName(const CardSheet &s, CardFormat format)
{
    // Both forms use only the digits and capitals that fillSheet validated, so they pass
    // documentNameValid on the fetch page.
    if (format == CardFormat::Html)
        return s.pf + "_" + s.foglio + "_" + s.codice + s.sezione + ".html";
    return s.codice + s.sezione + "-" + s.foglio + "-" + s.pf + ".PDF";
}

} // namespace tafserver
