#pragma once
// What every query handler receives and returns, and the checks they share.

#include "common/Packet.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tafserver {

class Database;
struct CachedAnswer;

struct QueryRequest
{
    Database &db;
    const std::map<std::string, std::string> &params; // decoded, UTF-8
    std::string base;         // the service's configured address ("https://host/"), never Host
    std::string address = {}; // the client's, for the login throttle

    // The value of a parameter; empty when it is missing.
    const std::string &get(std::string_view key) const;
};

struct Answer
{
    int status = 200;
    std::string body;
    // The body when the answer cache holds it (then `body` is empty): sent without a copy.
    std::shared_ptr<const std::string> sharedBody = {};
    std::string contentType = "application/xml; charset=UTF-8";
    // The body's gzip form when it was made once for many requests (a cached answer); else a
    // client that accepts gzip gets the body compressed when it is sent.
    std::shared_ptr<const std::string> gzipBody = {};
    std::string refusal; // why the rows were withheld (logged and sent as a header)
};

using QueryHandler = Answer (*)(const QueryRequest &);

Answer packetAnswer(std::string packet);
// A cached packet, with its gzip form.
Answer packetAnswer(const CachedAnswer &cached);
// A packet of the given fields with no rows, and the reason.
Answer refused(const std::vector<FieldDef> &fields, std::string reason);

// The request's "user"/"pwd" name an active account.
bool credentialsValid(const QueryRequest &request);
// "filename" is empty or one of the region files.
bool filenameValid(const QueryRequest &request);
// The checks every per-comune query makes first ("filename", then the account): the refusal with
// the given fields, or nullopt when the request may go on.
std::optional<Answer> refusal(const QueryRequest &request, const std::vector<FieldDef> &fields);

struct ComuneCode
{
    std::string base;    // 4 characters
    std::string section; // empty or one letter
};
// "H501" or "M320A"; nullopt for anything else.
std::optional<ComuneCode> parseComune(std::string_view text);
// The canonical four-character sheet ("0120", "A34B"); lower case accepted.
std::optional<std::string> parseSheet(std::string_view text);
// One or two digits, 1..99.
std::optional<int> parsePf(std::string_view text);
std::optional<int> parseSmallNumber(std::string_view text);

} // namespace tafserver
