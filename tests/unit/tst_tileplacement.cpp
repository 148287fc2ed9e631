/*
 * Tests the tile grid and the placement of tile images on the Gauss-Boaga plane. tilesCovering
 * lists the keys whose tileRect squares cover a view at a level, up to a cap. levelFor picks the
 * level from metres per pixel. placeImage takes an image's box in a layer CRS and a mapping to the
 * plane and gives a placement, affine or warped, whose planeOf maps pixels to plane points. The
 * placements are compared with CrsTransform point by point, and refused inputs are checked.
 */
#include "core/map/CrsTransform.h"
#include "core/map/TileGrid.h"
#include "core/map/TilePlacement.h"

#include <QTest>

#include <cmath>

using namespace tavix;

class TilePlacementTest : public QObject
{
    Q_OBJECT
private slots:
    void gridCoversTheView_data()
    {
        QTest::addColumn<QRectF>("view");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("tiles");
        // Level 0: a tile is 32 m.
        QTest::newRow("inside one tile") << QRectF(1, 1, 30, 30) << 0 << 1;
        // Edges that touch exactly add no extra tile: 0 to 64 m is two tiles, not three.
        QTest::newRow("on the edges exactly") << QRectF(0, 0, 64, 32) << 0 << 2;
        // Crossing the origin needs negative tile indexes on both axes.
        QTest::newRow("across the origin") << QRectF(-1, -1, 2, 2) << 0 << 4;
        // Along x, 100 to 700 m spans tiles 0 to 256, 256 to 512 and 512 to 768. Along y, 100 to
        // 200 m fits in one tile. That makes 3.
        QTest::newRow("level 3, 256 m tiles") << QRectF(100, 100, 600, 100) << 3 << 3;
        // 1e6 m over 32 m tiles is 31250 per side, far past the cap of 400 given below, so the
        // list is empty.
        QTest::newRow("too many: none") << QRectF(0, 0, 1e6, 1e6) << 0 << 0;
    }
    void gridCoversTheView()
    {
        QFETCH(QRectF, view);
        QFETCH(int, level);
        QFETCH(int, tiles);
        const std::vector<TileKey> keys = tilesCovering(view, level, 400);
        QCOMPARE(int(keys.size()), tiles);
        QRectF covered;
        for (const TileKey &k : keys)
            covered |= tileRect(k);
        // Coverage is only checked when tiles were returned.
        if (tiles > 0)
            QVERIFY(covered.contains(view));
    }

    void levelFollowsTheZoom_data()
    {
        QTest::addColumn<double>("metresPerPixel");
        QTest::addColumn<int>("level");
        QTest::newRow("finest") << 0.01 << 0;
        // Each level doubles the metres per pixel, so 1 m is level 3 because 0.125·2³ = 1.
        QTest::newRow("0.125 m") << 0.125 << 0;
        QTest::newRow("1 m") << 1.0 << 3;
        // log2(1.3 / 0.125) ≈ 3.38, which rounds to level 3.
        QTest::newRow("1.3 m: nearer 1 than 2") << 1.3 << 3;
        QTest::newRow("coarsest") << 1e6 << MaxTileLevel;
        // Values below the finest, zero or negative fall back to level 0, and huge ones stop at
        // MaxTileLevel.
        QTest::newRow("nonsense") << -1.0 << 0;
    }
    void levelFollowsTheZoom()
    {
        QFETCH(double, metresPerPixel);
        QFETCH(int, level);
        QCOMPARE(levelFor(metresPerPixel), level);
    }

