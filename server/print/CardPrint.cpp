/*
 * Turns a print request into a stored card document. printCard checks the account, then splits the
 * packed front field and, when the format and layout call for one, the back field into values. It
 * fills a CardSheet from them, confirms the point is in the archive and loads the stored pictures
 * the card names. Finally it renders the sheet as HTML or PDF and writes it under the user's
 * printed-card path. loadPoint reads codice, sezione, foglio, pf and named from the sheet, so it
 * has to run after fillSheet.
 */
#include "print/CardPrint.h"

#include "common/Text.h"
#include "print/PrintedCards.h"
#include "storage/Auth.h"
#include "storage/Database.h"
#include "storage/ImageStore.h"

#include <ctime>
#include <fstream>
#include <iterator>

namespace tafserver {
namespace {

// kMaxField is checked on the raw bytes before conversion, so an oversized field is refused before
// windows1252ToUtf8 runs. kMaxValue is checked on each converted value, which may be longer than
// its raw bytes.
constexpr std::size_t kMaxField = 64 * 1024; // a packed field: 37 short values
constexpr std::size_t kMaxValue = 4 * 1024;  // one value (a local path at most)
// A stored picture over 8 MB is read as empty text, and the HTML card then shows it as not
// available in the archive.
constexpr std::uintmax_t kMaxImage = 8 * 1024 * 1024;

// Nothing is trimmed here, so the user name and password reach checkCredentials exactly as sent.
std::string textField(const FormFields &form, const char *name)
{
    const auto it = form.find(name);
    return it == form.end() ? std::string() : windows1252ToUtf8(it->second);
}

// The packed field, converted and taken apart; nullopt with `error` set when it is unusable.
std::optional<std::vector<std::string>> packedField(const FormFields &form, const char *name,
                                                    std::size_t expected, std::string *error)
{
    const auto it = form.find(name);
    if (it == form.end() || it->second.empty()) {
        *error = std::string("Dati della scheda mancanti: campo ") + name + " assente o vuoto";
        return std::nullopt;
    }
    if (it->second.size() > kMaxField) {
        *error = std::string("Dati della scheda troppo lunghi nel campo ") + name;
        return std::nullopt;
    }
    // The expected count comes from packedCounts for this page; splitPacked fills `error` when the
    // text cannot be taken apart.
    auto values = splitPacked(windows1252ToUtf8(it->second), expected, name, error);
    if (values) {
        for (const std::string &value : *values) {
            if (value.size() > kMaxValue) {
                *error = std::string("Dati della scheda non validi: un valore del campo ") + name +
                         " e' troppo lungo";
                return std::nullopt;
            }
        }
    }
    return values;
}

// Local time as day/month/year hours:minutes, shown in the card footer after "Scheda prodotta il".
std::string now()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &local);
    return text;
}

std::string readFile(const std::filesystem::path &path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A missing or unreadable file fails file_size, and an oversized one fails the limit; both
    // give empty text instead of an error.
    if (ec || size > kMaxImage)
        return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The point must be in the archive; its stored pictures of the kinds the card named.
std::string loadPoint(Database &db, const std::filesystem::path &root, CardSheet &s)
{
    // The first four characters of codice are the base code. A five-character code carries its
    // section as the fifth character; otherwise the sheet's sezione is used. For example, "A123B"
    // gives base "A123" and section "B".
    const std::string base = s.codice.substr(0, 4);
    const std::string section = s.codice.size() == 5 ? s.codice.substr(4) : s.sezione;
    const long long pf = std::stoll(s.pf);
    Statement &point = db.prepared(
        "SELECT 1 FROM taf WHERE codice = ?1 AND sezione = ?2 AND foglio = ?3 AND pf_num = ?4");
    point.bind(1, base).bind(2, section).bind(3, s.foglio).bind(4, pf);
    const bool exists = point.step();
    // Each prepared statement is reset after use so the next call can bind it again.
    point.reset();
    if (!exists)
        return "Punto fiduciale " + s.pfCode() + " non presente in archivio";
    Statement &images = db.prepared("SELECT tipo, percorso FROM immagini WHERE codice = ?1 "
                                    "AND sezione = ?2 AND foglio = ?3 AND pf_num = ?4");
    images.bind(1, base).bind(2, section).bind(3, s.foglio).bind(4, pf);
    while (images.step()) {
        const long long kind = images.integer(0);
        // Kinds outside 0 to kImageKinds-1 are skipped. Pictures the card did not name stay
        // unloaded, so the card shows them as not associated.
        if (kind >= 0 && kind < kImageKinds && s.named[std::size_t(kind)])
            s.images[std::size_t(kind)] = readFile(root / std::string(images.text(1)));
    }
    images.reset();
    return {};
}

} // namespace

std::string printCard(Database &db, const std::filesystem::path &root, const CardPrintPage &page,
                      const FormFields &form, const std::string &address)
{
    if (checkCredentials(db, textField(form, "user"), textField(form, "pwd"), address) !=
        Credentials::Ok)
        return "Utente non riconosciuto: impossibile produrre la scheda";
    // The value counts per packed field depend on format and layout; DatiRetro is read only when
    // its count is above zero.
    const PackedCounts counts = packedCounts(page.format, page.layout);
    std::string error;
    const auto fronte = packedField(form, "DatiFronte", counts.fronte, &error);
    if (!fronte)
        return error;
    std::vector<std::string> retro;
    if (counts.retro > 0) {
        auto back = packedField(form, "DatiRetro", counts.retro, &error);
        if (!back)
            return error;
        retro = std::move(*back);
    }
    CardSheet sheet;
    sheet.layout = page.layout;
    error = fillSheet(sheet, page.format, *fronte, retro);
    // The archive is consulted only once fillSheet has accepted the values.
    if (error.empty())
        error = loadPoint(db, root, sheet);
    if (!error.empty())
        return error;
    sheet.producedAt = now();
    const std::string document = page.format == CardFormat::Html ? cardHtml(sheet) : cardPdf(sheet);
    writeFileAtomically(root,
                        printedCardPath(textField(form, "user"), documentName(sheet, page.format)),
                        document, false);
    // Each stored card triggers a sweep with kPrintedCardLifetime.
    sweepPrintedCards(root, kPrintedCardLifetime);
    return {};
}

} // namespace tafserver
