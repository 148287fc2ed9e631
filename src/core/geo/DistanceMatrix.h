#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace tavix {

class ResultTable;
class GaussBoagaConverter;

// Plane distances between every pair of chosen rows, in the one system they all share:
// Gauss-Boaga (rows of the other fuso converted into the fuso of most), or else
// Cassini-Soldner when every row has the same origin. `error` says why there is no matrix.
struct DistanceMatrix
{
    QStringList names; // "PF <pf> fg <foglio>"
    QString system;
    std::vector<double> metres; // row-major, names.size() squared
    QString error;

    int size() const { return int(names.size()); }
    double at(int i, int j) const { return metres[std::size_t(i * size() + j)]; }
    // Tab-separated text with a header line, distances with three decimals.
    QString text() const;
};

constexpr int MinMatrixRows = 2, MaxMatrixRows = 10;

// `rows` are shown rows as the grid counts them.
DistanceMatrix distanceMatrix(const ResultTable &table, const QList<int> &rows,
                              const GaussBoagaConverter &converter);

} // namespace tavix
