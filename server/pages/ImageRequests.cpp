/*
 * Validates and files image replacement and deletion requests, and lists and decides them. Both
 * filing paths check the account with requestAllowed and turn the typed point into a PointKey.
 * They then confirm the point and, through storedImage, its current image of the chosen kind,
 * before inserting a pending row in richieste. A replacement also stores its PNG under richieste/,
 * named by the row id, and quotaRefusal caps the pending rows and proposed bytes of one account.
 * decideRequest, inside one transaction, loads a pending row and either marks it refused or
 * applies it through acceptReplacement or acceptDeletion, which move files and update immagini and
 * the taf image count.
 */
#include "pages/ImageRequests.h"

#include "common/Text.h"
#include "pages/QueryCommon.h"
#include "pages/RequestAccess.h"
#include "storage/AnswerCache.h"
#include "storage/Auth.h"
#include "storage/Database.h"
#include "storage/ImageStore.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <array>
#include <cctype>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace tafserver {
namespace {

// Names indexed by kind number, used in messages and in the listing.
constexpr std::array<std::string_view, kImageKinds> kKindNames = {
    "monografia", "fotografia", "estratto di mappa", "informazione ausiliaria"};
// The position of a letter here is the kind number that the tipoimg letter stands for, so "M" is
// kind 0 and "A" is kind 3.
constexpr std::string_view kLetters = "MFEA";
constexpr std::size_t kMaxReason = 2000; // bytes of UTF-8; the program sends at most 255 characters
// Upper bound on each side of a proposed PNG, read from its header before decoding.
constexpr int kMaxSide = 4000;           // the program sends 540 pixels at most

// The identity of one fiducial point as stored in taf and immagini: base code, a section of at
// most one character, a four-character sheet and the point number.
struct PointKey
{
    std::string codice;
    std::string sezione;
    std::string foglio;
    int pf = 0;
};

std::string utcStamp()
{
    const std::time_t t = std::time(nullptr);
    char text[32];
    // Second-resolution UTC time with a trailing Z, the form stored in ricevuta and decisa.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    return text;
}

std::string formText(const RequestFields &form, const char *name)
{
    const auto it = form.find(name);
    // Posted fields are trimmed and converted from Windows-1252 to UTF-8; a missing field is an
    // empty string.
    return it == form.end() ? std::string() : windows1252ToUtf8(trimmed(it->second));
}

// A sheet as typed on the page: up to three digits are the sheet number without allegato
// ("12" is "0120"); anything else must be the four-character code.
std::optional<std::string> typedSheet(std::string_view text)
{
    if (!text.empty() && text.size() <= 3 &&
        text.find_first_not_of("0123456789") == std::string_view::npos) {
        // Pads to three digits and appends the 0 of no allegato, so "12" becomes "012" then
        // "0120", and "7" becomes "0070".
        std::string sheet(3 - text.size(), '0');
        sheet += text;
        return sheet + "0";
    }
    return parseSheet(text);
}

std::optional<PointKey> pointKey(const std::string &comune, const std::string &sezione,
                                 const std::string &foglio, const std::string &pf)
{
    const auto code = parseComune(upper(trimmed(comune)));
    const auto sheet = typedSheet(trimmed(foglio));
    const auto number = parsePf(trimmed(pf));
    if (!code || !sheet || !number)
        return std::nullopt;
    // A section carried by the code wins over the typed one, and any resulting section longer than
    // one character rejects the key.
    std::string section = code->section.empty() ? upper(trimmed(sezione)) : code->section;
    if (section.size() > 1)
        return std::nullopt;
    return PointKey{code->base, section, *sheet, *number};
}

bool pointExists(Database &db, const PointKey &key)
{
    Statement &q = db.prepared(
        "SELECT 1 FROM taf WHERE codice = ?1 AND sezione = ?2 AND foglio = ?3 AND pf_num = ?4");
    q.bind(1, key.codice).bind(2, key.sezione).bind(3, key.foglio).bind(4, key.pf);
    const bool found = q.step();
    // Reset after the single step so the statement is left free for its next binding.
    q.reset();
    return found;
}

std::optional<std::string> storedImage(Database &db, const PointKey &key, int kind)
{
    Statement &q = db.prepared("SELECT percorso FROM immagini WHERE codice = ?1 AND sezione = ?2 "
                               "AND foglio = ?3 AND pf_num = ?4 AND tipo = ?5");
    q.bind(1, key.codice).bind(2, key.sezione).bind(3, key.foglio).bind(4, key.pf).bind(5, kind);
    std::optional<std::string> path;
    // Only the first matching row is read. No row gives nullopt, which callers treat as no image
    // of that kind.
    if (q.step())
        path = std::string(q.text(0));
    q.reset();
    return path;
}

// A PNG file that reads as a picture of sensible size.
bool isPng(const std::string &bytes)
{
    // The eight-byte PNG signature is checked before Qt sees the data, and a shorter string fails
    // here.
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return false;
    // fromRawData does not copy, so the buffer reads bytes in place while they stay alive for this
    // call.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    // size() reads the dimensions from the header without decoding, so an oversized picture is
    // refused before the full read.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide)
        return false;
    // A decode failure gives a null image, which rejects the file.
    return !reader.read().isNull();
}

} // namespace