    // Every pixel of a tile requested in the layer's CRS lands within half a pixel (and 1 m at large scales)
    // of where PROJ puts it, whether the placement is affine or warped.
    void placementMatchesProj_data()
    {
        QTest::addColumn<int>("epsg");
        QTest::addColumn<int>("fuso");
        QTest::addColumn<int>("level");
        QTest::newRow("UTM 33 under fuso Est, 1:500") << 3045 << 1 << 0;
        QTest::newRow("UTM 32 under fuso Ovest, 1:8000") << 3044 << 0 << 4;
        QTest::newRow("ETRF2000 geographic, 1:1000") << 6706 << 1 << 1;
        QTest::newRow("ETRF2000 geographic, whole province") << 6706 << 0 << 12;
        QTest::newRow("other zone's UTM, wide") << 3045 << 0 << 10;
    }
    void placementMatchesProj()
    {
        QFETCH(int, epsg);
        QFETCH(int, fuso);
        QFETCH(int, level);
        const Fuso f = fuso == 0 ? Fuso::Ovest : Fuso::Est;
        const QPointF centre =
            f == Fuso::Ovest ? QPointF(1515000, 5035000) : QPointF(2310000, 4640000);
        // Tile indexes are the centre divided by the tile size at this level. At level 0, 2310000
        // / 32 gives 72187.
        const TileKey key{level, (long long)(centre.x() / tileRect({level, 1, 0}).width()),
                          (long long)(centre.y() / tileRect({level, 1, 0}).width())};
        const CrsTransform transform(f, epsg);
        // The tile's plane square expressed as a box in the layer's CRS, which is what a WMS
        // request asks for.
        const std::optional<QRectF> box = transform.boxInCrs(tileRect(key));
        QVERIFY(box);
        const QSize size(TilePixels, TilePixels);
        const auto placement =
            placeImage(size, *box, [&](QPointF c) { return transform.toPlane(c); });
        QVERIFY(placement);
        const double pixelMetres = tileRect(key).width() / TilePixels;
        for (const QPointF pixel : {QPointF(0.5, 0.5), QPointF(37.5, 201.5), QPointF(128, 128),
                                    QPointF(255.5, 3.5), QPointF(200.25, 255.75)}) {
            // From a pixel centre to the CRS: x grows from the box's left and y falls from its
            // top, because image rows run downward.
            const QPointF crs(box->left() + pixel.x() / size.width() * box->width(),
                              box->bottom() - pixel.y() / size.height() * box->height());
            // PROJ's exact plane point for that pixel is the reference.
            const QPointF exact = *transform.toPlane(crs);
            const QPointF d = placement->planeOf(pixel) - exact;
            const double off = std::hypot(d.x(), d.y());
            // Half a pixel of the tile, and 1 m wherever a metre is visible.
            QVERIFY2(
                off < 0.5 * pixelMetres + 0.01 && (pixelMetres > 2 || off < 1.0),
                qPrintable(QStringLiteral("%1 m off, warped %2").arg(off).arg(placement->warped)));
        }
    }

    void bentMappingIsWarped_data()
    {
        QTest::addColumn<double>("bend");
        QTest::addColumn<bool>("warped");
        QTest::newRow("straight") << 0.0 << false;
        QTest::newRow("a tenth of a pixel") << 0.1 / 32 << false;
        QTest::newRow("two pixels") << 2.0 / 32 << true;
    }
    // A mapping whose middle bulges by `bend` box units (the image is 256 pixels over 32 units,
    // so 8 pixels per unit): over half a pixel the placement warps, and then follows it.
    void bentMappingIsWarped()
    {
        QFETCH(double, bend);
        QFETCH(bool, warped);
        auto bent = [bend](QPointF c) -> std::optional<QPointF> {
            const double u = c.x() / 32;
            // At u = 0.5 the shift is 4·bend·8·0.25 = 8·bend units. Bend 2/32 gives 0.5 units, or
            // 4 pixels. Bend 0.1/32 gives 0.025 units, or 0.2 pixels.
            return QPointF(c.x(), c.y() + 4 * bend * 8 * u * (1 - u));
        };
        const auto placement = placeImage(QSize(256, 256), QRectF(0, 0, 32, 32), bent);
        QVERIFY(placement);
        QCOMPARE(placement->warped, warped);
        const QPointF middle = placement->planeOf(QPointF(128, 128));
        // Warped or not, the middle pixel stays within half a pixel (0.5/8 units) of the bent
        // mapping.
        QVERIFY(std::abs(middle.y() - bent(QPointF(16, 16))->y()) < 0.5 / 8 + 1e-9);
    }

    void placementRefusesHoles()
    {
        QVERIFY(!placeImage(QSize(256, 256), QRectF(0, 0, 1, 1),
                            [](QPointF c) -> std::optional<QPointF> {
                                // When the mapping fails on part of the box, no placement is made
                                // at all.
                                if (c.x() > 0.9)
                                    return std::nullopt;
                                return c;
                            }));
        // An image with zero width is refused as well.
        QVERIFY(!placeImage(QSize(0, 256), QRectF(0, 0, 1, 1),
                            [](QPointF c) { return std::optional(c); }));
    }
};

QTEST_GUILESS_MAIN(TilePlacementTest)
#include "tst_tileplacement.moc"
