/*
 * Formats a result row's coordinate pair with fixed number pictures and computes the plane
 * distance between two typed points. The row's keys decide whether Gauss-Boaga or Cassini-Soldner
 * columns are read.
 */
#include "core/zone/DroppedPoint.h"

#include "core/grid/PictureFormat.h"
#include "core/service/NumberText.h"

#include <cmath>
#include <optional>

namespace tavix {

namespace {

std::optional<double> numberOf(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    double value = 0;
    if (parseNumber(bytes.constData(), bytes.constData() + bytes.size(), value) != NumberParse::Ok)
        return std::nullopt;
    return value;
}

} // namespace

// Gauss-Boaga reads NordGauss and EstGauss with one more leading digit in the picture; otherwise
// XCassini and YCassini are read.
DroppedPoint droppedPoint(const QMap<QString, QString> &row, bool useGauss)
{
    const QString picture = useGauss ? QStringLiteral("######0.000") : QStringLiteral("#####0.000");
    const QString first =
        row.value(useGauss ? QStringLiteral("NordGauss") : QStringLiteral("XCassini"));
    const QString second =
        row.value(useGauss ? QStringLiteral("EstGauss") : QStringLiteral("YCassini"));
    DroppedPoint point;
    // A point is complete only when both coordinate texts are non-empty.
    point.complete = !first.isEmpty() && !second.isEmpty();
    // A coordinate without a value (or, from a foreign row, without a number) reads as zero.
    point.first = FormatPicture(numberOf(first).value_or(0), picture);
    point.second = FormatPicture(numberOf(second).value_or(0), picture);
    return point;
}

// A row with both systems filled gives false here but true from zoneUsesGauss; a row with neither
// gives the reverse.
bool usesGauss(const QMap<QString, QString> &row)
{
    return row.value(QStringLiteral("XCassini")).isEmpty();
}

bool zoneUsesGauss(const QMap<QString, QString> &row)
{
    return !row.value(QStringLiteral("NordGauss")).isEmpty();
}

// Empty text when any coordinate does not parse; from (0, 0) to (3, 4) the formatted distance is
// 5.
QString distanceText(const QString &x1, const QString &y1, const QString &x2, const QString &y2)
{
    const auto ax = numberOf(x1), ay = numberOf(y1), bx = numberOf(x2), by = numberOf(y2);
    if (!ax || !ay || !bx || !by)
        return {};
    const double dx = *bx - *ax;
    const double dy = *by - *ay;
    return FormatPicture(std::sqrt(dx * dx + dy * dy), QStringLiteral("########0.000"));
}

} // namespace tavix
