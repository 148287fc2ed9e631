/*
 * End-to-end tests that drive the main window against a real archive service, which is started
 * once for the whole run. Before each test a fresh window is built for ROMA and the comune is
 * loaded with four grid rows; after each test it is destroyed. The tests drag grid rows into the
 * zone dialog and the distance window, then trigger the list print. They check the grid, the
 * labels, the written page and list files, and which files the service recorded as opened.
 */
#include "MainWindowHarness.h"
#include "ModalHelper.h"
#include "RowDrag.h"
#include "ServiceFixture.h"

#include "core/account/Connection.h"
#include "core/account/ServerAccess.h"
#include "core/card/ShellOpen.h"
#include "core/listprint/ListPrint.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/ServiceConstants.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/ReferenceLists.h"
#include "ui/account/WidgetAccountUi.h"
#include "ui/mainwin/CRMain.h"
#include "ui/mainwin/CRMisure.h"
#include "ui/mainwin/CRSelCoordForm.h"
#include "ui/mainwin/TafDBGrid.h"
#include "ui/mainwin/TafMapView.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tavix;

// A surveyor's road through the zone search, the distances and the printed list, against a
// real archive service; the browser is replaced by a recorder of what it was asked to open.
class TestZoneE2E : public QObject, MainWindowHarness
{
    Q_OBJECT

