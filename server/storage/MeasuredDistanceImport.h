#pragma once
// Loads files of measured distances (MeasuredDistanceLine.h) into the archive. Every line of
// every file is checked; any wrong line refuses the whole load, so the archive never holds half
// a file. A pair already in the archive, or given twice, takes the last values read.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tafserver {

class Database;

struct DistanceImportResult
{
    long read = 0;    // distance lines read
    long changed = 0; // pairs added or given new values
    long refused = 0; // wrong lines: nothing was loaded when any
};

// One transaction for all the files. Wrong lines are reported on `log` as "FILE: riga N: ..."
// (the first few per file). `today` (YYYY-MM-DD) bounds the dates. Throws std::runtime_error
// when a file cannot be read, DbError when the database fails: nothing is loaded then either.
DistanceImportResult importDistanceFiles(Database &db, const std::vector<std::string> &paths,
                                         std::string_view today, std::ostream &log);

// Today's local date as YYYY-MM-DD.
std::string localDate();

} // namespace tafserver
