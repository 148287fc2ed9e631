#pragma once

#include "core/survey/TriangleIndex.h"

#include <array>
#include <optional>
#include <vector>

namespace tavix {

// A fiducial triangle around a survey point.
struct Triangle
{
    std::array<int, 3> rows{}; // shown rows of the result, ordered by PF
    std::array<PfKey, 3> pf;
    double perimeter = 0; // metres
    bool inside = false;  // the point inside (or on a side); else outside one side
    double minAngle = 0;  // degrees
    // Sum of the three "Attendibilita_P" codes; nullopt when one is missing.
    std::optional<int> reliabilitySum;
};

struct TriangleSearchOptions
{
    double radius = 1500.0; // metres, every vertex within it of the point
    int count = 5;          // the best so many

    static constexpr double MinRadius = 1.0, MaxRadius = TriangleIndex::MaxRadius;
    static constexpr int MaxCount = 50;
    // Only the nearest so many PF within the radius are combined: a bound on the work when no
    // triangle is admissible (a point outside the PF), far beyond what a good triangle uses.
    static constexpr std::size_t MaxCandidates = 120;
};

// The admissible triangles of PF around `position`, best first. Admissible: the point inside,
// or outside exactly one side at a distance from that side (as a segment) of at most 30 % of
// its length; every angle at least 15 degrees (so collinear PF give none); the three in the
// position's plane and within the radius. Ranked by perimeter to the millimetre, then by the
// reliability sum (lower first; a triangle with a missing code after every one with all three,
// fewer missing first), then by the PF (sheet, then number). Throws tavix::Error with an Italian
// message for a radius or count outside the options' bounds or a position that is not a number.
std::vector<Triangle> searchTriangles(const TriangleIndex &index, const SurveyPosition &position,
                                      const TriangleSearchOptions &options = {});

// The rules in one Italian sentence, for the files' "#" line.
QString triangleRulesNote(const TriangleSearchOptions &options);

} // namespace tavix
