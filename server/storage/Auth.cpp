/*
 * Hashes and checks passwords with PBKDF2-HMAC-SHA256 and decides each login. checkCredentials
 * builds two counter keys, "u:" plus the lower-cased email and "a:" plus the client address, and
 * gets both failure counts and the stored account through loginFacts. It then refuses or delays
 * according to those counts, and verifyAccount asks the per-process VerifiedCache before paying
 * for a derivation. The throttle and the cache are function-local statics shared by every thread,
 * and configureLoginThrottle changes them for the whole process.
 */
#include "storage/Auth.h"

#include "common/Text.h"
#include "storage/Database.h"
#include "storage/EventCounter.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <ctime>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace tafserver {
namespace {

// Each stored hash carries its own count, so changing this affects only hashes made afterwards;
// older ones still verify with the count written in them.
constexpr int kIterations = 120000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr std::string_view kScheme = "pbkdf2-sha256";

// The salt handed to PBKDF2 is the hex text itself, not its decoded bytes, which lets
// verifyPassword pass the stored salt field straight through. Throws when the library call fails.
std::string derive(std::string_view password, std::string_view saltHex, int iterations)
{
    std::array<unsigned char, kHashBytes> key{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(saltHex.data()),
                          static_cast<int>(saltHex.size()), iterations, EVP_sha256(),
                          static_cast<int>(key.size()), key.data()) != 1)
        throw std::runtime_error("PBKDF2 non disponibile");
    return hexText(key.data(), key.size());
}

// A length mismatch returns false before any byte is compared; equal lengths are compared without
// stopping at the first difference.
bool equalConstantTime(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Verified (stored hash, password digest) pairs; a per-process salt keeps the digests useless
// outside this process.
class VerifiedCache
{
public:
    VerifiedCache() { RAND_bytes(m_salt.data(), static_cast<int>(m_salt.size())); }

    bool contains(std::string_view stored, std::string_view password)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(std::string(stored));
        // A hit needs the same stored hash and a password whose keyed digest matches; a new
        // password gives a new stored hash, so its old entry is never found again.
        return it != m_entries.end() && equalConstantTime(it->second, digest(password));
    }

    void insert(std::string_view stored, std::string_view password)
    {
        const std::lock_guard lock(m_mutex);
        // Past 10000 entries the whole map is dropped, not trimmed: the insert that finds 10001
        // empties it and leaves one entry, and later checks pay PBKDF2 again.
        if (m_entries.size() > 10000)
            m_entries.clear();
        m_entries[std::string(stored)] = digest(password);
    }

private:
    std::string digest(std::string_view password) const
    {
        std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
        unsigned int size = 0;
        HMAC(EVP_sha256(), m_salt.data(), static_cast<int>(m_salt.size()),
             reinterpret_cast<const unsigned char *>(password.data()), password.size(), out.data(),
             &size);
        return std::string(reinterpret_cast<const char *>(out.data()), size);
    }

    std::array<unsigned char, 32> m_salt{};
    std::mutex m_mutex;
    std::unordered_map<std::string, std::string> m_entries;
};

std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return stamp;
}

VerifiedCache &verifiedCache()
{
    static VerifiedCache cache;
    return cache;
}

constexpr int kFreeFailures = 5;
constexpr int kCheckedFailures = 10; // from here on, refused without looking at the password

// Defaults are a 10-minute window and a 1000 ms delay, both replaceable by configureLoginThrottle;
// delayMs is atomic because logins read it on any thread.
struct LoginThrottle
{
    EventCounter failures{"accesso", std::chrono::minutes(10)};
    std::atomic<long long> delayMs{1000};
};

LoginThrottle &loginThrottle()
{
    static LoginThrottle throttle;
    return throttle;
}

