#pragma once

#include "core/survey/PfKey.h"
#include "core/survey/PlaneReduction.h"
#include "core/survey/Tolerance.h"

#include <QString>

#include <map>
#include <optional>

namespace tavix {

class GaussBoagaConverter;
class MeasuredDistances;
class ResultTable;

enum class ReferenceKind { Misurata, Taf };
QString referenceName(ReferenceKind kind); // "MISURATA", "TAF"

// A distance measured now between two PF, checked against its reference.
//
// The reference is the archive's measured distance when it has one, else the plane distance of
// the TAF coordinates (Gauss-Boaga when both PF have them, else Cassini-Soldner of one origin).
// The surveyed distance is reduced to the plane first (when the pair has one) and the difference
// is reduced - reference, whichever the reference; a pair without coordinates but with a
// measured distance is compared as surveyed. The tolerance takes the surveyed distance.
struct DistanceCheck
{
    PfKey first, second;
    ReferenceKind reference = ReferenceKind::Taf;
    std::optional<double> tafDistance;     // when the two share a plane
    std::optional<double> archiveDistance; // the archive's measured distance
    double surveyed = 0;                   // as typed
    std::optional<double> reduced;         // when the two share a plane
    QString system;                        // the plane's name; empty when none
    PairHeight height;
    double difference = 0;
    double tolerance = 0;
    Verdict verdict = Verdict::Ok;
};

// Checks pairs of one TAF result with the archive's measured distances of the same comune.
// Keeps references to what it is given; one per thread, as PlaneReduction.
class DistanceChecker
{
public:
    DistanceChecker(const ResultTable &taf, const MeasuredDistances &measured,
                    const GaussBoagaConverter &converter, const PlaneReduction &reduction);

    // Throws tavix::Error with an Italian message naming the pair: a PF not in the result, a
    // surveyed distance that is not a positive number, or no measured distance and no common
    // plane (Gauss-Boaga of both, or Cassini-Soldner of one origin).
    DistanceCheck check(const PfKey &first, const PfKey &second, double surveyed,
                        Terrain terrain) const;

    int rowOf(const PfKey &pf) const; // shown row of the result, -1 when absent

private:
    void reduce(DistanceCheck &c, int row1, int row2) const;

    const ResultTable &m_taf;
    const MeasuredDistances &m_measured;
    const GaussBoagaConverter &m_converter;
    const PlaneReduction &m_reduction;
    std::map<PfKey, int> m_rows;
};

} // namespace tavix
