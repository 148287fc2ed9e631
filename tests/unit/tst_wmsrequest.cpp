/*
 * Tests the WMS request helpers: the GetMap URL a layer produces, the CRS chosen from what a
 * server offers, how an answer body is recognised as a service exception, and the scale range in
 * which a layer is drawn. The URL tests go through a real HTTP round trip to a loopback server, so
 * they check the query exactly as a server receives it. The other tests call the helpers directly
 * with table-driven data.
 */
#include "LoopbackHttpServer.h"

#include "core/map/CrsTransform.h"
#include "core/map/WmsRequest.h"
#include "core/service/HttpTransport.h"

#include <QTest>
#include <QUrlQuery>

using namespace tavix;

namespace {

// About Rome, in Gauss-Boaga fuso Est.
const QRectF RomePlane(2310000, 4640000, 512, 512);

// Builds the layer every test starts from: two layer names, PNG output and the CRS list {6706,
// 3045}. The address defaults to a host that is never contacted, because the tests that use it
// only parse the URL.
WmsLayer layer(const QString &version, const QUrl &address = QUrl(QStringLiteral("http://h/wms")))
{
    WmsLayer l;
    l.title = QStringLiteral("Catasto");
    l.address = address;
    l.version = version;
    l.layers = {QStringLiteral("CP.CadastralParcel"), QStringLiteral("fabbricati")};
    l.format = QStringLiteral("image/png");
    l.crs = {6706, 3045};
    return l;
}

// The fixed image body the loopback server answers with; exceptionAnswers also uses it as a body
// that must not be taken for an exception.
QByteArray onePixelPng()
{
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
                                  "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
}

} // namespace

class WmsRequestTest : public QObject
{
    Q_OBJECT
private slots:
    // The request as a real server receives it: which key names the CRS, and which axis the
    // BBOX starts with.
    void axisOrderOnTheWire_data()
    {
        // Each row gives the version, the EPSG code, the key expected to carry the CRS (CRS or
        // SRS), and open ranges that the first and second BBOX numbers must fall inside. Rome's
        // box in 6706 lies at latitude 41..43 and longitude 12..13, so the range on the first
        // number shows which axis comes first.
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("epsg");
        QTest::addColumn<QString>("crsKey");
        QTest::addColumn<double>("firstLo");
        QTest::addColumn<double>("firstHi");
        QTest::addColumn<double>("secondLo");
        QTest::addColumn<double>("secondHi");
        QTest::newRow("6706 in 1.3.0: latitude first")
            << "1.3.0" << 6706 << "CRS" << 41.0 << 43.0 << 12.0 << 13.0;
        QTest::newRow("6706 in 1.1.1: longitude first")
            << "1.1.1" << 6706 << "SRS" << 12.0 << 13.0 << 41.0 << 43.0;
        QTest::newRow("4258 in 1.3.0: latitude first")
            << "1.3.0" << 4258 << "CRS" << 41.0 << 43.0 << 12.0 << 13.0;
        // 3045 and 25833 are both metric, yet in 1.3.0 only 3045 expects northing first, so the
        // axis order depends on the CRS as well as on the version.
        QTest::newRow("3045 (ETRS-TM33) in 1.3.0: northing first")
            << "1.3.0" << 3045 << "CRS" << 4.6e6 << 4.7e6 << 250e3 << 350e3;
        QTest::newRow("25833 (UTM 33N) in 1.3.0: east first")
            << "1.3.0" << 25833 << "CRS" << 250e3 << 350e3 << 4.6e6 << 4.7e6;
        // In 1.1.1 the same 3045 box starts with easting again.
        QTest::newRow("3045 in 1.1.1: east first")
            << "1.1.1" << 3045 << "SRS" << 250e3 << 350e3 << 4.6e6 << 4.7e6;
    }
    void axisOrderOnTheWire()
    {
        QFETCH(QString, version);
        QFETCH(int, epsg);
        QFETCH(QString, crsKey);
        QFETCH(double, firstLo);
        QFETCH(double, firstHi);
        QFETCH(double, secondLo);
        QFETCH(double, secondHi);
        // Every request gets a 200 with the image, so http.get completes and the single captured
        // request can be inspected.
        LoopbackHttpServer server([](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Response{200, onePixelPng(), "image/png"};
        });
        // The plane box is converted from fuso Est into the row's CRS; an empty optional fails the
        // test here, before any request is made.
        const CrsTransform transform(Fuso::Est, epsg);
        const std::optional<QRectF> box = transform.boxInCrs(RomePlane);
        QVERIFY(box);
        HttpTransport http;
        // The address already carries its own map=demo.map item, which must still be present in
        // the GetMap query (checked below).
        http.get(getMapUrl(layer(version, server.url(QStringLiteral("/wms?map=demo.map"))), epsg,
                           *box, QSize(256, 256)));
        QCOMPARE(server.requests.size(), 1);
        // The captured target is raw bytes; it is read as Latin-1 and parsed as a URL only to get
        // at the query items.
        const QUrlQuery query(QUrl(QString::fromLatin1(server.requests[0].target)));
        QCOMPARE(query.queryItemValue(QStringLiteral("map")), QStringLiteral("demo.map"));
        QCOMPARE(query.queryItemValue(QStringLiteral("VERSION")), version);
        QCOMPARE(query.queryItemValue(crsKey), QStringLiteral("EPSG:%1").arg(epsg));
        const QStringList bbox =
            query.queryItemValue(QStringLiteral("BBOX")).split(QLatin1Char(','));
        QCOMPARE(bbox.size(), 4);
        // bbox[0] and bbox[1] are the minima of the first and second axis; the two checks after
        // them require each maximum to follow in the same axis order.
        QVERIFY2(bbox[0].toDouble() > firstLo && bbox[0].toDouble() < firstHi, qPrintable(bbox[0]));
        QVERIFY2(bbox[1].toDouble() > secondLo && bbox[1].toDouble() < secondHi,
                 qPrintable(bbox[1]));
        QVERIFY(bbox[2].toDouble() > bbox[0].toDouble());
        QVERIFY(bbox[3].toDouble() > bbox[1].toDouble());
        QCOMPARE(query.queryItemValue(QStringLiteral("LAYERS")),
                 QStringLiteral("CP.CadastralParcel,fabbricati"));
        QCOMPARE(query.queryItemValue(QStringLiteral("WIDTH")), QStringLiteral("256"));
    }

