#pragma once
// One line of a file of measured distances between two PF of a comune: 81 fixed columns,
// Windows-1252, laid out like the TAF records (server/README.md shows the columns). Parsing
// checks every field and puts the smaller (foglio, PF) first, so both orders are one pair.

#include <optional>
#include <string>
#include <string_view>

namespace tafserver {

struct PfEnd
{
    int foglio = 0;
    char allegato = ' '; // blank when none
    int pf = 0;

    std::string sheet() const; // canonical, as the archive keys it ("0120", "A34B")
};

struct MeasuredDistance
{
    std::string codice;  // 4 characters
    std::string sezione; // empty or one letter
    PfEnd first;         // the smaller (sheet, PF)
    PfEnd second;
    double distanza = 0;       // horizontal, metres
    std::optional<double> sqm; // mean square error, metres; nullopt when not given
    std::string protocollo;    // UTF-8, trimmed
    std::string data;          // date of the survey, YYYY-MM-DD
};

constexpr int kDistanceLineLength = 81;
// Far beyond any pair a survey measures (PF within a few kilometres), still a bound.
constexpr double kMaxMeasuredDistance = 10'000.0;
constexpr double kMaxDistanceSqm = 1.0;
constexpr int kFirstSurveyYear = 1900;

// nullopt with an Italian reason when the line cannot be taken. `today` (YYYY-MM-DD) bounds the
// survey's date.
std::optional<MeasuredDistance> parseDistanceLine(std::string_view line, std::string_view today,
                                                  std::string &reason);
// The line of a distance (Windows-1252, without its line end).
std::string formatDistanceLine(const MeasuredDistance &distance);

} // namespace tafserver
