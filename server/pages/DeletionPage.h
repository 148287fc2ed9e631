#pragma once
// The deletion request page shown inside the program: the form for the signed-in user, and the
// confirmation. Self-contained, no scripts; every echoed value is escaped.

#include "pages/ImageRequests.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tafserver {

class Database;

// What a page handler answers: an HTML page, or a plain-text refusal with its status.
struct PageAnswer
{
    int status = 200;
    std::string body;
    bool html = true;
};

// GET with the query "user=…&gettone=…" (Windows-1252, percent-encoded, as the program sends
// it): the form only with the account's request token; an unknown account, a missing or stale
// token get the same page.
PageAnswer deletionRequestGet(Database &db, std::string_view query, const std::string &address);
// POST of the form (UTF-8, urlencoded), which carries the token on.
PageAnswer deletionRequestPost(Database &db, const std::filesystem::path &root,
                               std::string_view contentType, std::string_view body,
                               const std::string &address);

std::string deletionFormPage(const DeletionFields &fields, const DeletionErrors &errors = {});
std::string deletionUnknownUserPage();
std::string deletionDonePage(const DeletionFields &fields, long long id);

} // namespace tafserver
