#pragma once

#include "core/survey/PfKey.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

namespace tavix {

// A distance measured now between two PF, as typed: "FOGLIO/PF:FOGLIO/PF=METRES".
struct MeasuredEntry
{
    PfKey first, second;
    double metres = 0;
};

// A PF as a user types it, "FOGLIO/PF": the sheet is written as the archive writes it ("200"
// becomes "0200") when the sheet rules accept it; nullopt when it cannot name a PF.
std::optional<PfKey> parseTypedPf(QStringView text);

// Metres typed with "." or "," as decimal separator; nullopt when not a finite number.
std::optional<double> parseTypedMetres(QStringView text);

// "FOGLIO/PF:FOGLIO/PF=METRES"; the Italian reason when it is malformed, names the same PF
// twice, or the distance is not greater than zero.
std::variant<MeasuredEntry, QString> parseMeasuredEntry(QStringView text);

struct NorthEast
{
    double north = 0, east = 0;
};
// "NORD,EST": two numbers written with "."; nullopt otherwise.
std::optional<NorthEast> parseNorthEast(QStringView text);

} // namespace tavix
