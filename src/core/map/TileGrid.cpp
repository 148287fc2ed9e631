/*
 * Maps a scale to a grid level, and a plane rectangle to the keys of the tiles that cover it.
 * Level z has 0.125 × 2^z metres per pixel, and a tile's side is that times TilePixels.
 */
#include "core/map/TileGrid.h"

#include <algorithm>
#include <cmath>

namespace tavix {

namespace {
constexpr double FinestMetresPerPixel = 0.125;
}

double levelMetresPerPixel(int level)
{
    // Level 3 gives 0.125 × 8 = 1 m per pixel, a 256 m tile.
    return std::ldexp(FinestMetresPerPixel, level);
}

int levelFor(double metresPerPixel)
{
    if (!(metresPerPixel > 0))
        return 0;
    // Rounds in log2: 0.7 m per pixel gives log2(5.6) ≈ 2.49, so level 2 (0.5 m); the result is
    // clamped to 0..MaxTileLevel.
    const double level = std::log2(metresPerPixel / FinestMetresPerPixel);
    return std::clamp(int(std::lround(level)), 0, MaxTileLevel);
}

QRectF tileRect(const TileKey &key)
{
    const double side = levelMetresPerPixel(key.level) * TilePixels;
    return {double(key.column) * side, double(key.row) * side, side, side};
}

std::vector<TileKey> tilesCovering(const QRectF &plane, int level, int maxTiles)
{
    const double side = levelMetresPerPixel(level) * TilePixels;
    const QRectF r = plane.normalized();
    if (!std::isfinite(r.left()) || !std::isfinite(r.right()) || !std::isfinite(r.top()) ||
        !std::isfinite(r.bottom()) || r.isEmpty())
        return {};
    // ceil − 1 keeps an edge that falls on a tile boundary from adding a column: 0..512 m at 256 m
    // tiles gives columns 0 and 1.
    const double c0 = std::floor(r.left() / side), c1 = std::ceil(r.right() / side) - 1;
    const double r0 = std::floor(r.top() / side), r1 = std::ceil(r.bottom() / side) - 1;
    // The count is checked in doubles before any key is built, so a huge rectangle allocates
    // nothing.
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > maxTiles)
        return {};
    std::vector<TileKey> keys;
    for (auto row = (long long)r0; row <= (long long)r1; ++row)
        for (auto column = (long long)c0; column <= (long long)c1; ++column)
            keys.push_back({level, column, row});
    return keys;
}

QString tileName(const TileKey &key)
{
    return QStringLiteral("%1/%2/%3").arg(key.level).arg(key.column).arg(key.row);
}

} // namespace tavix