// Checked against for accounts that do not exist, so that they take as long as those that do.
// Built without deriving anything: a hash computed on first use made the first unknown account
// of a run take twice as long as a known one.
const std::string &decoyHash()
{
    // Same scheme and iteration count as hashPassword writes, so verifyPassword parses it and runs
    // one full derivation, as for a real account.
    static const std::string hash = std::string(kScheme) + "$" + std::to_string(kIterations) + "$" +
                                    std::string(2 * kSaltBytes, '0') + "$" +
                                    std::string(2 * kHashBytes, '0');
    return hash;
}

struct StoredAccount
{
    std::string hash;
    bool active = false;
};

// What a login is decided on: its account, and the recent failures of that account and of the
// client's address.
struct LoginFacts
{
    std::optional<StoredAccount> account;
    int byAccount = 0;
    int byAddress = 0;
};

// A row whose hash is null counts as no account. The statement is reset after reading because it
// stays cached on the connection and is bound again later.
std::optional<StoredAccount> storedAccount(Statement &q)
{
    std::optional<StoredAccount> account;
    if (q.step() && !q.isNull(0))
        account = StoredAccount{std::string(q.text(0)), q.integer(1) != 0};
    q.reset();
    return account;
}

LoginFacts loginFacts(Database &db, EventCounter &failures, std::string_view email,
                      const std::string &account, const std::string &client)
{
    LoginFacts facts;
    if (!failures.shared()) {
        facts.byAccount = failures.count(db, account);
        facts.byAddress = failures.count(db, client);
        facts.account = storedAccount(
            db.prepared("SELECT hash, attivo FROM utenti WHERE email = ?1").bind(1, email));
        return facts;
    }
    // On a database server every query is a trip: the account and both counts in one.
    Statement &q = db.prepared("SELECT (SELECT hash FROM utenti WHERE email = ?1), "
                               "(SELECT attivo FROM utenti WHERE email = ?1), "
                               "coalesce(sum(CASE WHEN chiave = ?2 THEN 1 ELSE 0 END), 0), "
                               "coalesce(sum(CASE WHEN chiave = ?3 THEN 1 ELSE 0 END), 0) "
                               "FROM eventi WHERE chiave IN (?2, ?3) AND scade > ?4");
    // ?1 is used twice. An aggregate without GROUP BY yields one row even with no events, so the
    // account columns are null for an unknown email, and coalesce turns the empty sums into 0.
    q.bind(1, email)
        .bind(2, failures.storedKey(account))
        .bind(3, failures.storedKey(client))
        .bind(4, EventCounter::nowMs());
    if (q.step()) {
        if (!q.isNull(0))
            facts.account = StoredAccount{std::string(q.text(0)), q.integer(1) != 0};
        facts.byAccount = static_cast<int>(q.integer(2));
        facts.byAddress = static_cast<int>(q.integer(3));
    }
    q.reset();
    return facts;
}

// A wrong password gets Unknown even on a disabled account, so only the right password learns that
// the account is disabled. The cache is filled only after a successful derivation.
Credentials verifyAccount(const std::optional<StoredAccount> &account, std::string_view password)
{
    if (!account) {
        verifyPassword(password, decoyHash());
        return Credentials::Unknown;
    }
    const Credentials valid = account->active ? Credentials::Ok : Credentials::Disabled;
    if (verifiedCache().contains(account->hash, password))
        return valid;
    if (!verifyPassword(password, account->hash))
        return Credentials::Unknown;
    verifiedCache().insert(account->hash, password);
    return valid;
}

} // namespace

// Writes scheme$iterations$salt$hash with salt and hash in hex; a fresh random salt per call makes
// the same password hash differently each time.
std::string hashPassword(std::string_view password)
{
    std::array<unsigned char, kSaltBytes> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("generatore casuale non disponibile");
    const std::string saltHex = hexText(salt.data(), salt.size());
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + saltHex + "$" +
           derive(password, saltHex, kIterations);
}

