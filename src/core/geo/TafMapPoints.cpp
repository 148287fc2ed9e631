/*
 * Prepares the shown rows of a result for a plane map. Each row's Gauss-Boaga point and
 * reliability class are read, and rows are counted as missing or unconvertible. The points are
 * then brought into the fuso held by most of them. The file also maps reliability classes to
 * legend texts and colours, and picks round lengths below a limit.
 */
#include "core/geo/TafMapPoints.h"

#include "core/geo/TafGeoRows.h"
#include "core/service/ResultTable.h"

#include <cmath>

namespace tavix {

ReliabilityClass reliabilityClass(QByteArrayView text)
{
    // Read by hand: this runs once per row of large results.
    text = text.trimmed();
    // An empty text or one longer than six characters has no class. Six digits at most keep
    // `value` far below int overflow.
    if (text.isEmpty() || text.size() > 6)
        return RelNone;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return RelNone;
        value = value * 10 + (c - '0');
    }
    // The bands are 0-2, 3-4, 5-6, 7-9, then 10 and above: "07" reads as 7 and gives RelUpTo9.
    if (value <= 2)
        return RelUpTo2;
    if (value <= 4)
        return RelUpTo4;
    if (value <= 6)
        return RelUpTo6;
    if (value <= 9)
        return RelUpTo9;
    return RelFrom10;
}

QString reliabilityLegend(ReliabilityClass c)
{
    switch (c) {
    case RelUpTo2: return QStringLiteral("1 - 2");
    case RelUpTo4: return QStringLiteral("3 - 4");
    case RelUpTo6: return QStringLiteral("5 - 6");
    case RelUpTo9: return QStringLiteral("7 - 9");
    case RelFrom10: return QStringLiteral("10 e oltre");
    default: return QStringLiteral("non indicata");
    }
}

QColor reliabilityColour(ReliabilityClass c)
{
    switch (c) {
    case RelUpTo2: return QColor(0x1a, 0x96, 0x41);
    case RelUpTo4: return QColor(0x77, 0xc3, 0x5c);
    case RelUpTo6: return QColor(0xe6, 0xc2, 0x2e);
    case RelUpTo9: return QColor(0xf0, 0x7c, 0x22);
    case RelFrom10: return QColor(0xd7, 0x19, 0x1c);
    default: return QColor(0x80, 0x80, 0x80);
    }
}

double roundLength(double limit)
{
    // Also rejects NaN, since every comparison with NaN is false.
    if (!(limit > 0))
        return 0;
    // This is the largest power of ten not above the limit. For 730 it is 100; 5*100 = 500 fits,
    // so 500 is returned.
    const double power = std::pow(10.0, std::floor(std::log10(limit)));
    for (const double step : {5.0, 2.0, 1.0})
        if (step * power <= limit)
            return step * power;
    return power;
}

TafMapPoints tafMapPoints(const ResultTable &table, const GaussBoagaConverter &converter)
{
    TafMapPoints out;
    out.rows = table.rowCount();
    GaussFields fields = GaussFields::of(table);
    // The reliability field's position is appended as the fourth read, so its cell lands at
    // cells[3].
    fields.read.push_back(optionalField(table, QStringLiteral("Attendibilita_P")));
    std::vector<Fuso> fusi;
    fusi.reserve(std::size_t(out.rows));
    out.points.reserve(std::size_t(out.rows));
    int ovest = 0;
    TafGeoRow g;
    for (int r = 0; r < out.rows; ++r) {
        const GaussState state = readGaussRow(table, fields, r, g);
        if (state == GaussState::Missing) {
            ++out.withoutGauss;
            continue;
        }
        // A point that converter.inPlane rejects for its fuso is counted with the unparseable
        // ones.
        if (state == GaussState::Unusable || !converter.inPlane(g.fuso, g.east, g.north)) {
            ++out.unconvertible;
            continue;
        }
        TafMapPoint p;
        p.row = r;
        p.plane = QPointF(g.east, g.north);
        p.reliability = reliabilityClass(fields.cells[3].text);
        out.points.push_back(p);
        fusi.push_back(g.fuso);
        ovest += g.fuso == Fuso::Ovest ? 1 : 0;
    }
    // Ties go to Ovest, so 2 Ovest points out of 4 pick Ovest. With no points both sides are zero,
    // and Ovest is chosen.
    out.fuso = 2 * ovest >= int(fusi.size()) ? Fuso::Ovest : Fuso::Est;
    std::size_t kept = 0;
    // Compacts in place. A point that cannot be moved into the chosen fuso is dropped and counted
    // as unconvertible, while fusi stays indexed by the original position i.
    for (std::size_t i = 0; i < out.points.size(); ++i) {
        TafMapPoint p = out.points[i];
        if (fusi[i] != out.fuso) {
            const std::optional<QPointF> moved =
                converter.toFuso(fusi[i], out.fuso, p.plane.x(), p.plane.y());
            if (!moved) {
                ++out.unconvertible;
                continue;
            }
            p.plane = *moved;
            ++out.converted;
        }
        out.points[kept++] = p;
    }
    out.points.resize(kept);
    // With no point left, bounds stays a default, null QRectF.
    if (!out.points.empty()) {
        double x0 = out.points[0].plane.x(), x1 = x0, y0 = out.points[0].plane.y(), y1 = y0;
        for (const TafMapPoint &p : out.points) {
            x0 = std::min(x0, p.plane.x());
            x1 = std::max(x1, p.plane.x());
            y0 = std::min(y0, p.plane.y());
            y1 = std::max(y1, p.plane.y());
        }
        out.bounds = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }
    return out;
}

} // namespace tavix
