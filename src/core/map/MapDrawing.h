#pragma once

#include "core/geo/TafMapPoints.h"

#include <QSize>
#include <QTransform>

#include <functional>
#include <vector>

class QPainter;

namespace tavix {

// The pieces of the PF map drawn alike by the map window and by tavix-cli's picture, in
// device pixels.

// Points as dots coloured by reliability with a dark rim; with label, "PF/foglio" beside each.
// toDevice takes plane points (x east, y north) to the device.
void paintMapPoints(QPainter &painter, const QTransform &toDevice,
                    const std::vector<TafMapPoint> &points, const std::vector<int> &indexes,
                    const std::function<QString(int row)> &label);
void paintMapLegend(QPainter &painter);
void paintNorthArrow(QPainter &painter, QSize device);
void paintScaleBar(QPainter &painter, QSize device, double metresPerPixel);

} // namespace tavix