bool verifyPassword(std::string_view password, std::string_view stored)
{
    // scheme$iterations$salt$hash
    const std::size_t a = stored.find('$');
    const std::size_t b = stored.find('$', a + 1);
    const std::size_t c = stored.find('$', b + 1);
    if (a == std::string_view::npos || b == std::string_view::npos || c == std::string_view::npos ||
        stored.substr(0, a) != kScheme)
        return false;
    int iterations = 0;
    const std::string_view count = stored.substr(a + 1, b - a - 1);
    if (std::from_chars(count.data(), count.data() + count.size(), iterations).ec != std::errc() ||
        iterations < 1)
        return false;
    // A wrong scheme, a missing field or an unusable count has already returned false without
    // deriving. A hash field of the wrong length fails the comparison.
    return equalConstantTime(derive(password, stored.substr(b + 1, c - b - 1), iterations),
                             stored.substr(c + 1));
}

void addUser(Database &db, std::string_view email, std::string_view password)
{
    // On an existing email the hash is replaced and the account is enabled again; creato keeps its
    // stored value.
    db.prepared("INSERT INTO utenti(email, hash, attivo, creato) VALUES (?1, ?2, 1, ?3) "
                "ON CONFLICT(email) DO UPDATE SET hash = excluded.hash, attivo = 1")
        .bind(1, email)
        .bind(2, hashPassword(password))
        .bind(3, utcNow())
        .run();
}

bool createUser(Database &db, std::string_view email, std::string_view password,
                std::string_view name)
{
    db.prepared("INSERT INTO utenti(email, hash, attivo, creato, nome) VALUES (?1, ?2, 1, ?3, ?4) "
                "ON CONFLICT(email) DO NOTHING")
        .bind(1, email)
        .bind(2, hashPassword(password))
        .bind(3, utcNow())
        .bind(4, name)
        .run();
    return db.changes() == 1;
}

Credentials checkCredentials(Database &db, std::string_view email, std::string_view password,
                             std::string_view address)
{
    if (email.empty())
        return Credentials::Unknown;
    LoginThrottle &throttle = loginThrottle();
    std::string account = "u:";
    // Only ASCII A to Z are lowered, so "Foo@x" and "foo@x" share one failure count; the account
    // lookup still uses the email as given.
    for (const char c : email)
        account += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const std::string client = "a:" + std::string(address);
    const LoginFacts facts = loginFacts(db, throttle.failures, email, account, client);
    const int byAccount = facts.byAccount;
    // Without an address there is no address count, and such a check is treated like one from an
    // address that failed lately.
    const int byAddress = address.empty() ? 0 : facts.byAddress;
    const bool addressFailedLately = address.empty() || byAddress > 0;
    // Refused before any derivation and without a new failure counted. Example: an account at 12
    // failures, checked from an address with 0, passes, waits the delay and is verified; with 1
    // failure, or no address, it is refused.
    if (byAddress >= kCheckedFailures || (byAccount >= kCheckedFailures && addressFailedLately))
        return Credentials::Unknown;
    if (std::max(byAccount, byAddress) >= kFreeFailures)
        std::this_thread::sleep_for(std::chrono::milliseconds(throttle.delayMs.load()));
    const Credentials result = verifyAccount(facts.account, password);
    // Ok and Disabled are not failures. A wrong password or a missing account counts against the
    // account and, when known, against the address.
    if (result == Credentials::Unknown) {
        throttle.failures.add(db, account);
        if (!address.empty())
            throttle.failures.add(db, client);
    }
    return result;
}

bool addressLockedOut(Database &db, std::string_view address)
{
    return loginThrottle().failures.count(db, "a:" + std::string(address)) >= kCheckedFailures;
}

void countAddressFailure(Database &db, std::string_view address)
{
    loginThrottle().failures.add(db, "a:" + std::string(address));
}

// Switching to the shared store does not carry over counts kept in memory; the database counts
// start from its own rows.
void configureLoginThrottle(std::chrono::seconds window, std::chrono::milliseconds delay,
                            bool sharedStore)
{
    loginThrottle().failures.setWindow(window);
    loginThrottle().failures.shareThroughDatabase(sharedStore);
    loginThrottle().delayMs = delay.count();
}

} // namespace tafserver