// Limits on pending requests per account, checked by quotaRefusal; the byte limit counts the
// proposed image files.
constexpr int kMaxPendingRequests = 10;                       // per account
constexpr std::uintmax_t kMaxPendingBytes = 64 * 1024 * 1024; // their proposed images

// Why the account may not file one more request now; empty when it may.
std::string quotaRefusal(Database &db, const std::filesystem::path &root, const std::string &user)
{
    Statement &q =
        db.prepared("SELECT file FROM richieste WHERE utente = ?1 AND stato = 'in attesa'");
    q.bind(1, user);
    int pending = 0;
    std::uintmax_t bytes = 0;
    while (q.step()) {
        ++pending;
        std::error_code error;
        const std::string file(q.text(0));
        // Deletion requests have no file and count only toward the number of requests. A file that
        // cannot be sized adds 0.
        const auto size = file.empty() ? 0 : std::filesystem::file_size(root / file, error);
        bytes += error ? 0 : size;
    }
    q.reset();
    // Both limits include their value: ten pending requests block an eleventh, and 64 MiB of
    // pending files blocks any more.
    if (pending >= kMaxPendingRequests || bytes >= kMaxPendingBytes)
        return "Troppe richieste in attesa per questo utente: attendere che siano esaminate";
    return {};
}

