/*
 * Creates and stores an Ed25519 signing key and signs release files. A signature covers a fixed
 * label followed by the file's SHA-512 digest. It is written base64 on one line to a .sig file
 * beside the release. publishDemoReleases installs a bundled demo key when none exists, creates
 * placeholder files for the releases the rilasci table lists, and signs each one.
 */
#include "storage/ReleaseSigning.h"

#include "storage/Database.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tafserver {

namespace {

// The label's bytes, without the terminating zero, open every signed message.
constexpr char kLabel[] = "Tavix release v1\n";

struct FileCloser
{
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

[[noreturn]] void fail(const std::string &why)
{
    throw std::runtime_error(why);
}

Key readKey(const std::filesystem::path &keyFile)
{
    File f(std::fopen(keyFile.c_str(), "rb"));
    if (!f)
        fail("manca la chiave di firma " + keyFile.string() +
             " (crearla con tafserver release-key)");
    Key key(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        fail("chiave di firma non valida: " + keyFile.string());
    return key;
}

std::string base64(const unsigned char *bytes, std::size_t size)
{
    // Base64 takes 4 characters per 3 bytes, rounded up, plus one for the NUL EVP_EncodeBlock
    // writes. Example: 32 bytes give 44 characters, 64 give 88.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), bytes, int(size));
    out.resize(std::size_t(n));
    return out;
}

std::string publicKeyOf(const Key &key)
{
    std::array<unsigned char, 32> raw{};
    std::size_t size = raw.size();
    // An Ed25519 public key is exactly 32 raw bytes; any other size is refused.
    if (EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &size) != 1 || size != raw.size())
        fail("chiave pubblica illeggibile");
    return base64(raw.data(), raw.size());
}

// The label followed by the file's SHA-512.
std::vector<unsigned char> signedMessage(const std::filesystem::path &release)
{
    std::ifstream in(release, std::ios::binary);
    if (!in)
        fail("file del rilascio inesistente: " + release.string());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(md.get(), EVP_sha512(), nullptr);
    std::vector<char> buffer(1 << 16);
    // The last, partial block is hashed too: read fails there, but gcount still holds its byte
    // count.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
        EVP_DigestUpdate(md.get(), buffer.data(), std::size_t(in.gcount()));
    std::vector<unsigned char> message(kLabel, kLabel + sizeof kLabel - 1);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(md.get(), digest, &length);
    message.insert(message.end(), digest, digest + length);
    return message;
}

void writeKey(const std::filesystem::path &keyFile, const Key &key)
{
    const std::filesystem::path partial = keyFile.string() + ".partial";
    {
        File f(std::fopen(partial.c_str(), "wb"));
        if (!f)
            fail("impossibile scrivere " + partial.string());
        // Permissions are set to owner-only before the key is written into the file.
        std::filesystem::permissions(partial, std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_write);
        if (PEM_write_PrivateKey(f.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
            fail("impossibile scrivere " + partial.string());
    }
    // Runs after the block's File has closed and flushed. A failure before this point leaves
    // keyFile untouched.
    std::filesystem::rename(partial, keyFile);
}

bool safeFileName(const std::string &name)
{
    // Refuses names that hold a separator or are . or .., so a release path stays inside
    // aggiornamenti.
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name != "." && name != "..";
}

} // namespace

std::filesystem::path releaseKeyPath(const std::filesystem::path &database)
{
    // Example: /data/archivio.db gives /data/archivio-release.key.
    return database.parent_path() / (database.stem().string() + "-release.key");
}

std::string makeReleaseKey(const std::filesystem::path &keyFile)
{
    // An existing key is kept and its public half returned, so running again never replaces it.
    if (std::filesystem::exists(keyFile))
        return publicKeyOf(readKey(keyFile));
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY *made = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1)
        fail("impossibile generare la chiave di firma");
    const Key key(made, EVP_PKEY_free);
    writeKey(keyFile, key);
    return publicKeyOf(key);
}

void signRelease(const std::filesystem::path &keyFile, const std::filesystem::path &release)
{
    const Key key = readKey(keyFile);
    const std::vector<unsigned char> message = signedMessage(release);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::array<unsigned char, 64> signature{};
    std::size_t size = signature.size();
    // Ed25519 signs the whole message in one call with no digest chosen, hence the null digest
    // argument.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &size, message.data(), message.size()) != 1)
        fail("firma del rilascio non riuscita");
    // trunc replaces any earlier signature.
    std::ofstream out(release.string() + ".sig", std::ios::binary | std::ios::trunc);
    out << base64(signature.data(), size) << '\n';
    if (!out.flush())
        fail("impossibile scrivere la firma di " + release.string());
}

void publishDemoReleases(Database &db, const std::filesystem::path &root,
                         const std::filesystem::path &keyFile)
{
    // The bundled key is copied out of the Qt resource only when no key file exists; an existing
    // key is used as it is.
    if (!std::filesystem::exists(keyFile)) {
        QFile demo(QStringLiteral(":/data/demo-release.key"));
        if (!demo.open(QIODevice::ReadOnly))
            fail("chiave dimostrativa mancante");
        const QByteArray pem = demo.readAll();
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(
            BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
        const Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
        if (!key)
            fail("chiave dimostrativa non valida");
        writeKey(keyFile, key);
    }
    const std::filesystem::path folder = root / "aggiornamenti";
    std::filesystem::create_directories(folder);
    Statement &q = db.prepared(
        "SELECT versione, fileremoto FROM rilasci WHERE percorsoremoto = 'aggiornamenti/'");
    while (q.step()) {
        const std::string version(q.text(0));
        const std::string name(q.text(1));
        // Rows with unsafe names are skipped silently.
        if (!safeFileName(name))
            continue;
        const std::filesystem::path release = folder / name;
        // A missing release gets a one-line placeholder text; an existing file is signed as found.
        if (!std::filesystem::exists(release))
            std::ofstream(release, std::ios::binary)
                << "Tavix " << version << ": installatore dimostrativo\n";
        signRelease(keyFile, release);
    }
    q.reset();
}

} // namespace tafserver
