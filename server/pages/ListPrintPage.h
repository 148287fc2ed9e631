#pragma once
// The list print page: the client posts "user", "pwd" and the file "stampa_taf" (its shown rows,
// one line each, values joined by "##", in Windows-1252, sent as Base64) and gets back a
// printable HTML page of the list.

#include "pages/Upload.h"

#include <string>
#include <string_view>
#include <vector>

namespace tafserver {

class Database;

// The list file as lines of values: the header (field names) and the rows, each split on "##".
// A value that itself held "##" or a line break simply splits its row further.
struct ListFile
{
    std::vector<std::string> fields;
    std::vector<std::vector<std::string>> rows;
};
ListFile parseListFile(std::string_view utf8);

// The page for a list; `comuni` are the names shown in its heading, `date` the day printed.
std::string listPage(const ListFile &list, const std::vector<std::string> &comuni,
                     const std::string &date);

// The whole answer of the page: the list, or a short page saying why there is none
// (credentials refused, no readable list).
std::string listPrintAnswer(Database &db, const FormFields &form);

// A plain number written with three decimals, rounded half away from zero on its digits as
// the client's grid does; anything else unchanged.
std::string threeDecimals(std::string_view value);

} // namespace tafserver