namespace {

std::string pointText(const PointKey &key)
{
    char pf[8];
    // The number is padded to two digits, so H501 with no section, sheet 0120 and point 5 gives
    // "H501 foglio 0120 PF 05".
    std::snprintf(pf, sizeof pf, "%02d", key.pf);
    return key.codice + key.sezione + " foglio " + key.foglio + " PF " + pf;
}

long long insertRequest(Database &db, std::string_view genere, const std::string &user,
                        const PointKey &key, int kind, const std::string &reason,
                        const std::string &address)
{
    // RETURNING id hands back the new row's number, which names the replacement file and is shown
    // to the user.
    Statement &q = db.prepared(
        "INSERT INTO richieste(genere, utente, codice, sezione, foglio, pf_num, tipo, motivazione, "
        "ricevuta, indirizzo) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) RETURNING id");
    q.bind(1, genere).bind(2, user).bind(3, key.codice).bind(4, key.sezione).bind(5, key.foglio);
    q.bind(6, key.pf).bind(7, kind).bind(8, reason).bind(9, utcStamp()).bind(10, address);
    // No returned row means nothing was inserted, so it throws instead of answering an id.
    if (!q.step())
        throw DbError("richiesta non registrata");
    const long long id = q.integer(0);
    q.run();
    q.reset();
    return id;
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // An unreadable file throws here, so acceptReplacement fails before it moves anything.
    if (!in)
        throw std::runtime_error("impossibile leggere " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Moves a stored file below `folder` of the root, under the request's number, and answers the
// new relative path.
std::string setAside(const std::filesystem::path &root, const std::string &relative,
                     const std::string &folder, long long id)
{
    // The request number prefixes the file name and keeps names in one folder apart: id 42 with
    // "x/y/a.png" and folder "cancellate" gives "cancellate/42-a.png".
    const std::string aside = folder + "/" + std::to_string(id) + "-" +
                              std::filesystem::path(relative).filename().string();
    std::filesystem::create_directories(root / folder);
    // The overload without error_code throws on failure, which aborts the caller.
    std::filesystem::rename(root / relative, root / aside);
    return aside;
}

// One richieste row in the form decideRequest needs; file is empty for deletions.
struct StoredRequest
{
    std::string genere;
    std::string stato;
    PointKey key;
    int kind = 0;
    std::string file;
};

StoredRequest loadRequest(Database &db, long long id)
{
    Statement &q = db.prepared("SELECT genere, stato, codice, sezione, foglio, pf_num, tipo, file "
                               "FROM richieste WHERE id = ?1");
    q.bind(1, id);
    if (!q.step()) {
        // Reset before throwing so the statement is not left mid-step.
        q.reset();
        throw std::runtime_error("la richiesta " + std::to_string(id) + " non esiste");
    }
    StoredRequest r{std::string(q.text(0)),
                    std::string(q.text(1)),
                    {std::string(q.text(2)), std::string(q.text(3)), std::string(q.text(4)),
                     static_cast<int>(q.integer(5))},
                    static_cast<int>(q.integer(6)),
                    std::string(q.text(7))};
    q.reset();
    return r;
}

void markDecided(Database &db, long long id, std::string_view stato, const std::string &when)
{
    db.prepared("UPDATE richieste SET stato = ?2, decisa = ?3 WHERE id = ?1")
        .bind(1, id)
        .bind(2, stato)
        .bind(3, when)
        .run();
}

// The proposed image takes the place of the stored one, which is kept aside.
std::string acceptReplacement(Database &db, const std::filesystem::path &root, long long id,
                              const StoredRequest &r)
{
    // Reading the proposed file first means a missing file throws before the stored image is
    // moved.
    const std::string bytes = readFile(root / r.file);
    const std::optional<std::string> current = storedImage(db, r.key, r.kind);
    const std::string target =
        imagePath(r.key.codice + r.key.sezione, r.key.foglio, r.key.pf, r.kind, "png");
    std::string aside;
    // The current file is moved aside before the write, so the old image survives even when target
    // equals the current path.
    if (current)
        aside = setAside(root, *current, "sostituite", id);
    try {
        writeFileAtomically(root, target, bytes);
        if (current) {
            db.prepared("UPDATE immagini SET percorso = ?6 WHERE codice = ?1 AND sezione = ?2 "
                        "AND foglio = ?3 AND pf_num = ?4 AND tipo = ?5")
                .bind(1, r.key.codice)
                .bind(2, r.key.sezione)
                .bind(3, r.key.foglio)
                .bind(4, r.key.pf)
                .bind(5, r.kind)
                .bind(6, target)
                .run();
        } else {
            // The point has no image of this kind any more, so one is added and the taf image
            // count is raised to match.
            db.prepared("INSERT INTO immagini(codice, sezione, foglio, pf_num, tipo, percorso) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                .bind(1, r.key.codice)
                .bind(2, r.key.sezione)
                .bind(3, r.key.foglio)
                .bind(4, r.key.pf)
                .bind(5, r.kind)
                .bind(6, target)
                .run();
            db.prepared("UPDATE taf SET immagini = immagini + 1 WHERE codice = ?1 AND sezione = ?2 "
                        "AND foglio = ?3 AND pf_num = ?4")
                .bind(1, r.key.codice)
                .bind(2, r.key.sezione)
                .bind(3, r.key.foglio)
                .bind(4, r.key.pf)
                .run();
        }
    } catch (...) {
        // Any failure puts the moved file back and rethrows, so decideRequest never reaches its
        // commit.
        if (current) {
            std::error_code ec;
            std::filesystem::rename(root / aside, root / *current, ec);
        }
        throw;
    }
    return "sostituita l'immagine (" + std::string(kKindNames[std::size_t(r.kind)]) + ") di " +
           pointText(r.key) + (current ? "; la precedente e' in " + aside : std::string());
}

// The stored image leaves the archive; its file is kept aside.
std::string acceptDeletion(Database &db, const std::filesystem::path &root, long long id,
                           const StoredRequest &r)
{
    const std::optional<std::string> current = storedImage(db, r.key, r.kind);
    if (!current)
        throw std::runtime_error("l'immagine della richiesta " + std::to_string(id) +
                                 " non e' piu' in archivio: rifiutare la richiesta");
    // Database changes come first and the file move last, so a failed rename throws before
    // decideRequest commits.
    db.prepared("DELETE FROM immagini WHERE codice = ?1 AND sezione = ?2 AND foglio = ?3 "
                "AND pf_num = ?4 AND tipo = ?5")
        .bind(1, r.key.codice)
        .bind(2, r.key.sezione)
        .bind(3, r.key.foglio)
        .bind(4, r.key.pf)
        .bind(5, r.kind)
        .run();
    // The count is lowered but never below 0.
    db.prepared("UPDATE taf SET immagini = CASE WHEN immagini > 0 THEN immagini - 1 ELSE 0 END "
                "WHERE codice = ?1 AND sezione = ?2 "
                "AND foglio = ?3 AND pf_num = ?4")
        .bind(1, r.key.codice)
        .bind(2, r.key.sezione)
        .bind(3, r.key.foglio)
        .bind(4, r.key.pf)
        .run();
    const std::string aside = setAside(root, *current, "cancellate", id);
    return "cancellata l'immagine (" + std::string(kKindNames[std::size_t(r.kind)]) + ") di " +
           pointText(r.key) + "; il file e' in " + aside;
}

// A reason of several lines on one line of the list: its lines joined with " / ".
std::string oneLine(std::string_view text)
{
    std::string line;
    std::size_t start = 0;
    // The condition start <= size lets the last segment run even when it is empty. CR and LF both
    // split the text, so "\r\n" yields an empty part that is dropped.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view part = trimmed(text.substr(start, end - start));
        if (!part.empty()) {
            if (!line.empty())
                line += " / ";
            // Tabs become spaces because tabs separate the listing's columns; for example,
            // "a\r\n\r\nb\t c" gives "a / b  c".
            for (char c : part)
                line += c == '\t' ? ' ' : c;
        }
        start = end + 1;
    }
    return line;
}

} // namespace

std::string fileReplacementRequest(Database &db, const std::filesystem::path &root,
                                   const RequestFields &form, const std::string &address,
                                   bool *accepted)
{
    // accepted, when given, stays false until the request and its file have been committed.
    if (accepted)
        *accepted = false;
    const std::string user = formText(form, "user");
    // The same answer for an unknown account, a wrong password and a request with neither
    // password nor token (an older program): nothing tells which addresses are registered.
    const auto password =
        form.count("pwd") ? std::optional<std::string>(formText(form, "pwd")) : std::nullopt;
    if (!requestAllowed(db, user, password, formText(form, "gettone"), address))
        return "Utente o password non validi: impossibile inviare la richiesta di sostituzione. "
               "Se il programma non invia la password, aggiornarlo all'ultima versione";
    // The quota comes before the point checks, so an account at its limit is refused whatever it
    // sends.
    if (const std::string full = quotaRefusal(db, root, user); !full.empty())
        return full;
    const auto key = pointKey(formText(form, "comune"), formText(form, "sezione"),
                              formText(form, "foglio"), formText(form, "pf"));
    if (!key)
        return "Dati del punto fiduciale mancanti o non validi";
    if (!pointExists(db, *key))
        return "Punto fiduciale non presente in archivio";
    const std::string letter = upper(formText(form, "tipoimg"));
    // The type must be exactly one letter, upper-cased and looked up in kLetters; "m" gives kind
    // 0, while "MM" or "X" are invalid.
    const std::size_t kind = letter.size() == 1 ? kLetters.find(letter[0]) : std::string::npos;
    if (kind == std::string::npos)
        return "Tipo di immagine non valido";
    // A replacement needs an existing image of that kind; a missing one has to be added from the
    // point's card instead.
    if (!storedImage(db, *key, int(kind)))
        return "Il punto non ha un'immagine (" + std::string(kKindNames[kind]) +
               ") da sostituire: associarla dalla scheda del PF";
    const std::string reason = formText(form, "motivazione");
    if (reason.empty())
        return "Senza un testo la sostituzione dell'immagine non sarà presa in considerazione";
    // The limit counts UTF-8 bytes after conversion, not characters.
    if (reason.size() > kMaxReason)
        return "Motivazione troppo lunga";
    const auto it = form.find("img_replace");
    // The image arrives base64-encoded in img_replace; an absent, undecodable or empty payload is
    // refused.
    const auto bytes = it == form.end() ? std::nullopt : base64Decode(trimmed(it->second));
    if (!bytes || bytes->empty())
        return "Immagine mancante o non codificata correttamente";
    if (!isPng(*bytes))
        return "Immagine non valida: attesa un'immagine PNG";

    // The row is inserted first because the stored file is named after its id. The file path is
    // then written back to the row before commit.
    Transaction transaction(db);
    const long long id = insertRequest(db, "sostituzione", user, *key, int(kind), reason, address);
    const std::string file = "richieste/" + std::to_string(id) + ".png";
    writeFileAtomically(root, file, *bytes);
    db.prepared("UPDATE richieste SET file = ?2 WHERE id = ?1").bind(1, id).bind(2, file).run();
    transaction.commit();
    if (accepted)
        *accepted = true;
    return "Richiesta di sostituzione n. " + std::to_string(id) +
           " registrata: l'immagine sarà sostituita se la richiesta verrà accolta";
}

DeletionFields deletionFields(const std::map<std::string, std::string> &form)
{
    // Unlike formText, these values are only trimmed, since the page form posts UTF-8.
    auto get = [&form](const char *name) {
        const auto it = form.find(name);
        return it == form.end() ? std::string() : std::string(trimmed(it->second));
    };
    return {get("user"), get("comune"), get("sezione"),     get("foglio"),
            get("pf"),   get("tipo"),   get("motivazione"), get("gettone")};
}

long long fileDeletionRequest(Database &db, const DeletionFields &fields, DeletionErrors &errors,
                              const std::string &address)
{
    errors = {};
    const auto key = pointKey(fields.comune, fields.sezione, fields.foglio, fields.pf);
    // tipo must be a single digit from 0 to 3; anything else gives -1.
    const int kind = fields.tipo.size() == 1 && fields.tipo[0] >= '0' && fields.tipo[0] <= '3'
                         ? fields.tipo[0] - '0'
                         : -1;
    // The point checks stop at the first failure and give a single point message. The reason is
    // checked on its own, so both messages can appear together.
    if (!key)
        errors.point = "Indicare il codice del comune (es. H501), il foglio (es. 0120) e il "
                       "numero del PF (da 1 a 99)";
    else if (!pointExists(db, *key))
        errors.point = "Il punto fiduciale indicato non è presente in archivio";
    else if (kind < 0)
        errors.point = "Scegliere il tipo di immagine";
    else if (!storedImage(db, *key, kind))
        errors.point = "Il punto non ha un'immagine di questo tipo";
    if (fields.motivazione.empty())
        errors.motivazione = "Indicare il motivo della cancellazione";
    else if (fields.motivazione.size() > kMaxReason)
        errors.motivazione = "Il motivo è troppo lungo (al massimo 2000 caratteri)";
    // 0 stands for failure, with errors filled. A deletion request stores no file and runs without
    // a transaction of its own.
    if (errors.any())
        return 0;
    return insertRequest(db, "cancellazione", fields.user, *key, kind, fields.motivazione, address);
}

void listRequests(Database &db, std::ostream &out)
{
    Statement &q = db.prepared(
        "SELECT id, genere, stato, ricevuta, utente, codice, sezione, foglio, pf_num, tipo, "
        "motivazione, decisa FROM richieste ORDER BY id");
    bool any = false;
    while (q.step()) {
        any = true;
        const PointKey key{std::string(q.text(5)), std::string(q.text(6)), std::string(q.text(7)),
                           static_cast<int>(q.integer(8))};
        const std::string reason = oneLine(q.text(10));
        out << q.integer(0) << '\t' << q.text(1) << '\t' << q.text(2);
        if (!q.text(11).empty())
            out << ' ' << q.text(11);
        // Tab-separated columns: id, genere, stato with decisa appended, ricevuta, user, point,
        // kind name and the reason on one line. The kind is taken modulo the number of kinds, so
        // any stored tipo indexes the table.
        out << '\t' << q.text(3) << '\t' << q.text(4) << '\t' << pointText(key) << '\t'
            << kKindNames[std::size_t(q.integer(9)) % kImageKinds] << '\t' << reason << '\n';
    }
    q.reset();
    if (!any)
        out << "nessuna richiesta\n";
}

void decideRequest(Database &db, const std::filesystem::path &root, long long id, Decision decision,
                   std::ostream &out)
{
    Transaction transaction(db);
    const StoredRequest r = loadRequest(db, id);
    // Only pending requests can be decided; a second decision throws and the transaction is not
    // committed.
    if (r.stato != "in attesa")
        throw std::runtime_error("la richiesta " + std::to_string(id) + " e' gia' " + r.stato);
    // One timestamp serves both the stored decision time and the printed line.
    const std::string when = utcStamp();
    std::string done;
    if (decision == Decision::Reject) {
        done = "respinta";
    } else {
        // Any genere other than "sostituzione" is applied as a deletion.
        done = r.genere == "sostituzione" ? acceptReplacement(db, root, id, r)
                                          : acceptDeletion(db, root, id, r);
        // Accepting changes archive data, so bumpDataGeneration runs; a rejection touches no file
        // and no image row.
        bumpDataGeneration(db);
    }
    markDecided(db, id, decision == Decision::Accept ? "accettata" : "rifiutata", when);
    transaction.commit();
    out << when << " richiesta " << id << " (" << r.genere << ") "
        << (decision == Decision::Accept ? "accettata: " : "") << done << '\n';
}

} // namespace tafserver
