#pragma once

#include "core/geo/GaussBoaga.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>

namespace tavix {

// Between a Gauss-Boaga plane (EPSG:3003/3004) and the CRS of a base layer through PROJ, both
// sides x east (or longitude), y north (or latitude), with the transformation PROJ chooses by
// area without grids. Not thread-safe.
class CrsTransform
{
public:
    CrsTransform(Fuso fuso, int epsg); // throws tavix::Error when PROJ cannot do it
    ~CrsTransform();
    CrsTransform(const CrsTransform &) = delete;
    CrsTransform &operator=(const CrsTransform &) = delete;

    int epsg() const { return m_epsg; }
    std::optional<QPointF> toCrs(QPointF plane) const;
    std::optional<QPointF> toPlane(QPointF crs) const;
    // The box in the CRS that holds the whole plane rectangle (edges densified).
    std::optional<QRectF> boxInCrs(const QRectF &plane) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_epsg;
};

// Whether the EPSG database gives the CRS north (or latitude) as its first axis; false for a
// code PROJ does not know.
bool epsgNorthFirst(int epsg);

} // namespace tavix
