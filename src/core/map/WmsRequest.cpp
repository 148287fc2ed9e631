/*
 * Builds WMS GetMap addresses and reads what servers answer. It picks the CRS to request from
 * those a server offers, writes the BBOX corners in the axis order the version demands, recognises
 * exception documents in a reply body, and turns metres per pixel into a scale denominator to test
 * a layer's scale limits. getMapUrl relies on northFirst for the corner order, and scaleRefusal
 * relies on scaleDenominator. The functions share no state.
 */
#include "core/map/WmsRequest.h"

#include "core/map/CrsTransform.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrlQuery>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace tavix {

namespace {

// Metres of one rendering pixel (0.28 mm), the divisor of scaleDenominator.
constexpr double RenderingPixelMetres = 0.00028;
// Longest exception text returned; longer texts are cut to this many characters.
constexpr int MaxExceptionChars = 300;

// Nine fixed decimals in the C locale, so the separator is a point whatever the user's locale.
// Then trailing zeros and a bare point are stripped: 12.5 gives "12.500000000" and then "12.5",
// and 3 gives "3".
QString number(double value)
{
    return QLocale::c()
        .toString(value, 'f', 9)
        .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

} // namespace

bool northFirst(int epsg, const QString &version)
{
    // Only "1.1.1" is exempt; any other version string, including an empty one, defers to
    // epsgNorthFirst.
    return version != QLatin1String("1.1.1") && epsgNorthFirst(epsg);
}

int preferredCrs(const QList<int> &offered, Fuso fuso)
{
    // The first code in this order that the server offers wins. Under Fuso::Ovest, a server
    // offering 4326 and 25833 gets 25833, because it comes fifth and 4326 comes last.
    const QList<int> order = fuso == Fuso::Ovest
                                 ? QList<int>{3044, 25832, 6707, 3045, 25833, 6706, 4258, 4326}
                                 : QList<int>{3045, 25833, 6708, 3044, 25832, 6706, 4258, 4326};
    for (int epsg : order)
        if (offered.contains(epsg))
            return epsg;
    // Also reached for an empty offered list.
    return 0;
}

QUrl getMapUrl(const WmsLayer &layer, int epsg, const QRectF &box, QSize size)
{
    QUrl url = layer.address;
    // The query starts from the address's own items. The names below are matched
    // case-insensitively, so "bbox" or "Srs" in the address are dropped too. queryItems() is read
    // again for each name, after the earlier removals.
    QUrlQuery query(url);
    // The server's own items stay (a mapfile's name); ours replace any of the same name.
    for (const char *name : {"SERVICE", "VERSION", "REQUEST", "LAYERS", "STYLES", "CRS", "SRS",
                             "BBOX", "WIDTH", "HEIGHT", "FORMAT", "TRANSPARENT"})
        for (const auto &[key, value] : query.queryItems())
            if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                query.removeAllQueryItems(key);
    const bool latFirst = northFirst(epsg, layer.version);
    // QRectF's top() is the smaller y, which is the southern edge here. For a box with x 10..12
    // and y 44..46, north-first gives "44,10,46,12" and east-first gives "10,44,12,46".
    const QList<double> corners =
        latFirst ? QList<double>{box.top(), box.left(), box.bottom(), box.right()}
                 : QList<double>{box.left(), box.top(), box.right(), box.bottom()};
    QStringList bbox;
    for (double value : corners)
        bbox << number(value);
    // Our items follow whatever server items survived, in this fixed order.
    query.addQueryItem(QStringLiteral("SERVICE"), QStringLiteral("WMS"));
    query.addQueryItem(QStringLiteral("VERSION"), layer.version);
    query.addQueryItem(QStringLiteral("REQUEST"), QStringLiteral("GetMap"));
    query.addQueryItem(QStringLiteral("LAYERS"), layer.layers.join(QLatin1Char(',')));
    query.addQueryItem(QStringLiteral("STYLES"), QString());
    // Version 1.1.1 names the system SRS; every other version names it CRS.
    query.addQueryItem(layer.version == QLatin1String("1.1.1") ? QStringLiteral("SRS")
                                                               : QStringLiteral("CRS"),
                       QStringLiteral("EPSG:%1").arg(epsg));
    query.addQueryItem(QStringLiteral("BBOX"), bbox.join(QLatin1Char(',')));
    query.addQueryItem(QStringLiteral("WIDTH"), QString::number(size.width()));
    query.addQueryItem(QStringLiteral("HEIGHT"), QString::number(size.height()));
    query.addQueryItem(QStringLiteral("FORMAT"), layer.format);
    query.addQueryItem(QStringLiteral("TRANSPARENT"), QStringLiteral("TRUE"));
    url.setQuery(query);
    return url;
}

std::optional<QString> wmsExceptionText(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray head = body.left(512).trimmed();
    const bool xmlType = contentType.contains("xml");
    // Only the first 512 bytes, trimmed, are checked for a leading '<'. Without an XML content
    // type or such a start, the body is taken as no exception.
    if (!xmlType && !head.startsWith('<'))
        return std::nullopt;
    pugi::xml_document doc;
    if (!doc.load_buffer(body.constData(), std::size_t(body.size()))) {
        // Without an XML content type, a body that merely starts with '<' but does not parse is
        // treated as no exception.
        if (!xmlType)
            return std::nullopt;
        return QStringLiteral("risposta XML illeggibile");
    }
    const pugi::xml_node root = doc.document_element();
    const char *name = root.name();
    // A namespace prefix is dropped, so "ows:ExceptionReport" matches as "ExceptionReport".
    const char *local = std::strchr(name, ':') ? std::strchr(name, ':') + 1 : name;
    if (std::strcmp(local, "ServiceExceptionReport") != 0 &&
        std::strcmp(local, "ExceptionReport") != 0)
        return xmlType ? std::optional(QStringLiteral("risposta XML inattesa")) : std::nullopt;
    QString text;
    // Matching by local-name finds these elements at any depth and in any namespace. The first one
    // whose direct text is non-empty after simplified() is used.
    const pugi::xpath_node_set found =
        root.select_nodes("//*[local-name()='ServiceException' or local-name()='ExceptionText']");
    for (const pugi::xpath_node &node : found) {
        text = QString::fromUtf8(node.node().child_value()).simplified();
        if (!text.isEmpty())
            break;
    }
    if (text.isEmpty())
        text = QStringLiteral("eccezione senza testo");
    return text.left(MaxExceptionChars);
}

double scaleDenominator(double metresPerPixel)
{
    // For example, 0.28 metres per pixel gives 1000, and 1 metre per pixel gives about 3571.
    return metresPerPixel / RenderingPixelMetres;
}

QString scaleRefusal(const WmsLayer &layer, double metresPerPixel)
{
    const double scale = scaleDenominator(metresPerPixel);
    // With maxScale 25000, 10 metres per pixel gives about 35714, which exceeds it, so the
    // "ingrandire" text is returned. When both limits are 0 the result is always empty.
    if (layer.maxScale > 0 && scale > layer.maxScale)
        return QStringLiteral("%1 non disegnato a questa scala: ingrandire oltre 1:%2")
            .arg(layer.title)
            .arg(QLocale::c().toString(layer.maxScale, 'f', 0));
    if (layer.minScale > 0 && scale < layer.minScale)
        return QStringLiteral("%1 non disegnato a questa scala: ridurre sotto 1:%2")
            .arg(layer.title)
            .arg(QLocale::c().toString(layer.minScale, 'f', 0));
    return {};
}

} // namespace tavix
