#pragma once

#include "core/geo/GaussBoaga.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

namespace tavix {

class ResultTable;

// The shown rows of a result as points of one Gauss-Boaga plane: the fuso of most rows, the
// others converted into it through PROJ. Plane coordinates are x east, y north, in metres.
struct TafMapPoint
{
    int row = 0;
    QPointF plane;
    std::uint8_t reliability = 0; // a ReliabilityClass
};

struct TafMapPoints
{
    Fuso fuso = Fuso::Ovest;
    std::vector<TafMapPoint> points; // in row order
    QRectF bounds;                   // of the points; null when there is none
    int rows = 0;
    int withoutGauss = 0;
    int unconvertible = 0;
    int converted = 0; // rows of the other fuso brought into this one
};

TafMapPoints tafMapPoints(const ResultTable &table, const GaussBoagaConverter &converter);

// Classes of planimetric reliability ("Attendibilita_P", a number: the lower, the better).
enum ReliabilityClass : std::uint8_t {
    RelUpTo2,
    RelUpTo4,
    RelUpTo6,
    RelUpTo9,
    RelFrom10,
    RelNone,
    RelClasses
};
ReliabilityClass reliabilityClass(QByteArrayView text);
QString reliabilityLegend(ReliabilityClass c); // "1-2", ..., "non indicata"
QColor reliabilityColour(ReliabilityClass c);

// A round length (1, 2 or 5 times a power of ten) not longer than `limit`.
double roundLength(double limit);

} // namespace tavix
