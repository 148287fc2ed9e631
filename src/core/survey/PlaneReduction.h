#pragma once

#include "core/geo/GaussBoaga.h"

#include <memory>
#include <optional>

namespace tavix {

// The mean height of a pair of PF for the reduction: the mean of both "Quota" when both are
// known, else 0 (fromArchive false), which the output must say.
struct PairHeight
{
    double metres = 0;
    bool fromArchive = false;
};
PairHeight pairHeight(std::optional<double> quota1, std::optional<double> quota2);

struct Reduction
{
    double reduced = 0;  // metres on the plane of the pair's system
    double latitude = 0; // degrees on the Monte Mario datum, for the radius
    double radius = 0;   // sqrt(M*N) of the Hayford ellipsoid at that latitude, metres
    double scale = 1;    // the projection's point scale factor; 1 for Cassini-Soldner
};

// A horizontal distance measured on the ground reduced to the plane the TAF coordinates live
// on: to the Hayford (International 1924) ellipsoid at the pair's mean height, then for
// Gauss-Boaga by the scale factor at the pair's midpoint. Uses PROJ (EPSG:3003/3004, Monte
// Mario) for the ellipsoid, the midpoint's latitude and the scale factor. Not thread-safe: one
// per thread.
class PlaneReduction
{
public:
    PlaneReduction(); // throws tavix::Error when PROJ lacks its database
    ~PlaneReduction();
    PlaneReduction(const PlaneReduction &) = delete;
    PlaneReduction &operator=(const PlaneReduction &) = delete;

    // The pair's midpoint in the plane of `fuso`; nullopt when PROJ cannot place it.
    std::optional<Reduction> gaussBoaga(double horizontal, double height, Fuso fuso, double east,
                                        double north) const;
    // Cassini-Soldner origins are local and carry no latitude: the radius is taken at
    // CassiniLatitude, which across Italy (36.6-47.1 N) moves the result by less than 0.1 mm
    // per kilometre at 1,000 m of height.
    Reduction cassini(double horizontal, double height) const;
    static constexpr double CassiniLatitude = 42.0;

    double meanRadius(double latitudeDegrees) const; // sqrt(M*N), metres

    // The method in one Italian sentence, for the files' "#" line and the printed report.
    static QString methodNote();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tavix
