/*
 * Parses what a user types in the survey windows: PF names, metres, measured pairs and north-east
 * points. A failure comes back as nullopt, or as an Italian message for a measured pair.
 */
#include "core/survey/SurveyInput.h"

#include "core/controls/SheetRules.h"
#include "core/service/NumberText.h"

#include <cmath>

namespace tavix {

std::optional<PfKey> parseTypedPf(QStringView text)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    QString sheet = text.left(slash).trimmed().toString().toUpper();
    sheet::NormaliseSheet(sheet); // left as typed when the rules refuse it
    // text.mid(slash) keeps the slash, so the normalised sheet is rejoined with "/PF" and
    // parsePfKey checks both lengths.
    return parsePfKey(QString(sheet + text.mid(slash).trimmed().toString()));
}

std::optional<double> parseTypedMetres(QStringView text)
{
    QByteArray latin = text.trimmed().toLatin1();
    // A decimal comma becomes a point, so "123,45" and "123.45" both give 123.45.
    latin.replace(',', '.');
    double value = 0;
    if (latin.isEmpty() ||
        parseNumber(latin.constData(), latin.constData() + latin.size(), value) !=
            NumberParse::Ok ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::variant<MeasuredEntry, QString> parseMeasuredEntry(QStringView text)
{
    const QString shape = QStringLiteral("\"%1\" non è nella forma FOGLIO/PF:FOGLIO/PF=METRI "
                                         "(per esempio 0200/1:0200/2=123.45)")
                              .arg(text);
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    // The test equals < colon also catches a missing "=" (index -1) and an "=" that comes before
    // the ":".
    if (colon < 0 || equals < colon)
        return shape;
    const auto first = parseTypedPf(text.left(colon));
    const auto second = parseTypedPf(text.mid(colon + 1, equals - colon - 1));
    const auto metres = parseTypedMetres(text.mid(equals + 1));
    if (!first || !second || !metres)
        return shape;
    // The PF are compared as keys, so "0200/1:0200/01=5" names the same PF twice.
    if (*first == *second)
        return QStringLiteral("\"%1\": i due PF della coppia sono lo stesso PF").arg(text);
    // Zero and negative distances are refused only after both PF and the number have parsed, so a
    // malformed entry gets the shape message first.
    if (*metres <= 0)
        return QStringLiteral("\"%1\": la distanza misurata deve essere maggiore di zero")
            .arg(text);
    return MeasuredEntry{*first, *second, *metres};
}

std::optional<NorthEast> parseNorthEast(QStringView text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    // Exactly one comma is allowed, so decimals must use "."; "4500.5,1200" gives north 4500.5 and
    // east 1200.
    if (comma < 0 || text.indexOf(QLatin1Char(','), comma + 1) >= 0)
        return std::nullopt;
    const QByteArray north = text.left(comma).trimmed().toLatin1();
    const QByteArray east = text.mid(comma + 1).trimmed().toLatin1();
    NorthEast point;
    if (north.isEmpty() || east.isEmpty() ||
        parseNumber(north.constData(), north.constData() + north.size(), point.north) !=
            NumberParse::Ok ||
        parseNumber(east.constData(), east.constData() + east.size(), point.east) !=
            NumberParse::Ok ||
        !std::isfinite(point.north) || !std::isfinite(point.east))
        return std::nullopt;
    return point;
}

} // namespace tavix
