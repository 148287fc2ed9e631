/*
 * Computes plane distances between 2 to 10 chosen table rows and writes them as tab-separated
 * text. distanceMatrix first checks the count and that every index is still shown. It then asks
 * commonPlane for the rows' points in one shared system. It fills `metres` with the straight-line
 * distance of every ordered pair, and any failure leaves only `error` set.
 */
#include "core/geo/DistanceMatrix.h"

#include "core/geo/CommonPlane.h"
#include "core/geo/ExportText.h"
#include "core/geo/GaussBoaga.h"
#include "core/service/ResultTable.h"

#include <cmath>
#include <optional>

namespace tavix {

QString DistanceMatrix::text() const
{
    // The top-left cell holds the system's name, followed by one column per point name.
    QString out = system + QLatin1Char('\t') + names.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int i = 0; i < size(); ++i) {
        out += names[i];
        for (int j = 0; j < size(); ++j)
            out += QLatin1Char('\t') + QString::number(at(i, j), 'f', 3);
        out += QLatin1Char('\n');
    }
    return out;
}

DistanceMatrix distanceMatrix(const ResultTable &table, const QList<int> &rows,
                              const GaussBoagaConverter &converter)
{
    DistanceMatrix m;
    if (rows.size() < MinMatrixRows || rows.size() > MaxMatrixRows) {
        m.error =
            QStringLiteral("Selezionare da %1 a %2 PF per la matrice delle distanze (Ctrl+clic "
                           "sulle righe della griglia o sui punti della mappa)")
                .arg(MinMatrixRows)
                .arg(MaxMatrixRows);
        return m;
    }
    // Checking indices before commonPlane keeps it from reading rows that are no longer in the
    // table.
    for (int r : rows) {
        if (r < 0 || r >= table.rowCount()) {
            m.error = QStringLiteral("I PF selezionati non sono più visualizzati");
            return m;
        }
    }
    const std::optional<CommonPlane> plane = commonPlane(table, rows, converter);
    if (!plane) {
        m.error = QStringLiteral("I PF selezionati non hanno un sistema di coordinate comune: "
                                 "servono le coordinate Gauss-Boaga di tutti, oppure le "
                                 "Cassini-Soldner della stessa origine");
        return m;
    }
    m.system = plane->name();
    for (int r : rows)
        m.names << exportPointName(table, r);
    const int n = int(rows.size());
    // With n at most 10 the matrix has at most 100 cells.
    m.metres.assign(std::size_t(n * n), 0.0);
    // Both halves are computed, so the matrix is symmetric with zeros on the diagonal. For
    // example, points (0,0) and (3,4) give 5, printed as 5.000.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const QPointF d = plane->points[std::size_t(i)] - plane->points[std::size_t(j)];
            m.metres[std::size_t(i * n + j)] = std::hypot(d.x(), d.y());
        }
    return m;
}

} // namespace tavix
