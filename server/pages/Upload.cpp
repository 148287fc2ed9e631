#include "pages/Upload.h"

#include "common/Text.h"
#include "pages/QueryCommon.h"
#include "storage/AnswerCache.h"
#include "storage/Auth.h"
#include "storage/Database.h"
#include "storage/ImageStore.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <array>
#include <ctime>
#include <mutex>
#include <optional>
#include <semaphore>

namespace tafserver {
namespace {

constexpr std::array<std::string_view, kImageKinds> kFileFields = {"file_planim", "file_altim",
                                                                   "file_emp", "file_infoaus"};
constexpr std::array<std::string_view, kImageKinds> kKindNames = {
    "monografia", "fotografia", "estratto di mappa", "informazioni ausiliarie"};

// A picture's size is read from its header before it is decoded: a small file can describe a
// huge picture (a 124 KB PNG of 8000 by 4000 decodes to 122 MB). A 300 dpi A3 scan is 17
// million pixels; the program converts every kind but the auxiliary sheet it sends as chosen.
// At 4 bytes a pixel this stays under the 128 MB a Qt image reader allocates at most, so a
// picture that passes is not then refused as unreadable.
constexpr long long kMaxImagePixels = 30'000'000;
// Pictures decoded at once, by all requests: each may take 4 bytes a pixel.
constexpr std::ptrdiff_t kConcurrentDecodes = 2;

struct Incoming
{
    int kind;
    std::string png; // as sent until decoded, then as the archive keeps it
};

std::string textField(const FormFields &form, const char *name)
{
    const auto it = form.find(name);
    return it == form.end() ? std::string() : windows1252ToUtf8(trimmed(it->second));
}

// "user" and "pwd" name an active account (the password as sent: blanks count).
bool formCredentialsValid(Database &db, const FormFields &form, const std::string &address)
{
    const auto pwd = form.find("pwd");
    const std::string password = pwd == form.end() ? std::string() : windows1252ToUtf8(pwd->second);
    return checkCredentials(db, textField(form, "user"), password, address) == Credentials::Ok;
}

bool archivedFormat(const QByteArray &format)
{
    return format == "png" || format == "bmp" || format == "gif" || format == "jpeg" ||
           format == "jpg" || format == "tif" || format == "tiff";
}

// Why the picture's header rules it out, from its format and size alone; empty when it may be
// decoded.
std::string headerProblem(const std::string &bytes, const std::string &name)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!archivedFormat(reader.format()) || !size.isValid() || size.isEmpty())
        return "Immagine non valida (" + name + "): formato non riconosciuto";
    if (static_cast<long long>(size.width()) * size.height() > kMaxImagePixels)
        return "Immagine troppo grande (" + name + "): al massimo 30 milioni di pixel";
    return {};
}

std::counting_semaphore<kConcurrentDecodes> &decodeSlots()
{
    static std::counting_semaphore<kConcurrentDecodes> decoders{kConcurrentDecodes};
    return decoders;
}

// The picture as the archive keeps it, in PNG form, which is how the card reads it back: a
// picture sent in another format (the auxiliary sheet of the card of the regulations goes as
// the user chose it) is written again as PNG. nullopt when it is not a picture of a format the
// archive takes. Its header has passed headerProblem.
std::optional<std::string> archivedPng(const std::string &bytes)
{
    decodeSlots().acquire();
    struct Release
    {
        ~Release() { decodeSlots().release(); }
    } release;
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // upright, as the program showed it
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull() || !archivedFormat(format))
        return std::nullopt;
    if (format == "png")
        return bytes;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "png"))
        return std::nullopt;
    return png.toStdString();
}

std::string now()
{
    const std::time_t t = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    return text;
}

std::mutex &uploadMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Why the images cannot go to the point: it is not in the archive, or it has an image of one of
// their kinds already. Empty when they can.
std::string placeProblem(Database &db, const ComuneCode &comune, const std::string &section,
                         const std::string &sheet, int pf, const std::vector<Incoming> &images)
{
    Statement &point = db.prepared(
        "SELECT 1 FROM taf WHERE codice = ?1 AND sezione = ?2 AND foglio = ?3 AND pf_num = ?4");
    point.bind(1, comune.base).bind(2, section).bind(3, sheet).bind(4, pf);
    const bool exists = point.step();
    point.reset();
    if (!exists)
        return "Punto fiduciale non presente in archivio";
    for (const Incoming &image : images) {
        Statement &q = db.prepared("SELECT 1 FROM immagini WHERE codice = ?1 AND sezione = ?2 "
                                   "AND foglio = ?3 AND pf_num = ?4 AND tipo = ?5");
        q.bind(1, comune.base).bind(2, section).bind(3, sheet).bind(4, pf).bind(5, image.kind);
        const bool present = q.step();
        q.reset();
        if (present)
            return "Il punto ha gia' un'immagine di tipo " +
                   std::string(kKindNames[static_cast<std::size_t>(image.kind)]) +
                   ": chiederne la sostituzione";
    }
    return {};
}

