#pragma once

#include <QRectF>
#include <QString>

#include <vector>

namespace tavix {

// Base layer tiles lie on a fixed grid of the map's Gauss-Boaga plane: at level z a pixel is
// 0.125 m × 2^z and a tile TilePixels pixels, counted from the plane's origin (column east,
// row north). The same view therefore always asks for the same images, which the cache and the
// server's own cache can reuse.
struct TileKey
{
    int level = 0;
    long long column = 0;
    long long row = 0;
    friend bool operator==(const TileKey &, const TileKey &) = default;
};

constexpr int TilePixels = 256;
constexpr int MaxTileLevel = 16;

double levelMetresPerPixel(int level);
// The level whose pixels are nearest the view's (within a factor √2).
int levelFor(double metresPerPixel);
// The tile's rectangle in the plane (x east, y north: top() is its south edge).
QRectF tileRect(const TileKey &key);
// The tiles that cover the rectangle, row by row; empty when they would be more than maxTiles.
std::vector<TileKey> tilesCovering(const QRectF &plane, int level, int maxTiles);
QString tileName(const TileKey &key); // "z/column/row"

} // namespace tavix
