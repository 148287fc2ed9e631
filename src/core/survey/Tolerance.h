#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tavix {

// The terrains of the 1988 rules for survey updates, each with its tolerance on a distance.
enum class Terrain { Urbano, Pianeggiante, Accidentato };

// "urbano", "pianeggiante", "accidentato" (any case, blanks around); nullopt for anything else.
std::optional<Terrain> parseTerrain(QStringView text);
QString terrainName(Terrain terrain); // the same words, lower case

// The largest admissible difference, in metres, for a distance `measured` now (the surveyor's
// horizontal distance as typed, not its reduction): 300 m itself still takes the formula, so
// the tolerance jumps just above it (urbano 0.44 -> 0.45 m).
double tolerance(Terrain terrain, double measured);

enum class Verdict { Ok, FuoriTolleranza };
// OK when |difference| <= tolerance, both compared as printed (to the millimetre), so that a
// difference shown equal to the tolerance is never out of it.
Verdict verdictOf(double difference, double toleranceMetres);
QString verdictText(Verdict verdict); // "OK", "FUORI TOLLERANZA"

} // namespace tavix
