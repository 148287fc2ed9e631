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

namespace tafserver {
namespace {

constexpr std::array<std::string_view, kImageKinds> kFileFields = {"file_planim", "file_altim",
                                                                   "file_emp", "file_infoaus"};
constexpr std::array<std::string_view, kImageKinds> kKindNames = {
    "monografia", "fotografia", "estratto di mappa", "informazioni ausiliarie"};

struct Incoming
{
    int kind;
    std::string png;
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

// The picture as the archive keeps it, in PNG form, which is how the card reads it back: a
// picture sent in another format (the auxiliary sheet of the card of the regulations goes as
// the user chose it) is written again as PNG. nullopt when it is not a picture of a format the
// archive takes.
std::optional<std::string> archivedPng(const std::string &bytes)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // upright, as the program showed it
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (format == "png")
        return bytes;
    if (format != "bmp" && format != "gif" && format != "jpeg" && format != "jpg" &&
        format != "tif" && format != "tiff")
        return std::nullopt;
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

// Stores the images and their rows in one write transaction, which also holds off other
// processes on the same archive: an image is never written over one another request stored.
// A crash leaves files without rows at worst, which the service sweeps away when it starts.
std::string storeImages(Database &db, const std::filesystem::path &root, const ComuneCode &comune,
                        const std::string &section, const std::string &sheet, int pf,
                        const std::vector<Incoming> &images, const std::string &user)
{
    const std::lock_guard lock(uploadMutex());
    Transaction transaction(db);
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

    std::vector<Incoming> images;
    for (int kind = 0; kind < kImageKinds; ++kind) {
        const auto it = form.find(std::string(kFileFields[static_cast<std::size_t>(kind)]));
        if (it == form.end() || trimmed(it->second).empty())
            continue;
        const std::string name(kKindNames[static_cast<std::size_t>(kind)]);
        const auto bytes = base64Decode(trimmed(it->second));
        if (!bytes || bytes->empty())
            return "Immagine non valida (" + name + "): il file non e' codificato correttamente";
        auto png = archivedPng(*bytes);
        if (!png)
            return "Immagine non valida (" + name + "): formato non riconosciuto";
        images.push_back({kind, std::move(*png)});
    }
    if (images.empty())
        return "Nessuna immagine ricevuta";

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
