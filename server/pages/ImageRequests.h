#pragma once
// Requests to replace or delete a point's image: filed by users (the replacement from the
// program, the deletion from its web page), kept pending, and decided by the archive's keeper.

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tafserver {

class Database;

using RequestFields = std::map<std::string, std::string>;

// The replacement request page (multipart: user, comune, sezione, foglio, pf, motivazione,
// tipoimg, img_replace as Base64 PNG). Empty text never: the answer is the message for the user.
// `accepted` tells whether the request was stored.
std::string fileReplacementRequest(Database &db, const std::filesystem::path &root,
                                   const RequestFields &form, const std::string &address,
                                   bool *accepted = nullptr);

// What the deletion request form holds, as typed (UTF-8).
struct DeletionFields
{
    std::string user;
    std::string comune;
    std::string sezione;
    std::string foglio;
    std::string pf;
    std::string tipo; // "0".."3"
    std::string motivazione;
    std::string gettone; // the account's request token, carried by the form
};
struct DeletionErrors
{
    std::string point; // the point and the image do not name a stored image
    std::string motivazione;
    bool any() const { return !point.empty() || !motivazione.empty(); }
};
DeletionFields deletionFields(const std::map<std::string, std::string> &form);
// Why the account may not file one more request now (too many pending, or their images too
// large); empty when it may.
std::string quotaRefusal(Database &db, const std::filesystem::path &root, const std::string &user);
// Checks and stores; the number of the stored request, or 0 with `errors` filled.
long long fileDeletionRequest(Database &db, const DeletionFields &fields, DeletionErrors &errors,
                              const std::string &address);

// The keeper's side.
void listRequests(Database &db, std::ostream &out);
enum class Decision { Accept, Reject };
// Throws std::runtime_error with an Italian message when the request is unknown, already
// decided, or cannot be carried out; on success prints what was done with its time.
void decideRequest(Database &db, const std::filesystem::path &root, long long id, Decision decision,
                   std::ostream &out);

} // namespace tafserver