    // The address holds lowercase request and crs items; neither may reach the GetMap query, while
    // its map item must.
    void ownItemsReplaceTheServersOfTheSameName()
    {
        WmsLayer l = layer(QStringLiteral("1.3.0"));
        l.address =
            QUrl(QStringLiteral("http://h/wms?map=x.map&request=GetCapabilities&crs=EPSG:4326"));
        const QUrlQuery q(getMapUrl(l, 3045, QRectF(1, 2, 3, 4), QSize(10, 20)));
        QCOMPARE(q.queryItemValue(QStringLiteral("map")), QStringLiteral("x.map"));
        QVERIFY(!q.hasQueryItem(QStringLiteral("request")));
        QVERIFY(!q.hasQueryItem(QStringLiteral("crs")));
        // QRectF(1, 2, 3, 4) spans x 1..4 and y 2..6. For 3045 in 1.3.0 the BBOX is y first, so
        // 2,1,6,4; for 25833 it stays x first, so 1,2,4,6.
        QCOMPARE(q.queryItemValue(QStringLiteral("BBOX")), QStringLiteral("2,1,6,4"));
        QCOMPARE(QUrlQuery(getMapUrl(l, 25833, QRectF(1, 2, 3, 4), QSize(10, 20)))
                     .queryItemValue(QStringLiteral("BBOX")),
                 QStringLiteral("1,2,4,6"));
    }

