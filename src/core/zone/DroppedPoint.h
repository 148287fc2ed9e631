#pragma once

#include <QMap>
#include <QString>

namespace tavix {

// The coordinates a row dropped on the zone or distance window gives, as its two fields show
// them: the Gauss-Boaga pair (NordGauss, EstGauss, "######0.000") when `useGauss`, otherwise
// the Cassini pair (XCassini, YCassini, "#####0.000"). `row` maps field names to plain texts.
struct DroppedPoint
{
    QString first;         // north, or X
    QString second;        // east, or Y
    bool complete = false; // both coordinates had a value
};
DroppedPoint droppedPoint(const QMap<QString, QString> &row, bool useGauss);

// Whether the distance window takes Gauss-Boaga coordinates from a row: when its XCassini is
// empty.
bool usesGauss(const QMap<QString, QString> &row);
// Whether the zone dialog does: when the row has a NordGauss, the pair the zone search itself
// measures with (ZoneFilter.h), so that a dropped centre and the rows agree.
bool zoneUsesGauss(const QMap<QString, QString> &row);

// The distance between two points as the distance window shows it ("########0.000"); empty
// when a coordinate is empty or not a number.
QString distanceText(const QString &x1, const QString &y1, const QString &x2, const QString &y2);

} // namespace tavix
