#pragma once
// Printed cards are private: each document is kept for the account that printed it, below
// "schede/<digest of the account>/" (a keyed digest: not guessed, not shared between accounts),
// never served as a file, read back only with that account's credentials
// (stampe/scheda.php?tipoquery=scheda_stampata&documento=NAME&user=&pwd=), and swept a day
// after it was made.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace tafserver {

class Database;

inline constexpr std::chrono::hours kPrintedCardLifetime{24};

// "schede/<digest>/<documentName>" below the root, for the account `email` (any letter case).
std::string printedCardPath(std::string_view email, std::string_view documentName);

// Removes the printed cards older than `maxAge` and the account folders left empty; how many
// documents went. Runs at most once an hour unless `now` is set (start-up).
int sweepPrintedCards(const std::filesystem::path &root, std::chrono::seconds maxAge,
                      bool now = false);

struct PrintedCardAnswer
{
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=UTF-8";
};

// The fetch page: the document `documento` printed by the account of "user"/"pwd" (checked like
// a login, counted against `address`), or an Italian message.
PrintedCardAnswer printedCardGet(Database &db, const std::filesystem::path &root,
                                 std::string_view query, const std::string &address);

} // namespace tafserver
