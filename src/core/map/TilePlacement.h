#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace tavix {

// Where an image of a base layer lies on the map: the exact transformation of a lattice of its
// points into the map's plane. When one affine transformation puts every lattice point within
// half a pixel it is drawn with it; else each lattice cell is drawn with its own
// transformation (a warp).
struct TilePlacement
{
    static constexpr int Cells = 8; // lattice cells per side

    QSize imageSize;
    // Image pixel -> plane (x east, y north); valid only when !warped.
    QTransform affine;
    // (Cells + 1)² plane points, row by row from the image's top left.
    std::vector<QPointF> lattice;
    double residualPixels = 0; // of the affine transformation, at the worst lattice point
    bool warped = false;

    // Where an image pixel falls in the plane.
    QPointF planeOf(QPointF pixel) const;
    // Draws the image; toDevice takes plane points (x east, y north) to the painter's device.
    void paint(QPainter &painter, const QImage &image, const QTransform &toDevice) const;
};

using CrsToPlane = std::function<std::optional<QPointF>(QPointF)>;

// The placement of an image that covers crsBox (x east or longitude, y north or latitude) at
// this size; nullopt when a lattice point has no place in the plane.
std::optional<TilePlacement> placeImage(QSize imageSize, const QRectF &crsBox,
                                        const CrsToPlane &toPlane);

} // namespace tavix
