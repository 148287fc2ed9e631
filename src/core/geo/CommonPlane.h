#pragma once

#include "core/geo/GaussBoaga.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace tavix {

class ResultTable;

// Chosen rows as points of the one plane they all share: Gauss-Boaga (rows of the other fuso
// converted into the fuso of most, Ovest on a tie), or else Cassini-Soldner when every row has
// the same origin. Points are x east, y north, in metres (Cassini: YCassini, XCassini).
struct CommonPlane
{
    enum Kind { GaussBoaga, Cassini };
    Kind kind = GaussBoaga;
    Fuso fuso = Fuso::Ovest; // GaussBoaga
    QString origin;          // Cassini, blanks trimmed
    std::vector<QPointF> points;

    QString name() const; // "Gauss-Boaga fuso EST", "Cassini-Soldner, origine MONTE CAVO"
};

// `rows` are shown rows; nullopt when they share no plane.
std::optional<CommonPlane> commonPlane(const ResultTable &table, const QList<int> &rows,
                                       const GaussBoagaConverter &converter);

} // namespace tavix
