/*
 * Finds, expires and serves the printed cards kept on disk for each account. printedCardPath puts
 * a document under a folder named by a digest of the lowercased e-mail, so one account always maps
 * to one folder. sweepPrintedCards deletes files older than a given age and claims its hourly slot
 * through a process-wide atomic, so concurrent requests do not sweep twice. printedCardGet parses
 * the query, checks the credentials, validates the document name and only then reads the whole
 * file into the answer.
 */
#include "print/PrintedCards.h"

#include "common/Text.h"
#include "pages/ImageTokens.h"
#include "storage/Auth.h"

#include <atomic>
#include <fstream>
#include <iterator>

namespace tafserver {
namespace {

constexpr std::string_view kFolder = "schede/";
// Files larger than 32 MiB are answered as not found instead of being read into memory.
constexpr std::uintmax_t kMaxDocument = 32 * 1024 * 1024;

// Lowers ASCII letters only and passes every other byte through, so addresses that differ only in
// non-ASCII letter case map to different folders.
std::string lower(std::string_view text)
{
    std::string out;
    for (const char c : text)
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

bool endsWith(std::string_view text, std::string_view tail)
{
    // The text must be strictly longer than the tail, so a bare ".html" with an empty stem is
    // refused.
    return text.size() > tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Names as the print pages make them ("07_0012_H501.html", "H501-0012-07.PDF"): letters, digits,
// "_" and "-" before the extension, nothing that walks out of the folder.
bool documentNameValid(std::string_view name)
{
    if (name.size() > 64 || !(endsWith(name, ".html") || endsWith(name, ".PDF")))
        return false;
    // The stem is everything before the last dot, so any other dot fails the character check
    // below; "..", "/" and "\" therefore never reach the path.
    const std::string_view stem = name.substr(0, name.rfind('.'));
    for (const char c : stem)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              c == '_' || c == '-'))
            return false;
    return true;
}

PrintedCardAnswer message(int status, std::string text)
{
    return {status, std::move(text)};
}

} // namespace

std::string printedCardPath(std::string_view email, std::string_view documentName)
{
    // The folder depends only on the lowercased e-mail, so "A@x" and "a@x" share it.
    return std::string(kFolder) + serviceDigest("schede|" + lower(email)) + "/" +
           std::string(documentName);
}

int sweepPrintedCards(const std::filesystem::path &root, std::chrono::seconds maxAge, bool now)
{
    // Shared by every call in the process; the initial zero lets the first call sweep.
    static std::atomic<long long> nextSweep{0}; // in minutes of the steady clock
    const long long minute = std::chrono::duration_cast<std::chrono::minutes>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    // compare_exchange lets exactly one of several callers that find the sweep due claim it and
    // move the next slot an hour ahead; the others return 0. With now set, the slot is reset
    // unconditionally and the sweep always runs.
    long long due = nextSweep.load();
    if (now)
        nextSweep = minute + 60;
    else if (minute < due || !nextSweep.compare_exchange_strong(due, minute + 60))
        return 0; // swept lately, or another request is sweeping
    namespace fs = std::filesystem;
    // Ages are measured on the filesystem clock, the same clock last_write_time reports.
    const auto oldest = fs::file_time_type::clock::now() - maxAge;
    int removed = 0;
    std::error_code ec;
    // A missing schede folder sets ec and yields no entries, so the sweep removes nothing and
    // returns 0.
    for (const auto &account : fs::directory_iterator(root / kFolder, ec)) {
        std::error_code inner;
        for (const auto &document : fs::directory_iterator(account.path(), inner)) {
            std::error_code fileError;
            // A file whose time cannot be read is kept, and only successful removals are counted.
            if (document.last_write_time(fileError) < oldest && !fileError &&
                fs::remove(document.path(), fileError))
                ++removed;
        }
        fs::remove(account.path(), inner); // only when left empty
    }
    return removed;
}

PrintedCardAnswer printedCardGet(Database &db, const std::filesystem::path &root,
                                 std::string_view query, const std::string &address)
{
    const auto params = parseQuery(query);
    if (!params)
        return message(400, "Richiesta malformata: parametri non decodificabili o ripetuti");
    // A missing key reads as an empty string, so an absent tipoquery fails the next check.
    const auto get = [&](const char *key) {
        const auto it = params->find(key);
        return it == params->end() ? std::string() : it->second;
    };
    if (get("tipoquery") != "scheda_stampata")
        return message(400, "tipoquery sconosciuta su questa pagina: " + get("tipoquery"));
    const std::string user = get("user");
    // Credentials are checked before the document name, so a caller who is not logged in learns
    // nothing about which names are valid.
    if (checkCredentials(db, user, get("pwd"), address) != Credentials::Ok)
        return message(403, "Utente o password non riconosciuti: impossibile aprire la scheda");
    const std::string name = get("documento");
    if (!documentNameValid(name))
        return message(400, "Nome del documento non valido");
    // The path uses the user name as it was sent, and printedCardPath lowercases it.
    const std::filesystem::path file = root / printedCardPath(user, name);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    // A missing file, an unreadable one and an oversized one all get the same 404 answer.
    if (ec || size > kMaxDocument || !in)
        return message(404, "Scheda non trovata o scaduta (le schede restano un giorno): "
                            "stamparla di nuovo");
    PrintedCardAnswer answer;
    answer.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The type follows the extension that documentNameValid allowed, so any name that is not .PDF
    // is .html.
    answer.contentType = endsWith(name, ".PDF") ? "application/pdf" : "text/html; charset=UTF-8";
    return answer;
}

} // namespace tafserver
