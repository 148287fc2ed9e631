// The map window over the demo base layer served by MapServer: parcels drawn under the points
// with the attribution, the local fit done by dragging two PF, kept per comune; a screenshot
// of the map is left in the build folder (basemap-view.png).
#include "MainWindowHarness.h"
#include "MapMark.h"
#include "MapServerProcess.h"
#include "ServiceFixture.h"

#include "core/map/BaseLayer.h"
#include "core/map/BaseLayerCatalogue.h"
#include "core/map/CrsTransform.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/mainwin/CRMain.h"
#include "ui/mainwin/TafMapView.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

namespace {

// Pixels of the parcels' outline colour (deploy/demo-wms.map), blended or not.
int parcelPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > c.red() + 40 && c.blue() > c.green() + 40)
                ++n;
        }
    return n;
}

} // namespace

class TestBaseMapView : public QObject, MainWindowHarness
{
    Q_OBJECT

    MapServerProcess wms;
    QTemporaryDir cacheHome;
    TafMapView *map() const { return window->mapView(); }

    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(map()->viewport(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to),
                         map()->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(map()->viewport(), &move);
        QTest::mouseRelease(map()->viewport(), Qt::LeftButton, {}, to);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        QVERIFY2(wms.start(service.server.databasePath(), QStringLiteral("H501"), &error),
                 qPrintable(error));
        // A mark 20 m east of ROMA's PF 0120/01, at its ETRF2000 position.
        const std::optional<QPointF> mark =
            CrsTransform(Fuso::Est, 6706).toCrs(QPointF(2311196.5 + 20, 4640970.125));
        QVERIFY(mark && wms.setMarks({*mark}));
        qputenv("TAVIX_BASE_LAYERS",
                QStringLiteral("Demo|%1|1.3.0|particelle fabbricati segni|image/png|6706 3044 3045|"
                               "Dati dimostrativi Tavix|0")
                    .arg(wms.url().toString())
                    .toUtf8());
        qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
        createWindow(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        window->resize(1300, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->SelComune_ActionExecute();
        window->action(QStringLiteral("VisualizzaMappa_Action"))->trigger();
        QVERIFY(map()->isVisible());
    }

    void parcelsUnderThePoints()
    {
        QVERIFY(map()->baseLayer());
        // About 1:3500, between ROMA's first two PF.
        map()->fit();
        map()->zoomBy(map()->metresPerPixel() / 1.0);
        const QPointF a = map()->points().points[0].plane, b = map()->points().points[1].plane;
        map()->centerOn((a.x() + b.x()) / 2, -(a.y() + b.y()) / 2);
        QTRY_VERIFY_WITH_TIMEOUT(parcelPixels(map()->grab().toImage()) > 500, 60000);
        const QImage shot = map()->grab().toImage();
        shot.save(QStringLiteral(TAVIX_BINARY_DIR "/basemap-view.png"));
        QVERIFY2(map()->baseLayer()->note().isEmpty(), qPrintable(map()->baseLayer()->note()));
        // The mark sits 20 m east of the PF's dot, within 1 m.
        QTRY_VERIFY_WITH_TIMEOUT(markAt(map()->grab().toImage()).has_value(), 60000);
        const QPointF mark = *markAt(map()->grab().toImage());
        const int row = map()->points().points[0].row;
        const QPointF expected =
            QPointF(*map()->viewportPosOf(row)) + QPointF(20 / map()->metresPerPixel(), 0);
        const QPointF off = (mark - expected) * map()->metresPerPixel();
        QVERIFY2(std::hypot(off.x(), off.y()) < 1.0 + map()->metresPerPixel(),
                 qPrintable(QStringLiteral("%1 m east, %2 m south").arg(off.x()).arg(off.y())));
    }

    // A PF dragged 12 pixels east onto "its place": the layer moves west by as much (the mark
    // with it), the fit is kept for ROMA until reset.
    void alignByDraggingAPf()
    {
        QAction *allinea = window->action(QStringLiteral("MappaAllinea_Action"));
        QVERIFY(allinea->isEnabled());
        const std::optional<QPointF> before = markAt(map()->grab().toImage());
        QVERIFY(before);
        allinea->setChecked(true);
        const int shift = 12; // pixels: past the drag distance, the mark kept off the dot
        const QPoint at = *map()->viewportPosOf(map()->points().points[0].row);
        drag(at, at + QPoint(shift, 0));
        const std::optional<Similarity> fit = localFit(*settings, QStringLiteral("H501"));
        QVERIFY(fit);
        QCOMPARE(fit->a, 1.0);
        // The PF's exact place against a whole pixel of the drop.
        QVERIFY(std::abs(fit->tx - shift * map()->metresPerPixel()) < map()->metresPerPixel());
        QVERIFY(std::abs(fit->ty) < map()->metresPerPixel());
        allinea->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(markAt(map()->grab().toImage()).has_value(), 60000);
        const QPointF moved = *markAt(map()->grab().toImage()) - *before;
        // Within two pixels: the selection's rings hide part of the mark.
        QVERIFY2(std::abs(moved.x() + fit->tx / map()->metresPerPixel()) < 2 &&
                     std::abs(moved.y()) < 2,
                 qPrintable(QStringLiteral("%1, %2").arg(moved.x()).arg(moved.y())));
        map()->grab().save(QStringLiteral(TAVIX_BINARY_DIR "/basemap-aligned.png"));
        window->action(QStringLiteral("MappaAllineaAzzera_Action"))->trigger();
        QVERIFY(!localFit(*settings, QStringLiteral("H501")));
    }

    // Two PF dropped by hand 6 pixels apart over a short base: no datum turns the layer that
    // much, so it moves by the mean shift, and each PF shows what is left (the same for both).
    void alignByDraggingTwoPf()
    {
        QAction *allinea = window->action(QStringLiteral("MappaAllinea_Action"));
        allinea->setChecked(true);
        const QPoint first = *map()->viewportPosOf(map()->points().points[0].row);
        const QPoint second = *map()->viewportPosOf(map()->points().points[1].row);
        drag(first, first + QPoint(12, 0));
        drag(second, second + QPoint(12, 6));
        const std::optional<Similarity> fit = localFit(*settings, QStringLiteral("H501"));
        QVERIFY(fit);
        QCOMPARE(fit->b, 0.0);
        const QList<TafMapView::AlignmentMark> marks = map()->alignmentMarks();
        QCOMPARE(marks.size(), 2);
        QVERIFY2(marks[0].residual > map()->metresPerPixel(),
                 qPrintable(QString::number(marks[0].residual)));
        QVERIFY(std::abs(marks[0].residual - marks[1].residual) < 1e-6);
        map()->grab().save(QStringLiteral(TAVIX_BINARY_DIR "/basemap-aligned-two.png"));
        allinea->setChecked(false);
        window->action(QStringLiteral("MappaAllineaAzzera_Action"))->trigger();
        QVERIFY(!localFit(*settings, QStringLiteral("H501")));
    }

    void cleanupTestCase() { window.reset(); }
};

QTEST_MAIN(TestBaseMapView)
#include "tst_basemap_view_e2e.moc"
