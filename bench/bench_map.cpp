// Times the map of a TAF result and its GeoJSON export against the packet operations they are
// measured by, in one process: median of 5 runs after a warm-up, CPU time of the UI thread.
// Usage: bench_map [rows] [--png FILE] (default 100000).
//   first paint:  reload + first paint of the map      target <= 0.5x LoadPacket
//   pan and zoom: paint of a zoomed-in view, and the cells the scene's index hands it
//   GeoJSON:      exportTaf(GeoJson) of every row      target <= 2x PacketText
//   base layer:   a full window of tiles redrawn from the disk cache and from memory
//                 (target < 30 ms), and a pan whose tiles are all still on the wire (the paint
//                 never waits: beside the same pan without a base layer)

#include "BenchTiming.h"
#include "TafPacketGenerator.h"

#include "core/geo/TafExport.h"
#include "core/map/BaseLayer.h"
#include "core/map/TileCache.h"
#include "core/map/TileFetcher.h"
#include "core/service/ResultTable.h"
#include "ui/mainwin/TafMapView.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QByteArray tilePng(int seed)
{
    QImage image(tavix::TilePixels, tavix::TilePixels, QImage::Format_ARGB32);
    image.fill(QColor(250, 246, 232));
    QPainter painter(&image);
    painter.setPen(QColor(60, 60, 160));
    for (int i = 0; i < 40; ++i)
        painter.drawRect((i * 37 + seed) % 230, (i * 53 + seed * 7) % 230, 20 + i % 9, 15 + i % 7);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The map zoomed in to 0.5 m per pixel over a base layer: every tile of the window written
// into a fresh cache first, then the redraws; a server that accepts and never answers stands
// for a slow network in the pan case.
void benchBaseLayer(tavix::TafMapView &map, const QString &png)
{
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    tavix::WmsLayer wms;
    wms.title = QStringLiteral("Prova");
    wms.address = QUrl(QStringLiteral("http://127.0.0.1:%1/wms").arg(silent.serverPort()));
    wms.version = QStringLiteral("1.3.0");
    wms.layers = {QStringLiteral("particelle")};
    wms.format = QStringLiteral("image/png");
    wms.crs = {6706, 3044, 3045};
    QTemporaryDir folder;
    tavix::TileCache cache(folder.path());
    tavix::TileFetcher fetcher;
    QPixmap shot;
    map.fit();
    map.zoomBy(map.metresPerPixel() / 0.5);
    const QRectF scene = map.mapToScene(map.viewport()->rect()).boundingRect();
    const QRectF plane(scene.left(), -scene.bottom(), scene.width(), scene.height());
    std::unique_ptr<tavix::BaseLayer> layer;
    const auto freshLayer = [&] {
        map.setBaseLayer(nullptr);
        layer = std::make_unique<tavix::BaseLayer>(wms, cache, fetcher);
        map.setBaseLayer(layer.get());
    };
    freshLayer();
    const QList<QUrl> urls = layer->addressesFor(plane, map.metresPerPixel());
    for (int i = 0; i < urls.size(); ++i)
        cache.write(urls[i].toString(), tilePng(i));
    const auto grab = [&] { shot = map.grab(); };
    const std::vector<Timing> cached = medianMs({{freshLayer, grab}, {[] {}, grab}});
    const auto pan = [&] {
        map.horizontalScrollBar()->setValue(map.horizontalScrollBar()->value() + 3000);
        shot = map.grab();
    };
    const std::vector<Timing> onTheWire = medianMs({{[] {}, pan}});
    map.setBaseLayer(nullptr);
    const std::vector<Timing> bare = medianMs({{[] {}, pan}});
    std::printf("base layer, window %dx%d at 0.5 m/px: %lld tiles of %d px\n",
                map.viewport()->width(), map.viewport()->height(),
                static_cast<long long>(urls.size()), tavix::TilePixels);
    std::printf("  %-46s %8.1f ms cpu %8.1f ms wall (target < 30 ms)\n",
                "redraw, tiles from the disk cache", cached[0].cpu, cached[0].wall);
    std::printf("  %-46s %8.1f ms cpu %8.1f ms wall (target < 30 ms)\n", "redraw, tiles in memory",
                cached[1].cpu, cached[1].wall);
    std::printf("  %-46s %8.1f ms cpu %8.1f ms wall\n", "pan, every tile still on the wire",
                onTheWire[0].cpu, onTheWire[0].wall);
    std::printf("  %-46s %8.1f ms cpu %8.1f ms wall (reference)\n", "the same pan, no base layer",
                bare[0].cpu, bare[0].wall);
    if (!png.isEmpty()) {
        map.fit();
        map.grab().save(png);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const BenchOptions options = benchOptions(QApplication::arguments());
    const int rows = options.rows;
    const QString png = options.png;

    const QByteArray packet = generateTafPacket(rows);
    tavix::ResultTable table;
    tavix::TafMapView map;
    map.resize(900, 700);
    map.show();
    QApplication::processEvents();

    QPixmap shot;
    const auto nothing = [] {};
    const auto closeTable = [&] { table.LoadPacket(QByteArray()); };
    const auto loadPacket = [&] { table.LoadPacket(packet); };
    const auto firstPaint = [&] {
        map.reload(table);
        shot = map.grab();
    };
    const std::vector<Timing> load = medianMs({{closeTable, loadPacket}});
    loadPacket();
    const std::vector<Timing> paint = medianMs({{nothing, firstPaint}});

    // Zoomed in to about 1:2000, panned by a third of the view each run.
    const auto zoomIn = [&] {
        map.fit();
        map.zoomBy(map.metresPerPixel() / 0.5);
    };
    const auto panAndPaint = [&] {
        map.horizontalScrollBar()->setValue(map.horizontalScrollBar()->value() +
                                            300); // a third of the view
        shot = map.grab();
    };
    const auto fitAndPaint = [&] {
        map.fit();
        shot = map.grab();
    };
    const std::vector<Timing> moved = medianMs({{zoomIn, panAndPaint}, {nothing, fitAndPaint}});
    zoomIn();
    map.centerOn(map.mapToScene(map.viewport()->rect().center()));
    const QRectF view = map.mapToScene(map.viewport()->rect()).boundingRect();
    const qsizetype inView = map.scene()->items(view).size(), total = map.scene()->items().size();

    tavix::GaussBoagaConverter converter;
    QByteArray written;
    const std::vector<Timing> parts =
        medianMs({{nothing, [&] { (void)tavix::tafMapPoints(table, converter); }},
                  {nothing, [&] { map.reload(table); }},
                  {nothing, [&] { (void)tavix::locateTafRows(table, converter); }}});
    const std::vector<Timing> out =
        medianMs({{nothing, [&] { written = table.PacketText(); }},
                  {nothing, [&] {
                       written =
                           tavix::exportTaf(table, tavix::ExportFormat::GeoJson, converter).bytes;
                   }}});

    std::printf("%d rows, packet %.1f MB, map %dx%d, %zu points in %lld cell items\n", rows,
                double(packet.size()) / 1e6, map.viewport()->width(), map.viewport()->height(),
                map.points().points.size(), static_cast<long long>(total - 1));
    std::printf("  %-46s %8.1f ms cpu %8.1f ms wall\n", "LoadPacket", load[0].cpu, load[0].wall);
    std::printf("  %-46s %8.1f ms cpu %8.1f ms wall\n", "map reload + first paint", paint[0].cpu,
                paint[0].wall);
    std::printf("  ratio %.2fx cpu, %.2fx wall (target <= 0.50x LoadPacket)\n",
                paint[0].cpu / load[0].cpu, paint[0].wall / load[0].wall);
    std::printf("  %-46s %8.1f ms cpu %8.1f ms wall\n", "paint after a pan, zoomed in (0.5 m/px)",
                moved[0].cpu, moved[0].wall);
    std::printf("  %-46s %8.1f ms cpu %8.1f ms wall\n", "paint of the whole result (fit)",
                moved[1].cpu, moved[1].wall);
    std::printf("  items the index hands the zoomed-in view: %lld of %lld\n",
                static_cast<long long>(inView), static_cast<long long>(total));
    std::printf("  of which: map points %.1f ms, reload %.1f ms; rows located (PROJ) %.1f ms cpu\n",
                parts[0].cpu, parts[1].cpu, parts[2].cpu);
    std::printf("  %-46s %8.1f ms cpu %8.1f ms wall\n", "PacketText", out[0].cpu, out[0].wall);
    std::printf("  %-46s %8.1f ms cpu %8.1f ms wall (%.1f MB)\n", "GeoJSON export (PROJ + writing)",
                out[1].cpu, out[1].wall, double(written.size()) / 1e6);
    std::printf("  ratio %.2fx cpu, %.2fx wall (target <= 2.00x PacketText)\n",
                out[1].cpu / out[0].cpu, out[1].wall / out[0].wall);
    benchBaseLayer(map, png);
    return 0;
}