    template <typename T = QLineEdit> T *child(QWidget *in, const char *name) const
    {
        // The search is recursive and by object name; the result is null when no descendant has
        // that name.
        return in->findChild<T *>(QLatin1String(name));
    }
    QString listFile() const { return QDir(listPrintFolder()).filePath(u"lista_stampa.txt"_qs); }
    QString pageFile() const { return QDir(listPrintFolder()).filePath(u"file.html"_qs); }
    // Returns an empty string when the page cannot be opened, so the later contains checks fail
    // instead of reading a stale file.
    QString readPage() const
    {
        QFile file(pageFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void trigger(const char *action) { window->action(QLatin1String(action))->trigger(); }
    // The tool windows open over the main window; put them beside it so a drop lands on them.
    void showBeside(const char *action, QWidget *tool)
    {
        trigger(action);
        QVERIFY(tool->isVisible());
        tool->move(window->geometry().right() + 40, 0);
        QVERIFY(QTest::qWaitForWindowExposed(tool));
    }

private slots:
    void initTestCase()
    {
        QString error;
        // A failing initTestCase stops QtTest from running any test function, and the service's
        // error text becomes the failure message.
        QVERIFY2(service.start(&error), qPrintable(error));
    }

    void init()
    {
        // Both the recorded opens and the old page are cleared, so the openedFiles comparisons and
        // the exists check only see the current test's print.
        service.opened.clear();
        QFile::remove(pageFile());
        createWindow(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        window->setGeometry(0, 0, 1000, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        trigger("SelComune_Action");
        // Every test starts from this four-row comune selection.
        QCOMPARE(grid()->model()->rowCount(), 4);
    }

    // Destroying the window here makes the next init build a new one, so no selection or dialog
    // state carries over.
    void cleanup() { window.reset(); }

    void zoneAroundADraggedPointThenDistancesThenTheList()
    {
        TSelCoordForm *zone = window->zoneDialog();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        child<QComboBox>(window.get(), "Provincia_CB")->setFocus();
        QVERIFY(child<QComboBox>(window.get(), "Provincia_CB")->hasFocus());
        showBeside("SelZona_Action", zone);
        // Opening the dialog leaves the main window's choice and commands as they were.
        QCOMPARE(child<QComboBox>(window.get(), "Comune_CB")->currentText(),
                 QStringLiteral("ROMA"));
        QVERIFY(window->action(u"StampaElenco_Action"_qs)->isEnabled());
        QVERIFY(dropGridRow(grid(), 0, child(zone, "XEdit"))); // PF 01 of sheet 0012, both pairs
        QCOMPARE(child(zone, "XEdit")->text(), QStringLiteral("4640970.125"));
        QCOMPARE(child(zone, "YEdit")->text(), QStringLiteral("2311196.500"));
        child(zone, "RaggioEdit")->setText(QStringLiteral("350"));
        child<QPushButton>(zone, "OkBT")->click();
        QVERIFY(!zone->isVisible());
        // With a radius of 350 the centre (0 m) and PF 02 (328.0 m) are kept, giving two rows.
        QCOMPARE(grid()->model()->rowCount(), 2); // PF 02 at 328.0 m; PF 03 at 484.1 m is out
        QCOMPARE(child<QLabel>(window.get(), "SelezioneLabel")->text(),
                 QStringLiteral("ZONA CIRCOLARE"));
        QCOMPARE(child<QLabel>(window.get(), "TotPFLabel")->text(), QStringLiteral("2"));
        QVERIFY(window->mapView()->hasZoneCircle()); // the map shows the circle searched

        TMisureForm *misure = window->distanceWindow();
        showBeside("UtilitaDistanzePF_Action", misure);
        // After the zone filter, rows 0 and 1 are the two points that remain, dropped into the
        // first and second point fields.
        QVERIFY(dropGridRow(grid(), 0, child(misure, "Edit1")));
        QVERIFY(dropGridRow(grid(), 1, child(misure, "Edit4")));
        QCOMPARE(child(misure, "Edit3")->text(), QStringLiteral("-2110.500")); // Cassini
        QCOMPARE(child(misure, "Edit5")->text(), QStringLiteral("111.803"));
        misure->hide();

        // The current row is moved off the top, so the check after printing shows that printing
        // puts it back on row 0.
        grid()->setCurrentIndex(grid()->model()->index(1, 0));
        trigger("StampaElenco_Action");
        QCOMPARE(service.openedFiles(), QStringList{pageFile()});
        QCOMPARE(grid()->currentRow(), 0);
        QFile list(listFile());
        QVERIFY(list.open(QIODevice::ReadOnly));
        // The list file uses CRLF line ends; three of them are expected for this two-point
        // selection.
        QCOMPARE(list.readAll().count("\r\n"), 3);
        const QString page = readPage();
        QVERIFY(page.contains(u"Comune: <b>ROMA (H501)</b>"_qs));
        QVERIFY(page.contains(u"Numero di punti: 2"_qs));
        QVERIFY(page.contains(u"<th>Distanza</th>"_qs));
        // The centre point itself appears with a zero distance.
        QVERIFY(page.contains(u"<td class=\"n\">0.000</td>"_qs));
    }

    void theWholeComuneIsPrintedWithoutDistances()
    {
        // Without a zone search the whole comune is printed: four points and no distance column.
        trigger("StampaElenco_Action");
        QCOMPARE(service.openedFiles(), QStringList{pageFile()});
        const QString page = readPage();
        QVERIFY(page.contains(u"Numero di punti: 4"_qs));
        QVERIFY(!page.contains(u"Distanza"_qs));
    }

    void aCircleWithNothingInsideResets()
    {
        TSelCoordForm *zone = window->zoneDialog();
        showBeside("SelZona_Action", zone);
        QVERIFY(dropGridRow(grid(), 0, child(zone, "YEdit")));
        child(zone, "RaggioEdit")
            ->setText(QStringLiteral("0.004")); // written 0.00: not even the centre
        // The handler presses Return on the message box as it appears, so the modal click below
        // returns.
        ModalHelper box([](QWidget *b) { ModalHelper::pressKey(b, Qt::Key_Return); });
        child<QPushButton>(zone, "OkBT")->click();
        QVERIFY(box.seen());
        QCOMPARE(
            box.text(),
            QStringLiteral("Ricerca negativa: i dati inseriti non hanno prodotto alcun risultato"));
        // A negative search hides the grid and leaves the result table inactive instead of showing
        // an empty list.
        QVERIFY(grid()->isHidden());
        QVERIFY(!window->result().table().isActive());
    }

    void aFailedPrintOpensNothing()
    {
        // Port 1 on the loopback address normally has no listener, so the print request fails.
        dm->session().setPrintBase(QStringLiteral("http://127.0.0.1:1/"));
        ModalHelper box([](QWidget *b) { ModalHelper::pressKey(b, Qt::Key_Return); });
        grid()->setCurrentIndex(grid()->model()->index(2, 0));
        trigger("StampaElenco_Action");
        QVERIFY(box.seen());
        QCOMPARE(box.title(), QStringLiteral("Errore"));
        QVERIFY(service.opened.isEmpty());
        QVERIFY(!QFile::exists(pageFile()));
        // The current row still returns to 0 even when the print fails.
        QCOMPARE(grid()->currentRow(), 0);
    }
};

// The generated main creates the application and runs the test object; the moc include is needed
// because the Q_OBJECT class lives in this file.
QTEST_MAIN(TestZoneE2E)
#include "tst_zone_e2e.moc"
