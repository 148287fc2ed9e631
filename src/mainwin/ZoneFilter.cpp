#include "mainwin/ZoneFilter.h"

#include "mainwin/DroppedPoint.h"

#include "service/Error.h"
#include "service/ResultTable.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

} // namespace

double zoneDistanceValue(double d)
{
    // "%.3f" rounds the exact value of d to the nearest thousandth. d * 1000 is off by at most
    // half an ulp, which only matters when it lies that close to a half: those few go through
    // printf. Otherwise n / 1000 is the correctly rounded reading of the text "%.3f" writes.
    const double scaled = d * 1000.0;
    if (!(std::fabs(scaled) < 0x1p52))
        return viaPrintf(d);
    const double down = std::floor(scaled);
    const double fraction = scaled - down; // exact
    const double margin = std::fabs(scaled) * 0x1p-50 + 0x1p-60;
    if (std::fabs(fraction - 0.5) <= margin)
        return viaPrintf(d);
    const double n = fraction < 0.5 ? down : down + 1;
    return n == 0 ? 0.0 : n / 1000.0;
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
    if (table.field(distanceField).kind != FieldKind::Number)
        throw Error(QCoreApplication::translate("ZoneFilter", "Il campo '%1' non è numerico").arg(kXqYq));
    const int nordGauss = table.fieldByName(QStringLiteral("NordGauss"));
    const bool gauss = currentRow >= 0 && currentRow < table.rowCount() &&
                       zoneUsesGauss({{QStringLiteral("NordGauss"), table.textAt(currentRow, nordGauss)}});
    const std::vector<double> first =
        table.columnNumbers(table.fieldByName(gauss ? QStringLiteral("NordGauss") : QStringLiteral("XCassini")));
    const std::vector<double> second =
        table.columnNumbers(table.fieldByName(gauss ? QStringLiteral("EstGauss") : QStringLiteral("YCassini")));

    std::vector<double> distances(first.size());
    const double outside = zoneDistanceValue(radius + 1);
    for (std::size_t row = 0; row < first.size(); ++row) {
        if (std::isnan(first[row]) || std::isnan(second[row])) {
            distances[row] = outside;
            continue;
        }
        const double a = first[row] - north;
        const double b = second[row] - east;
        distances[row] = zoneDistanceValue(std::sqrt(a * a + b * b));
    }
    const QString expression = zoneFilterExpression(radius);
    table.setColumnNumbers(distanceField, distances);
    table.setFilter(expression);
    table.setFiltered(true);
    return table.rowCount();
}

} // namespace tavix
