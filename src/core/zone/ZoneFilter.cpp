#include "core/zone/ZoneFilter.h"

#include "core/zone/DroppedPoint.h"

#include "core/service/ResultTable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tavix {

namespace {

const QString kXqYq = QStringLiteral("XqYq");

// printf and strtod, for the values a quick rounding cannot settle.
double viaPrintf(double d)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.3f", d);
    return std::strtod(text, nullptr);
}

inline double roundedThousandths(double d)
{
    // "%.3f" rounds the exact value of d to the nearest thousandth. d * 1000 is off by at most
    // half an ulp, which only matters when it lies that close to a half: those few go through
    // printf. Otherwise n / 1000 is the correctly rounded reading of the text "%.3f" writes.
    const double scaled = d * 1000.0;
    if (!(std::fabs(scaled) < 0x1p52))
        return viaPrintf(d);
    // floor() without a library call (|scaled| < 2^52 fits an integer exactly), and no branch
    // on the fraction, which goes either way at random.
    const double truncated = double(static_cast<long long>(scaled));
    const double down = truncated - double(truncated > scaled);
    const double fraction = scaled - down; // exact
    const double margin = std::fabs(scaled) * 0x1p-50 + 0x1p-60;
    if (std::fabs(fraction - 0.5) <= margin)
        return viaPrintf(d);
    return (down + double(fraction > 0.5)) / 1000.0;
}

} // namespace

double zoneDistanceValue(double d)
{
    return roundedThousandths(d);
}

QString zoneFilterExpression(double radius)
{
    char text[400];
    std::snprintf(text, sizeof text, "XqYq<%.2f", radius);
    return QString::fromLatin1(text);
}

int ApplyZoneFilter(ResultTable &table, int currentRow, double north, double east, double radius)
{
    const int distanceField = table.fieldByName(kXqYq);
    const int nordGauss = table.fieldByName(QStringLiteral("NordGauss"));
    const bool gauss =
        currentRow >= 0 && currentRow < table.rowCount() &&
        zoneUsesGauss({{QStringLiteral("NordGauss"), table.textAt(currentRow, nordGauss)}});
    const int first =
        table.fieldByName(gauss ? QStringLiteral("NordGauss") : QStringLiteral("XCassini"));
    const int second =
        table.fieldByName(gauss ? QStringLiteral("EstGauss") : QStringLiteral("YCassini"));
    const double outside = roundedThousandths(radius + 1);
    // The filter goes on first, so that the one pass writing the distances also sorts the rows.
    const QString previousFilter = table.filter();
    const bool wasFiltered = table.isFiltered();
    table.setFilter(zoneFilterExpression(radius));
    table.setFiltered(true);
    try {
        table.deriveNumbers(distanceField, first, second, [=](double a, double b) {
            if (std::isnan(a) || std::isnan(b))
                return outside;
            const double dn = a - north;
            const double de = b - east;
            return roundedThousandths(std::sqrt(dn * dn + de * de));
        });
    } catch (...) {
        table.setFilter(previousFilter);
        table.setFiltered(wasFiltered);
        throw;
    }
    return table.rowCount();
}

} // namespace tavix
