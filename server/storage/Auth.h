#pragma once
// Accounts: salted PBKDF2-HMAC-SHA256 hashes, and the credentials check of every query.

#include <chrono>
#include <string>
#include <string_view>

namespace tafserver {

class Database;

std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, std::string_view stored);

// Creates the account or sets a new password.
void addUser(Database &db, std::string_view email, std::string_view password);
// Creates the account with the technician's name; false, changing nothing, when the address is
// already registered (in any letter case).
bool createUser(Database &db, std::string_view email, std::string_view password,
                std::string_view name);

enum class Credentials { Ok, Unknown, Disabled };

// A successful check is remembered for the process (keyed on the stored hash, so a new password
// takes effect at once), which keeps PBKDF2 off the path of every query.
// Wrong passwords are counted per client address and per account. The guessing address is
// throttled hard: after 5 within the window each of its checks waits `delay` first, after 10 it
// gets Unknown without a check. The account only softly: after 5 every check of it waits, after
// 10 it is refused unchecked only to addresses that failed lately (or checks without one), so
// a stranger cannot lock its owner out. An unknown account costs the same time as a known one.
Credentials checkCredentials(Database &db, std::string_view email, std::string_view password,
                             std::string_view address = {});

// For checks that are not passwords (tokens): whether `address` is refused for guessing, and a
// failure counted against it.
bool addressLockedOut(Database &db, std::string_view address);
void countAddressFailure(Database &db, std::string_view address);

// `sharedStore`: the failures are counted in the database, so every node of the service sees
// them (a store shared by several nodes); otherwise in this process's memory.
void configureLoginThrottle(std::chrono::seconds window, std::chrono::milliseconds delay,
                            bool sharedStore = false);

} // namespace tafserver
