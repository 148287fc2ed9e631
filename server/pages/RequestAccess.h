#pragma once
// Who may file an image request: the account's password, or a short-lived token the service
// issued to the account after a login (query.php?tipoquery=gettone_richieste), so that the
// deletion page opened in the program's window needs no password in its address.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tafserver {

class Database;

inline constexpr std::chrono::minutes kRequestTokenLifetime{30};

// Whether the user may ask at all (a registered, active account).
bool userMayRequest(Database &db, const std::string &user);

// A token for the account `email` (any letter case), valid for kRequestTokenLifetime.
std::string requestToken(std::string_view email);

// Whether `user` may file a request: with `password` when one was sent (checked like a login,
// counted against `address`), else with a valid token of an active account. A bad token counts
// as a failure of the address, and an address locked out for guessing is refused.
bool requestAllowed(Database &db, const std::string &user,
                    const std::optional<std::string> &password, std::string_view token,
                    const std::string &address);

} // namespace tafserver
