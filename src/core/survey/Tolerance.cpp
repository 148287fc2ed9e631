/*
 * Holds the tolerance table for the three terrains and compares a difference against it at
 * millimetre precision.
 */
#include "core/survey/Tolerance.h"

#include <cmath>

namespace tavix {

namespace {

struct TerrainRule
{
    Terrain terrain;
    const char *name;
    double base;     // metres, up to FormulaLimit
    double perMetre; // of the measured distance, up to FormulaLimit
    double beyond;   // metres, above FormulaLimit
};

constexpr double FormulaLimit = 300.0;

// clang-format off
constexpr TerrainRule Rules[] = {
    {Terrain::Urbano,       "urbano",       0.05, 0.0013, 0.45},
    {Terrain::Pianeggiante, "pianeggiante", 0.05, 0.0016, 0.55},
    {Terrain::Accidentato,  "accidentato",  0.10, 0.0020, 0.70},
};
// clang-format on

const TerrainRule &ruleOf(Terrain terrain)
{
    // Rules is indexed by the enum's value, so its rows must stay in the enum's order.
    return Rules[int(terrain)];
}

long long millimetres(double metres)
{
    return std::llround(metres * 1000.0);
}

} // namespace

std::optional<Terrain> parseTerrain(QStringView text)
{
    const QStringView word = text.trimmed();
    for (const TerrainRule &r : Rules)
        if (word.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0)
            return r.terrain;
    return std::nullopt;
}

QString terrainName(Terrain terrain)
{
    return QLatin1String(ruleOf(terrain).name);
}

double tolerance(Terrain terrain, double measured)
{
    const TerrainRule &r = ruleOf(terrain);
    // For pianeggiante at 100 m the tolerance is 0.05 + 0.0016 x 100 = 0.21 m.
    return measured <= FormulaLimit ? r.base + r.perMetre * measured : r.beyond;
}

Verdict verdictOf(double difference, double toleranceMetres)
{
    // A NaN or infinite value is out of tolerance.
    if (!std::isfinite(difference) || !std::isfinite(toleranceMetres))
        return Verdict::FuoriTolleranza;
    // Both sides are rounded to whole millimetres, so a difference of 0.4404 m becomes 440 mm and
    // passes a 0.44 m tolerance.
    return std::llabs(millimetres(difference)) <= millimetres(toleranceMetres)
               ? Verdict::Ok
               : Verdict::FuoriTolleranza;
}

QString verdictText(Verdict verdict)
{
    return verdict == Verdict::Ok ? QStringLiteral("OK") : QStringLiteral("FUORI TOLLERANZA");
}

} // namespace tavix
