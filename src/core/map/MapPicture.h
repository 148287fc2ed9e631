#pragma once

#include "core/geo/TafMapPoints.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>

namespace tavix {

class BaseLayer;
class ResultTable;

// The PF map of a result as a picture, drawn offscreen with the window's pieces: the base
// layer, the points with their labels, the zone circle, the legend, north arrow, scale bar and
// the layer's credits; and its world file in the map's Gauss-Boaga plane.
struct MapFrame
{
    QSize size;
    Fuso fuso = Fuso::Ovest;
    QRectF planeView; // x east, y north
    double metresPerPixel = 1;
    QTransform planeToImage() const;
    int epsg() const { return fuso == Fuso::Ovest ? 3003 : 3004; }
    // The six lines of an ESRI world file: pixel size, rotations, the upper left pixel's centre.
    QString worldFile() const;
};

struct MapZone
{
    QPointF centre; // Gauss-Boaga of the map's plane (x east, y north)
    double radius = 0;
};

// The frame that shows every point and the zone with the window's margin; nullopt when there
// is nothing to show.
std::optional<MapFrame> frameMap(const TafMapPoints &points, const std::optional<MapZone> &zone,
                                 QSize size);

void paintMapPicture(QPainter &painter, const MapFrame &frame, const TafMapPoints &points,
                     const ResultTable &table, const std::optional<MapZone> &zone,
                     BaseLayer *baseLayer);

} // namespace tavix
