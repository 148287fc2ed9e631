#include "core/geo/DistanceMatrix.h"

#include "core/geo/ExportText.h"
#include "core/geo/GaussBoaga.h"
#include "core/geo/TafGeoRows.h"
#include "core/service/ResultTable.h"

#include <QPointF>

#include <cmath>
#include <optional>

namespace tavix {

namespace {

// Each row's Gauss-Boaga point in the fuso of most rows; nullopt when a row lacks one.
std::optional<std::vector<QPointF>> gaussPoints(const ResultTable &table, const QList<int> &rows,
                                                const GaussBoagaConverter &converter, Fuso &fuso)
{
    GaussFields fields = GaussFields::of(table);
    std::vector<QPointF> points;
    std::vector<Fuso> fusi;
    int ovest = 0;
    TafGeoRow g;
    for (int r : rows) {
        if (readGaussRow(table, fields, r, g) != GaussState::Ok)
            return std::nullopt;
        points.emplace_back(g.east, g.north);
        fusi.push_back(g.fuso);
        ovest += g.fuso == Fuso::Ovest ? 1 : 0;
    }
    fuso = 2 * ovest >= int(fusi.size()) ? Fuso::Ovest : Fuso::Est;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::optional<QPointF> p =
            converter.toFuso(fusi[i], fuso, points[i].x(), points[i].y());
        if (!p)
            return std::nullopt;
        points[i] = *p;
    }
    return points;
}

// Each row's Cassini-Soldner point when all rows share one origin.
std::optional<std::vector<QPointF>> cassiniPoints(const ResultTable &table, const QList<int> &rows,
                                                  QString &origin)
{
    const int x = optionalField(table, QStringLiteral("XCassini"));
    const int y = optionalField(table, QStringLiteral("YCassini"));
    const int o = optionalField(table, QStringLiteral("Origine_CS"));
    if (x < 0 || y < 0 || o < 0)
        return std::nullopt;
    std::vector<QPointF> points;
    origin = table.textAt(rows.front(), o).trimmed();
    for (int r : rows) {
        const std::optional<double> cx = cellNumber(table, r, x), cy = cellNumber(table, r, y);
        if (!cx || !cy || origin.isEmpty() || table.textAt(r, o).trimmed() != origin)
            return std::nullopt;
        points.emplace_back(*cx, *cy);
    }
    return points;
}

} // namespace

QString DistanceMatrix::text() const
{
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
    for (int r : rows) {
        if (r < 0 || r >= table.rowCount()) {
            m.error = QStringLiteral("I PF selezionati non sono più visualizzati");
            return m;
        }
    }
    Fuso fuso = Fuso::Ovest;
    QString origin;
    std::optional<std::vector<QPointF>> points = gaussPoints(table, rows, converter, fuso);
    if (points) {
        m.system = QStringLiteral("Gauss-Boaga fuso %1").arg(fusoName(fuso));
    } else if ((points = cassiniPoints(table, rows, origin))) {
        m.system = QStringLiteral("Cassini-Soldner, origine %1").arg(origin);
    } else {
        m.error = QStringLiteral("I PF selezionati non hanno un sistema di coordinate comune: "
                                 "servono le coordinate Gauss-Boaga di tutti, oppure le "
                                 "Cassini-Soldner della stessa origine");
        return m;
    }
    for (int r : rows)
        m.names << exportPointName(table, r);
    const int n = int(rows.size());
    m.metres.assign(std::size_t(n * n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const QPointF d = (*points)[std::size_t(i)] - (*points)[std::size_t(j)];
            m.metres[std::size_t(i * n + j)] = std::hypot(d.x(), d.y());
        }
    return m;
}

} // namespace tavix
