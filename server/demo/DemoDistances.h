#pragma once
// Measured distances for the demo archive: a few surveys per comune, each measuring the pairs
// among a PF and its nearest neighbours, the distance being the plane distance of the Gauss-Boaga
// coordinates plus a field error, most within the urban tolerance and about 1 in 15 clearly
// outside it. Written as a file of the import layout and loaded through the importer, as the TAF
// records are. Every comune gets a dense cluster of surveys around the middle of its points (the
// centre of ROMA: any triangle there has measured sides).

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace tafserver {

class Database;

// `codes` are comune codes (4 characters, or 5 with the section) already in the archive; the
// file is written into `folder`. Returns the number of pairs loaded.
long seedDemoDistances(Database &db, const std::vector<std::string> &codes,
                       const std::filesystem::path &folder, std::ostream &log);

} // namespace tafserver