    // Each row gives the codes a server offers, the fuso as 0 or 1, and the code expected back,
    // where 0 means none was usable.
    void crsChoice_data()
    {
        QTest::addColumn<QList<int>>("offered");
        QTest::addColumn<int>("fuso"); // 0 Ovest, 1 Est
        QTest::addColumn<int>("chosen");
        const QList<int> cadastre{6706, 4258, 25832, 25833, 25834, 3044, 3045, 3046};
        QTest::newRow("cadastre, fuso Ovest: UTM 32") << cadastre << 0 << 3044;
        QTest::newRow("cadastre, fuso Est: UTM 33") << cadastre << 1 << 3045;
        // 4326 is offered but not taken; 6706 is chosen.
        QTest::newRow("only geographic: ETRF2000") << QList<int>{4326, 6706} << 1 << 6706;
        // A UTM code is preferred over a geographic one even when it belongs to the other fuso.
        QTest::newRow("other zone's UTM before geographic") << QList<int>{6706, 3045} << 0 << 3045;
        QTest::newRow("nothing usable") << QList<int>{3857, 3003} << 0 << 0;
    }
    void crsChoice()
    {
        QFETCH(QList<int>, offered);
        QFETCH(int, fuso);
        QFETCH(int, chosen);
        QCOMPARE(preferredCrs(offered, fuso == 0 ? Fuso::Ovest : Fuso::Est), chosen);
    }

    // Each row gives a body, its content type and the expected exception text, or "-" when no
    // exception must be found.
    void exceptionAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("text"); // "-": no exception
        // The text comes back trimmed, with the inner line break and spaces collapsed to single
        // spaces: " CRS non\n supportato " becomes "CRS non supportato".
        QTest::newRow("1.3.0 report")
            << QByteArray("<?xml version=\"1.0\"?><ServiceExceptionReport version=\"1.3.0\" "
                          "xmlns=\"http://www.opengis.net/ogc\"><ServiceException "
                          "code=\"InvalidCRS\"> CRS non\n supportato "
                          "</ServiceException></ServiceExceptionReport>")
            << QByteArray("text/xml") << "CRS non supportato";
        // A namespaced OWS report, with the text one element deeper inside
        // Exception/ExceptionText.
        QTest::newRow("OWS report, nested text")
            << QByteArray(
                   "<ows:ExceptionReport xmlns:ows=\"o\"><ows:Exception><ows:ExceptionText>troppe "
                   "richieste</ows:ExceptionText></ows:Exception></ows:ExceptionReport>")
            << QByteArray("application/xml") << "troppe richieste";
        // The body is examined even when the content type claims an image.
        QTest::newRow("XML as image/png still caught")
            << QByteArray("<ServiceExceptionReport><ServiceException>x</ServiceException></"
                          "ServiceExceptionReport>")
            << QByteArray("image/png") << "x";
        // Unparseable XML with an XML type yields a fixed message rather than no exception.
        QTest::newRow("broken XML typed as XML")
            << QByteArray("<Service") << QByteArray("text/xml") << "risposta XML illeggibile";
        QTest::newRow("a PNG") << onePixelPng() << QByteArray("image/png") << "-";
        // Markup that is not an exception report is not reported, whatever its type.
        QTest::newRow("an HTML page typed as image")
            << QByteArray("<html>busy</html>") << QByteArray("image/png") << "-";
    }
    void exceptionAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QString, text);
        const std::optional<QString> got = wmsExceptionText(body, type);
        // value_or maps "no exception" onto the "-" used in the data rows.
        QCOMPARE(got.value_or(QStringLiteral("-")), text);
    }

    // Scale here is metres per pixel divided by 0.00028 m: 0.28 gives 1:1000, 1.4 gives 1:5000,
    // 2.8 gives 1:10000 and 0.028 gives 1:100.
    void scaleLimits_data()
    {
        QTest::addColumn<double>("metresPerPixel");
        QTest::addColumn<bool>("drawn");
        // Parcels only below 1:5000: 1.4 m per pixel is exactly 1:5000.
        QTest::newRow("1:1000") << 0.28 << true;
        QTest::newRow("1:5000, the edge") << 1.4 << true;
        QTest::newRow("1:10000") << 2.8 << false;
        QTest::newRow("1:100, under the floor") << 0.028 << false;
    }
    void scaleLimits()
    {
        QFETCH(double, metresPerPixel);
        QFETCH(bool, drawn);
        WmsLayer l = layer(QStringLiteral("1.3.0"));
        // With maxScale 5000 and minScale 200 the layer is drawn from 1:200 to 1:5000, edge
        // included; an empty refusal text means it is drawn.
        l.maxScale = 5000;
        l.minScale = 200;
        QCOMPARE(scaleRefusal(l, metresPerPixel).isEmpty(), drawn);
    }
};

QTEST_GUILESS_MAIN(WmsRequestTest)
#include "tst_wmsrequest.moc"
