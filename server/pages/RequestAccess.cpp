/*
 * Decides who may file an image request: by password, or by a service token whose subject is a
 * fixed prefix plus the lower-cased address. Because of that subject, tokens verify whatever the
 * address's letter case. Failed token checks count against the client's address.
 */
#include "pages/RequestAccess.h"

#include "pages/ImageTokens.h"
#include "storage/Auth.h"
#include "storage/Database.h"

namespace tafserver {
namespace {

std::string subjectOf(std::string_view email)
{
    std::string subject = "richieste|";
    for (const char c : email)
        subject += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return subject;
}

} // namespace

bool userMayRequest(Database &db, const std::string &user)
{
    if (user.empty())
        return false;
    Statement &q = db.prepared("SELECT attivo FROM utenti WHERE email = ?1");
    q.bind(1, user);
    const bool active = q.step() && q.integer(0) != 0;
    q.reset();
    return active;
}

std::string requestToken(std::string_view email)
{
    return serviceToken(subjectOf(email), kRequestTokenLifetime);
}

bool requestAllowed(Database &db, const std::string &user,
                    const std::optional<std::string> &password, std::string_view token,
                    const std::string &address)
{
    if (password)
        return checkCredentials(db, user, *password, address) == Credentials::Ok;
    // A locked-out address is refused before its token is read, and without counting another
    // failure.
    if (addressLockedOut(db, address))
        return false;
    if (!user.empty() && serviceTokenValid(token, subjectOf(user)) && userMayRequest(db, user))
        return true;
    countAddressFailure(db, address);
    return false;
}

} // namespace tafserver
