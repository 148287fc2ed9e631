/*
 * Tests BaseLayer, TileCache and TileFetcher against local HTTP servers. Drawing a layer paints
 * the tiles the cache already holds and queues the missing ones with the fetcher. The fetcher
 * downloads them into the cache, reports each failure with a note, and emits idle when nothing is
 * left. The tests show that cached tiles are reused and drawn offline, that the cache evicts the
 * oldest entries under a byte limit, and that requests per server are capped. They also show that
 * broken replies end in a note and are not asked again, and that a scale outside the layer's range
 * asks for nothing.
 */
#include "HostileHttpServer.h"
#include "LoopbackHttpServer.h"

#include "core/map/BaseLayer.h"
#include "core/map/TileCache.h"
#include "core/map/TileFetcher.h"

#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

namespace {

// A view of 300 × 300 m at 1 m per pixel about Rome, in Gauss-Boaga fuso Est.
const QRectF View(2310100, 4640100, 300, 300);
// At 1 m per pixel, the 300 m view fills the 300-pixel image exactly.
constexpr double Mpp = 1.0;

// Encodes a solid-colour image of the given size as PNG bytes, used as a tile reply.
QByteArray png(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A WMS 1.3.0 layer offering EPSG 3045 and 6706. For fuso Est, setPlane picks 3045.
WmsLayer layerAt(const QUrl &address)
{
    WmsLayer l;
    l.title = QStringLiteral("Prova");
    l.address = address;
    l.version = QStringLiteral("1.3.0");
    l.layers = {QStringLiteral("particelle")};
    l.format = QStringLiteral("image/png");
    l.crs = {3045, 6706};
    l.attribution = QStringLiteral("© prova");
    return l;
}

// Paints the layer over white, mapping plane metres to pixels with y flipped so north is up. The
// centre of the view, (2310250, 4640250), lands on pixel (150, 150), the pixel the tests sample.
QImage draw(BaseLayer &layer)
{
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QTransform toDevice(1 / Mpp, 0, 0, -1 / Mpp, -View.left() / Mpp, View.bottom() / Mpp);
    layer.paint(painter, toDevice, View, Mpp);
    return image;
}

// An idle limit of 400 ms and a total limit of 1500 ms make hanging servers fail quickly.
HttpTransport::Timeouts shortTimeouts()
{
    HttpTransport::Timeouts t;
    t.idleMs = 400;
    t.totalMs = 1500;
    return t;
}

} // namespace

class TileFetcherTest : public QObject
{
    Q_OBJECT
private slots:
    // The first draw asks, the second finds every tile at hand, and a new start with the
    // server gone (offline) draws them from the disk.
    void cacheReusedAndOffline()
    {
        QTemporaryDir folder;
        auto server = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request &) {
            // Every request gets a 256-pixel red PNG.
            return LoopbackHttpServer::Response{200, png({256, 256}, Qt::red), "image/png"};
        });
        const QUrl address = server->url(QStringLiteral("/wms"));
        {
            TileCache cache(folder.path());
            TileFetcher fetcher;
            BaseLayer layer(layerAt(address), cache, fetcher);
            QVERIFY(layer.setPlane(Fuso::Est));
            QCOMPARE(layer.epsg(), 3045);
            QSignalSpy idle(&fetcher, &TileFetcher::idle);
            // The first draw finds nothing cached and stays white; it only queues requests.
            QCOMPARE(draw(layer).pixelColor(150, 150), QColor(Qt::white));
            QVERIFY(idle.wait(10000));
            const qsizetype asked = server->requests.size();
            QVERIFY(asked > 0);
            // The second draw is red and sends no new request.
            QCOMPARE(draw(layer).pixelColor(150, 150), QColor(Qt::red));
            QCOMPARE(server->requests.size(), asked);
            QCOMPARE(fetcher.pending(), 0);
            QVERIFY(cache.bytes() > 0);
        }
        // With the server gone, any request would fail. Red pixels and zero pending requests show
        // the tiles came from disk.
        server.reset();
        TileCache cache(folder.path());
        TileFetcher fetcher;
        BaseLayer layer(layerAt(address), cache, fetcher);
        layer.setPlane(Fuso::Est);
        QCOMPARE(draw(layer).pixelColor(150, 150), QColor(Qt::red));
        QCOMPARE(fetcher.pending(), 0);
    }

    void cacheDropsTheOldestPastItsLimit()
    {
        QTemporaryDir folder;
        const QByteArray kilo(1000, 'x');
        {
            // The limit is 3500 bytes, so a fourth 1000-byte entry pushes out the oldest, "a".
            TileCache cache(folder.path(), 3500);
            for (const char *address : {"a", "b", "c", "d"})
                QVERIFY(cache.write(QLatin1String(address), kilo));
            QVERIFY(cache.bytes() <= 3500);
            QVERIFY(!cache.read(QStringLiteral("a")));
            QCOMPARE(cache.read(QStringLiteral("d")).value_or(QByteArray()), kilo);
            // An entry larger than the whole limit is refused rather than clearing the cache for
            // it.
            QVERIFY(!cache.write(QStringLiteral("huge"), QByteArray(4000, 'y')));
        }
        // Reopening with a lower limit trims old entries at start, yet keeps the newest, "d".
        TileCache smaller(folder.path(), 1500); // a lower limit at the next start
        QVERIFY(smaller.bytes() <= 1500);
        QVERIFY(smaller.read(QStringLiteral("d")));
    }

    // Requests that never end: no more than two are on the wire when the first gives up.
    void twoAtATimePerServer()
    {
        LoopbackHttpServer server([](const LoopbackHttpServer::Request &) {
            LoopbackHttpServer::Response r;
            // A silent server accepts requests and never answers, so each one ends by timeout.
            r.silent = true;
            return r;
        });
        TileFetcher fetcher(shortTimeouts());
        qsizetype onTheWire = -1;
        // Counts the requests sent by the time of the first failure, and only then.
        connect(&fetcher, &TileFetcher::failed, this, [&] {
            if (onTheWire < 0)
                onTheWire = server.requests.size();
        });
        QSignalSpy idle(&fetcher, &TileFetcher::idle);
        for (int i = 0; i < 5; ++i)
            fetcher.fetch(server.url(QStringLiteral("/wms?n=%1").arg(i)));
        QVERIFY(idle.wait(30000));
        QCOMPARE(onTheWire, qsizetype(TileFetcher::MaxPerServer));
        // All five are sent in the end, as earlier ones fail.
        QCOMPARE(server.requests.size(), 5);
    }

    // A server that fails gives a quiet note, asked once, never a hang.
    void failingServer_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        // A filler size of -1 repeats the 4096-byte filler without end; 0 sends none. dripMs
        // spaces out the bytes.
        QTest::addColumn<qint64>("endless"); // filler bytes, -1 without end
        QTest::addColumn<int>("dripMs");
        QTest::addColumn<QString>("note");
        const QByteArray xml = "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.ogc.se_xml";
        const QByteArray image = "HTTP/1.1 200 OK\r\nContent-Type: image/png";
        QTest::newRow("exception XML")
            << xml
            << QByteArray("<ServiceExceptionReport><ServiceException>Layer non "
                          "definito</ServiceException></ServiceExceptionReport>")
            << qint64(0) << 0 << "Layer non definito";
        QTest::newRow("500") << QByteArray(
                                    "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html")
                             << QByteArray("<html>guasto</html>") << qint64(0) << 0 << "errore 500";
        QTest::newRow("endless answer")
            << image << png({256, 256}, Qt::red) << qint64(-1) << 0 << "oltre 1 MB";
        // Bytes arrive every 100 ms, within the 400 ms idle limit, so only the 1500 ms total limit
        // can end the request.
        QTest::newRow("a byte now and then")
            << image << QByteArray("\x89PNG") << qint64(-1) << 100 << "non risponde";
        // 3000 × 8 pixels fails on size even though the PNG is small.
        QTest::newRow("an image too large")
            << image << png({3000, 8}, Qt::red) << qint64(0) << 0 << "troppo grande";
        QTest::newRow("no image at all")
            << image << QByteArray("ciao") << qint64(0) << 0 << "illeggibile";
    }
    void failingServer()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(qint64, endless);
        QFETCH(int, dripMs);
        QFETCH(QString, note);
        HostileHttpServer server([&](const QByteArray &) {
            HostileHttpServer::Plan plan;
            plan.head = head;
            plan.body = body;
            plan.filler = QByteArray(4096, 'z');
            plan.fillerBytes = endless;
            plan.dripMs = dripMs;
            return plan;
        });
        QTemporaryDir folder;
        TileCache cache(folder.path());
        // A reply body is capped at 1 MiB, which stops the endless answer.
        TileFetcher fetcher(shortTimeouts(), 1024 * 1024);
        BaseLayer layer(layerAt(server.url(QStringLiteral("/wms"))), cache, fetcher);
        layer.setPlane(Fuso::Est);
        QSignalSpy idle(&fetcher, &TileFetcher::idle);
        QSignalSpy failed(&fetcher, &TileFetcher::failed);
        draw(layer);
        QVERIFY(idle.wait(30000));
        // The server may serve one stream at a time: later tiles can time out meanwhile.
        QStringList notes;
        for (const QList<QVariant> &signal : failed)
            notes << signal.at(1).toString();
        QVERIFY2(notes.filter(note).size() > 0, qPrintable(notes.join(QLatin1Char('|'))));
        // The layer shows one of the fetcher's notes.
        QVERIFY(notes.contains(layer.note()));
        const qsizetype asked = server.targets.size();
        // Drawing again asks nothing: the failure is remembered, so the server sees no new target
        // and nothing is pending.
        draw(layer);
        QCOMPARE(fetcher.pending(), 0);
        QCOMPARE(server.targets.size(), asked);
        // Nothing from a failed reply is written to the cache.
        QCOMPARE(cache.bytes(), 0);
    }

    void scaleOutsideTheLayerAsksNothing()
    {
        LoopbackHttpServer server([](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Response{200, png({256, 256}, Qt::red), "image/png"};
        });
        QTemporaryDir folder;
        TileCache cache(folder.path());
        TileFetcher fetcher;
        WmsLayer l = layerAt(server.url(QStringLiteral("/wms")));
        // The view is coarser than the layer allows, so drawing queues nothing and the note names
        // the 1:2000 limit.
        l.maxScale = 2000; // 1 m per pixel is about 1:3571
        BaseLayer layer(l, cache, fetcher);
        layer.setPlane(Fuso::Est);
        draw(layer);
        QCOMPARE(fetcher.pending(), 0);
        QVERIFY(layer.note().contains(QStringLiteral("1:2000")));
    }
};

QTEST_MAIN(TileFetcherTest)
#include "tst_tilefetcher.moc"
