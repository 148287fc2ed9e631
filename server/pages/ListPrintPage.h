#pragma once
// The list print page: the client posts "user", "pwd" and the file "stampa_taf" (its shown rows,
// one line each, values joined by "##", in Windows-1252, sent as Base64) and gets back a
// printable HTML page of the list.

#include "pages/Upload.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tafserver {

class Database;

// The list file as lines of values: the header (field names) and the rows, each split on "##".
// A value that itself held "##" or a line break simply splits its row further. The values are
// views into the text parsed, which must outlive the list.
struct ListFile
{
    std::vector<std::string_view> fields;
    std::vector<std::vector<std::string_view>> rows;
    bool tooLarge = false; // more than the cells asked for: parsing stopped there
};

// Far more than the client's largest list (a whole comune, some twenty fields a row), far less
// than a body of nothing but separators would make.
constexpr std::size_t kMaxListCells = 1'000'000;
constexpr std::size_t kMaxListPage = 48 * 1024 * 1024;

ListFile parseListFile(std::string_view utf8, std::size_t maxCells = kMaxListCells);

// Asked between rows: false when the client has gone and the work can stop.
using StillWanted = std::function<bool()>;

// The page for a list; `comuni` are the names shown in its heading, `date` the day printed.
// Empty when it would pass `maxSize` or the client stopped waiting.
std::string listPage(const ListFile &list, const std::vector<std::string> &comuni,
                     const std::string &date, std::size_t maxSize = kMaxListPage,
                     const StillWanted &stillWanted = {});

// The whole answer of the page: the list, or a short page saying why there is none
// (credentials refused, no readable list, a list too large).
std::string listPrintAnswer(Database &db, const FormFields &form, const std::string &address = {},
                            const StillWanted &stillWanted = {});

// A plain number written with three decimals, rounded half away from zero on its digits as
// the client's grid does; anything else unchanged.
std::string threeDecimals(std::string_view value);

} // namespace tafserver
