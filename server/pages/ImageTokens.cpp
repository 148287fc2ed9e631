/*
 * Signs and checks image addresses and service tokens with one HMAC-SHA256 key, shared by every
 * process through the database. configureImageTokens loads or creates that key and sets the
 * lifetime in a mutex-guarded process-wide state, so it must run before any signing or checking.
 * Every other function reads that state on each call. A signature is the first 32 hex digits of
 * the HMAC of "expiry|subject". Checking recomputes it, tests the expiry against the clock and
 * compares in constant time.
 */
#include "pages/ImageTokens.h"

#include "common/Text.h"
#include "storage/Database.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace tafserver {
namespace {

// Only stored paths under this prefix get expiring image addresses, and service tokens refuse
// subjects that start with it, so one signature can never pass as the other kind.
constexpr std::string_view kFolder = "immagini/";
// The first 16 of the 32 MAC bytes, as hex; this matches the 32-hex-digit group of
// kSignedImageRoute.
constexpr std::size_t kSignatureHex = 32;

// Key and lifetime in seconds, guarded by the mutex because configuration may run while requests
// are being signed.
struct TokenState
{
    std::mutex mutex;
    std::string key;
    long long lifetime = 600;
};

TokenState &state()
{
    static TokenState s;
    return s;
}

// For example, expiry "1600" and subject "immagini/H501/0120/01_altim.png" sign the message
// "1600|immagini/H501/0120/01_altim.png".
std::string signature(const std::string &key, std::string_view expiry, std::string_view stored)
{
    const std::string message = std::string(expiry) + "|" + std::string(stored);
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char *>(message.data()), message.size(), mac.data(),
         &size);
    return hexText(mac.data(), size).substr(0, kSignatureHex);
}

// Copied under the lock, so the signing that follows outside it sees a whole key.
std::string currentKey()
{
    const std::lock_guard lock(state().mutex);
    return state().key;
}

// Path pieces made only of names, never "." or "..".
bool plainRelativePath(std::string_view path)
{
    // Empty pieces fail too, so "H501//x", "/H501" and "H501/" are refused while
    // "H501/0120/01_altim.png" passes.
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view piece = path.substr(0, slash);
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return true;
}

} // namespace

void configureImageTokens(Database &db, std::chrono::seconds lifetime)
{
    Transaction transaction(db); // two processes starting at once agree on one key
    std::string key = db.meta("chiave_immagini");
    // Only the first process to run creates the key: 32 random bytes kept as 64 hex digits. Later
    // processes reuse it.
    if (key.empty()) {
        std::array<unsigned char, 32> bytes{};
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
            throw std::runtime_error("generatore casuale non disponibile");
        key = hexText(bytes.data(), bytes.size());
        db.setMeta("chiave_immagini", key);
    }
    transaction.commit();
    // The shared state changes only after the commit, so no process signs with a key the database
    // did not keep.
    const std::lock_guard lock(state().mutex);
    state().key = key;
    state().lifetime = lifetime.count();
}

std::string signedImagePath(std::string_view stored)
{
    if (stored.substr(0, kFolder.size()) != kFolder)
        return std::string(stored); // not an archive image: left as it is
    long long lifetime = 0;
    {
        const std::lock_guard lock(state().mutex);
        lifetime = state().lifetime;
    }
    // The expiry is absolute Unix seconds; at time 1000 with a lifetime of 600 it is "1600".
    const std::string expiry =
        std::to_string(static_cast<long long>(std::time(nullptr)) + lifetime);
    // The signature covers the whole stored path, folder prefix included, which verifiedImagePath
    // rebuilds before checking.
    return std::string(kFolder) + expiry + "-" + signature(currentKey(), expiry, stored) + "/" +
           std::string(stored.substr(kFolder.size()));
}

std::string serviceDigest(std::string_view subject)
{
    return signature(currentKey(), "nome", subject); // never a number: no expiry's signature
}

std::optional<std::string> verifiedImagePath(std::string_view expiry, std::string_view signed_,
                                             std::string_view rest)
{
    long long until = 0;
    const auto parsed = std::from_chars(expiry.data(), expiry.data() + expiry.size(), until);
    // Only an expiry before the current second is refused; an address expiring this very second
    // still passes.
    if (parsed.ec != std::errc() || until < static_cast<long long>(std::time(nullptr)) ||
        !plainRelativePath(rest))
        return std::nullopt;
    const std::string stored = std::string(kFolder) + std::string(rest);
    const std::string expected = signature(currentKey(), expiry, stored);
    // The length is checked first because CRYPTO_memcmp compares a fixed count of bytes, taking
    // time that does not depend on where they differ.
    if (signed_.size() != expected.size() ||
        CRYPTO_memcmp(signed_.data(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    return stored;
}

std::string serviceToken(std::string_view subject, std::chrono::seconds lifetime)
{
    const std::string expiry =
        std::to_string(static_cast<long long>(std::time(nullptr)) + lifetime.count());
    return expiry + "-" + signature(currentKey(), expiry, subject);
}

bool serviceTokenValid(std::string_view token, std::string_view subject)
{
    const std::size_t dash = token.find('-');
    // The expiry may have at most 12 digits, as in the image route.
    if (dash == std::string_view::npos || dash > 12 || subject.substr(0, kFolder.size()) == kFolder)
        return false;
    const std::string_view expiry = token.substr(0, dash);
    const std::string_view signed_ = token.substr(dash + 1);
    long long until = 0;
    const auto parsed = std::from_chars(expiry.data(), expiry.data() + expiry.size(), until);
    // The ptr test requires the whole expiry to be digits, so "12a" fails.
    if (parsed.ec != std::errc() || parsed.ptr != expiry.data() + expiry.size() ||
        until < static_cast<long long>(std::time(nullptr)))
        return false;
    const std::string expected = signature(currentKey(), expiry, subject);
    return signed_.size() == expected.size() &&
           CRYPTO_memcmp(signed_.data(), expected.data(), expected.size()) == 0;
}

} // namespace tafserver