// Stores the images and their rows in one write transaction, which also holds off other
// processes on the same archive: an image is never written over one another request stored.
// A crash leaves files without rows at worst, which the service sweeps away when it starts.
std::string storeImages(Database &db, const std::filesystem::path &root, const ComuneCode &comune,
                        const std::string &section, const std::string &sheet, int pf,
                        const std::vector<Incoming> &images, const std::string &user)
{
    const std::lock_guard lock(uploadMutex());
    Transaction transaction(db);
    if (std::string problem = placeProblem(db, comune, section, sheet, pf, images);
        !problem.empty())
        return problem;

    std::vector<std::filesystem::path> placed;
    try {
        for (const Incoming &image : images) {
            const std::string path = imagePath(comune.base + section, sheet, pf, image.kind, "png");
            moveIntoPlace(writeTemporary(root, path, image.png, true), root, path);
            placed.push_back(root / path);
            db.prepared("INSERT INTO immagini(codice, sezione, foglio, pf_num, tipo, percorso, "
                        "utente, caricato) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
                .bind(1, comune.base)
                .bind(2, section)
                .bind(3, sheet)
                .bind(4, pf)
                .bind(5, image.kind)
                .bind(6, path)
                .bind(7, user)
                .bind(8, now())
                .run();
        }
        db.prepared("UPDATE taf SET immagini = immagini + ?5 WHERE codice = ?1 AND sezione = ?2 "
                    "AND foglio = ?3 AND pf_num = ?4")
            .bind(1, comune.base)
            .bind(2, section)
            .bind(3, sheet)
            .bind(4, pf)
            .bind(5, static_cast<long long>(images.size()))
            .run();
        bumpDataGeneration(db);
        transaction.commit();
    } catch (...) {
        std::error_code ec;
        for (const auto &file : placed)
            std::filesystem::remove(file, ec);
        throw;
    }
    return {};
}

} // namespace

std::string uploadImages(Database &db, const std::filesystem::path &root, const FormFields &form,
                         const std::string &address)
{
    const std::string user = textField(form, "user");
    const auto comune = parseComune(textField(form, "comune"));
    const auto sheet = parseSheet(textField(form, "foglio"));
    const auto pf = parsePf(textField(form, "pf"));
    if (!comune || !sheet || !pf)
        return "Dati del punto fiduciale mancanti o non validi";
    const std::string section =
        comune->section.empty() ? upper(textField(form, "sezione")) : comune->section;

    if (!formCredentialsValid(db, form, address))
        return "Utente o password non riconosciuti: impossibile associare le immagini";

    // Every header and the point first: nothing is decoded for a request that would fail.
    std::vector<Incoming> images;
    for (int kind = 0; kind < kImageKinds; ++kind) {
        const auto it = form.find(std::string(kFileFields[static_cast<std::size_t>(kind)]));
        if (it == form.end() || trimmed(it->second).empty())
            continue;
        const std::string name(kKindNames[static_cast<std::size_t>(kind)]);
        auto bytes = base64Decode(trimmed(it->second));
        if (!bytes || bytes->empty())
            return "Immagine non valida (" + name + "): il file non e' codificato correttamente";
        if (std::string problem = headerProblem(*bytes, name); !problem.empty())
            return problem;
        images.push_back({kind, std::move(*bytes)});
    }
    if (images.empty())
        return "Nessuna immagine ricevuta";
    if (std::string problem = placeProblem(db, *comune, section, *sheet, *pf, images);
        !problem.empty())
        return problem;
    for (Incoming &image : images) {
        auto png = archivedPng(image.png);
        if (!png)
            return "Immagine non valida (" +
                   std::string(kKindNames[static_cast<std::size_t>(image.kind)]) +
                   "): formato non riconosciuto";
        image.png = std::move(*png);
    }

    return storeImages(db, root, *comune, section, *sheet, *pf, images, user);
}

std::string recordPrintedCard(Database &db, const FormFields &form, const std::string &address)
{
    const std::string punto = textField(form, "punto");
    if (punto.empty() || punto.size() > 64)
        return "Campo punto mancante o non valido";
    if (!formCredentialsValid(db, form, address))
        return "Utente o password non riconosciuti";
    db.prepared(
          "INSERT INTO schede_stampate(punto, utente, ora, indirizzo) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, punto)
        .bind(2, textField(form, "user"))
        .bind(3, now())
        .bind(4, address)
        .run();
    return {};
}

} // namespace tafserver
