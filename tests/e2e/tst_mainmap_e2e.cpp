// The map panel of the main window against the archive service: points, selection both ways,
// the card from a double-click, the zone circle, the export of the shown rows.
#include "MainWindowHarness.h"
#include "ModalHelper.h"
#include "ServiceFixture.h"

#include "core/account/Connection.h"
#include "core/account/ServerAccess.h"
#include "core/geo/TafExport.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/ServiceConstants.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/ReferenceLists.h"
#include "ui/account/WidgetAccountUi.h"
#include "ui/mainwin/CRMain.h"
#include "ui/mainwin/TafDBGrid.h"
#include "ui/mainwin/TafMapView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace tavix;

// Every slot drives one shared main window from the harness, in the order declared, so each test
// starts from what the one before left. The map is shown by the first test, and later tests rely
// on it being shown and fitted.
class TestMainMap : public QObject, MainWindowHarness
{
    Q_OBJECT

    TafMapView *map() const { return window->mapView(); }
    // Sorted, so comparisons do not depend on the order the rows were selected in.
    QList<int> gridSelection() const
    {
        QList<int> rows;
        for (const QModelIndex &i : grid()->selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // A row with no map position gives (-1,-1), which lies outside the viewport.
    QPoint pointOf(int row) const
    {
        const std::optional<QPoint> at = map()->viewportPosOf(row);
        return at ? *at : QPoint(-1, -1);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        createWindow(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        window->resize(1300, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Fills the grid with ROMA's rows before any map test runs.
        window->SelComune_ActionExecute();
        QVERIFY(grid()->isVisible());
    }

    void theMapIsShownAndRemembered()
    {
        // The map dock starts hidden, and showing it is stored as MappaVisibile = 1.
        QVERIFY(!window->findChild<QDockWidget *>(QStringLiteral("Mappa_Dock"))->isVisible());
        window->action(QStringLiteral("VisualizzaMappa_Action"))->trigger();
        QVERIFY(map()->isVisible());
        QCOMPARE(settings->ReadSetting(QStringLiteral("MappaVisibile")), QStringLiteral("1"));
        // ROMA's rows with Gauss-Boaga are drawn; the one with Cassini-Soldner only is counted.
        QCOMPARE(map()->points().rows, grid()->model()->rowCount());
        QVERIFY(map()->points().points.size() >= 2);
        // Each row is either drawn or counted as lacking Gauss-Boaga, never both.
        QCOMPARE(int(map()->points().points.size()) + map()->points().withoutGauss,
                 map()->points().rows);
        QVERIFY(map()->points().withoutGauss >= 1);
    }

    void selectionFollowsBothWays()
    {
        const int a = map()->points().points[0].row, b = map()->points().points[1].row;
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Focus goes to the province box first, so the check below can show that map clicks leave
        // it there.
        window->findChild<QComboBox *>(QStringLiteral("Provincia_CB"))->setFocus();
        QVERIFY(window->findChild<QComboBox *>(QStringLiteral("Provincia_CB"))->hasFocus());
        QTest::mouseClick(map()->viewport(), Qt::LeftButton, {}, pointOf(b));
        QCOMPARE(grid()->currentRow(), b);
        // A plain click replaces the selection. The Ctrl+click below adds row a to it.
        QCOMPARE(gridSelection(), QList<int>{b});
        QTest::mouseClick(map()->viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(a));
        QCOMPARE(gridSelection(), (QList<int>{std::min(a, b), std::max(a, b)}));
        // Clicking the map leaves the focus, and so the chosen comune, where they were.
        QVERIFY(window->findChild<QComboBox *>(QStringLiteral("Provincia_CB"))->hasFocus());
        QVERIFY(window->action(QStringLiteral("FileEsporta_Action"))->isEnabled());

        // The other direction: a grid selection is mirrored on the map.
        grid()->selectRow(a);
        QCOMPARE(map()->selectedRows(), QList<int>{a});
        // A click on empty paper selects nothing.
        QTest::mouseClick(map()->viewport(), Qt::LeftButton, {},
                          QPoint(3, map()->viewport()->height() / 2));
        QCOMPARE(gridSelection(), QList<int>{a});
    }

    void wheelZoomsAroundTheMouse()
    {
        // Fitting first puts the point inside the viewport, and the fit at the end gives later
        // tests the same view.
        map()->fit();
        const int row = map()->points().points[1].row;
        const QPoint at = pointOf(row);
        const double before = map()->metresPerPixel();
        // A vertical angle delta of 600 is five 120-unit notches. It must more than halve metres
        // per pixel while the point under the mouse moves at most 2 pixels.
        QWheelEvent wheel(at, map()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 600),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(map()->viewport(), &wheel);
        QVERIFY(map()->metresPerPixel() < before / 2);
        QVERIFY2((pointOf(row) - at).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(pointOf(row).x())
                                .arg(pointOf(row).y())));
        map()->fit();
    }

    void doubleClickOpensTheCardOfThatRow()
    {
        const int b = map()->points().points[1].row;
        // Selecting a different row first shows that the current row moves to b because of the
        // double-click.
        grid()->selectRow(map()->points().points[0].row);
        QString shownPf;
        // Reads the shown PF from the modal card, then rejects it so the double-click's event loop
        // returns.
        ModalHelper card([&shownPf](QWidget *d) {
            if (const QWidget *edit = d->findChild<QWidget *>(QStringLiteral("EditPF")))
                shownPf = edit->property("text").toString();
            static_cast<QDialog *>(d)->reject();
        });
        QTest::mouseDClick(map()->viewport(), Qt::LeftButton, {}, pointOf(b));
        QVERIFY(card.seen());
        QCOMPARE(card.className(), QStringLiteral("tavix::TSchedaPFForm"));
        QCOMPARE(grid()->currentRow(), b);
        const QString pf =
            window->result().table().textAt(b, window->result().table().fieldByName(u"PF"_qs));
        QCOMPARE(shownPf, pf);
    }

    // Also the picture a surveyor sees: saved beside the tests for a look.
    void zoneCircleOnTheMap()
    {
        // A Cassini-Soldner search: not on this map.
        map()->setZoneCircle(QPointF(-2210.5, -23350.25), 250);
        QVERIFY(!map()->hasZoneCircle());
        const TafMapPoint p = map()->points().points[0];
        // Centres the zone on the first drawn point's plane coordinates with a 250 radius.
        window->ApplyZoneFilter(p.plane.y(), p.plane.x(), 250); // the zone search draws its circle
        map()->fit();
        QVERIFY(map()->hasZoneCircle());
        const QImage shot = window->grab().toImage();
        shot.save(QStringLiteral(TAVIX_BINARY_DIR "/tst_mainmap_zone.png"));
        const QImage mapShot = map()->viewport()->grab().toImage();
        int zonePixels = 0;
        for (int y = 0; y < mapShot.height(); ++y)
            for (int x = 0; x < mapShot.width(); ++x) {
                const QColor c = mapShot.pixelColor(x, y);
                // Counts pixels with high red, low green and middling blue, the colour range the
                // test takes for the zone circle. More than 100 of them must be found.
                zonePixels +=
                    (c.red() > 150 && c.green() < 80 && c.blue() > 60 && c.blue() < 130) ? 1 : 0;
            }
        QVERIFY2(zonePixels > 100, qPrintable(QString::number(zonePixels)));
        // A new unfiltered result takes the circle away.
        window->SelComune_ActionExecute();
        QVERIFY(!map()->hasZoneCircle());
    }

    void exportOfTheShownRows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("roma.kml"));
        // Return closes the message box that the export raises.
        ModalHelper box([](QWidget *d) { ModalHelper::pressKey(d, Qt::Key_Return); });
        QVERIFY(window->ExportShownRows(path, ExportFormat::Kml));
        QVERIFY(box.seen());
        QVERIFY(box.text().contains(QStringLiteral("senza coordinate Gauss-Boaga")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only drawn points become placemarks, so rows without Gauss-Boaga are left out, as the
        // box warned.
        QCOMPARE(file.readAll().count("<Placemark>"), qsizetype(map()->points().points.size()));
    }

    // Ctrl+click in the grid gathers rows for the distance matrix; its dialog shows them.
    void distanceMatrixOfGridRows()
    {
        grid()->selectRow(0);
        for (int row : {1, 2})
            QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              grid()->visualRect(grid()->model()->index(row, 3)).center());
        QCOMPARE(gridSelection(), (QList<int>{0, 1, 2}));
        QStringList headers;
        ModalHelper dialog([&headers](QWidget *d) {
            // Collects the header of each column with row 0's value as "header=value", an empty
            // value when the cell has no item.
            if (const auto *table = d->findChild<QTableWidget *>(QStringLiteral("Matrice_Table")))
                for (int c = 0; c < table->columnCount(); ++c)
                    headers << table->horizontalHeaderItem(c)->text() + QLatin1Char('=') +
                                   (table->item(0, c) ? table->item(0, c)->text() : QString());
            static_cast<QDialog *>(d)->accept();
        });
        window->action(QStringLiteral("UtilitaMatriceDistanze_Action"))->trigger();
        QVERIFY(dialog.seen());
        QCOMPARE(headers.size(), 3);
        // Row 0 against itself has an empty cell, while row 0 against row 1 holds a positive
        // distance.
        QVERIFY2(headers[0].endsWith(u'='), qPrintable(headers.join(u' '))); // a row and itself
        QVERIFY(headers[1].section(u'=', 1).toDouble() > 0);
    }

    // Destroys the window after the last test, while the application created by QTEST_MAIN still
    // exists.
    void cleanupTestCase() { window.reset(); }
};

QTEST_MAIN(TestMainMap)
#include "tst_mainmap_e2e.moc"
