/*
 * Reads each file line by line and parses every line, upserting the good ones inside the one
 * transaction importDistanceFiles opens. After the first refused line in any file, later lines are
 * only checked and the transaction is not committed. The upsert's WHERE turns an identical row
 * into no change, so changes() counts real updates and the generation is bumped only when
 * something changed.
 */
#include "storage/MeasuredDistanceImport.h"

#include "storage/AnswerCache.h"
#include "storage/Database.h"
#include "storage/MeasuredDistanceLine.h"

#include <ctime>
#include <fstream>
#include <ostream>
#include <stdexcept>

namespace tafserver {
namespace {

// Only values that differ count as a change, so loading the same file again changes nothing.
constexpr std::string_view kUpsert = R"sql(
INSERT INTO distanze_misurate (codice, sezione, foglio1, pf1, foglio2, pf2, distanza, sqm,
                               protocollo, data_rilievo)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)
ON CONFLICT (codice, sezione, foglio1, pf1, foglio2, pf2) DO UPDATE SET
    distanza = excluded.distanza, sqm = excluded.sqm, protocollo = excluded.protocollo,
    data_rilievo = excluded.data_rilievo
WHERE distanze_misurate.distanza IS DISTINCT FROM excluded.distanza
   OR distanze_misurate.sqm IS DISTINCT FROM excluded.sqm
   OR distanze_misurate.protocollo IS DISTINCT FROM excluded.protocollo
   OR distanze_misurate.data_rilievo IS DISTINCT FROM excluded.data_rilievo
)sql";

constexpr int kReportedPerFile = 20;
// Far longer than a line of the layout: a file without line ends is refused, not swallowed.
constexpr std::size_t kMaxLineBytes = 1024;

// The next line without its '\n', at most kMaxLineBytes of it; false at the end of the file.
// `tooLong` tells that the rest of the line was skipped.
bool readLine(std::istream &in, std::string &line, bool &tooLong)
{
    line.clear();
    tooLong = false;
    int c = 0;
    // Bytes past kMaxLineBytes are read and dropped, so a huge line costs no memory. A trailing
    // '\r' stays in the line for the caller.
    while ((c = in.get()) != std::char_traits<char>::eof() && c != '\n') {
        if (line.size() < kMaxLineBytes)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
    // A last line without '\n' still counts. Only a read that finds nothing at the end of the file
    // returns false.
    return c == '\n' || !line.empty() || tooLong;
}

void store(Database &db, const MeasuredDistance &d)
{
    Statement &q = db.prepared(kUpsert);
    q.bind(1, d.codice).bind(2, d.sezione);
    q.bind(3, d.first.sheet()).bind(4, d.first.pf).bind(5, d.second.sheet()).bind(6, d.second.pf);
    q.bind(7, d.distanza);
    if (d.sqm)
        q.bind(8, *d.sqm);
    else
        q.bindNull(8);
    q.bind(9, d.protocollo).bind(10, d.data);
    q.run();
}

void importFile(Database &db, const std::string &path, std::string_view today,
                DistanceImportResult &result, std::ostream &log)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("impossibile leggere " + path);
    std::string line;
    std::string reason;
    bool tooLong = false;
    long number = 0;
    long refusedHere = 0;
    while (readLine(in, line, tooLong)) {
        ++number;
        // Lines made only of spaces, '\r' and '\x1a' are skipped rather than refused, so CRLF
        // blank lines and the old end mark pass.
        if (!tooLong && line.find_first_not_of(" \r\x1a") == std::string::npos)
            continue; // blank lines and the old end-of-file mark
        const auto distance = tooLong ? std::nullopt : parseDistanceLine(line, today, reason);
        if (!distance) {
            // Only the first kReportedPerFile refusals of each file are logged; the count of the
            // rest is printed after the loop.
            if (++refusedHere <= kReportedPerFile)
                log << path << ": riga " << number << ": "
                    << (tooLong ? "riga troppo lunga" : reason) << '\n';
            continue;
        }
        ++result.read;
        // result.refused holds earlier files' refusals, so a wrong line in the first file also
        // stops storing for all later files.
        if (result.refused + refusedHere == 0) { // once refused, only checked
            store(db, *distance);
            result.changed += db.changes();
        }
    }
    if (in.bad())
        throw std::runtime_error("errore di lettura di " + path);
    if (refusedHere > kReportedPerFile)
        log << path << ": altre " << refusedHere - kReportedPerFile << " righe non valide\n";
    result.refused += refusedHere;
}

} // namespace

DistanceImportResult importDistanceFiles(Database &db, const std::vector<std::string> &paths,
                                         std::string_view today, std::ostream &log)
{
    DistanceImportResult result;
    Transaction transaction(db);
    for (const std::string &path : paths)
        importFile(db, path, today, result, log);
    if (result.refused > 0) {
        // Rows stored before the first refusal do not survive, so no change is reported.
        result.changed = 0;
        return result; // rolled back
    }
    // Loading the same files again leaves changed at 0, and the generation is not bumped.
    if (result.changed > 0)
        bumpDataGeneration(db);
    transaction.commit();
    return result;
}

std::string localDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // text holds the ten characters of YYYY-MM-DD plus the terminator.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

} // namespace tafserver
