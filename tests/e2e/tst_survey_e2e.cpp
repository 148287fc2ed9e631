// The survey windows against the archive service: ROMA shown, a click on the map chooses the
// survey point, the triangles are listed best first and the best one drawn and selected; its
// distances checked against the archive with the verdicts shown.
#include "MainWindowHarness.h"
#include "ModalHelper.h"

#include "core/result/CurrentResult.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/survey/Tolerance.h"
#include "ui/mainwin/CRMain.h"
#include "ui/mainwin/TafDBGrid.h"
#include "ui/mainwin/TafMapView.h"
#include "ui/survey/DistanceCheckWindow.h"
#include "ui/survey/TriangleWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLineF>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace tavix;

// The window, service, grid() and createWindow used here are not declared in this class and come
// from the MainWindowHarness base. Qt Test runs the slots in declaration order, and each one
// builds on the window state the previous one left: the survey point clicked, then the point
// replaced from a PF, then the distance check, then the close.
class TestSurveyWindows : public QObject, MainWindowHarness
{
    Q_OBJECT

    TafMapView *map() const { return window->mapView(); }
    // triangleWindow() returns the TTriangoloFiducialeForm, the window that lists the triangles.
    TTriangoloFiducialeForm *triangles() const { return window->triangleWindow(); }
    // The rows are sorted, so the comparison with a triangle's rows does not depend on the order
    // of selection.
    QList<int> gridSelection() const
    {
        QList<int> rows;
        for (const QModelIndex &i : grid()->selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Reads the displayed text with a decimal comma: "12,5" becomes 12.5. The item must exist at
    // that cell.
    static double cellNumber(const QTableWidget *table, int row, int column)
    {
        return table->item(row, column)
            ->text()
            .replace(QLatin1Char(','), QLatin1Char('.'))
            .toDouble();
    }

private slots:
    // The triangle action is checked as disabled before any comune is loaded.
    // SelComune_ActionExecute then fills the grid with ROMA, and the map is shown only if it is
    // not already visible.
    void initTestCase()
    {
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        createWindow(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        window->resize(1300, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!window->action(QStringLiteral("UtilitaTriangolo_Action"))->isEnabled());
        window->SelComune_ActionExecute();
        QVERIFY(grid()->isVisible());
        if (!map()->isVisible())
            window->action(QStringLiteral("VisualizzaMappa_Action"))->trigger();
        QVERIFY(map()->isVisible());
    }

    // A click beside a PF chooses the point; the best triangle is drawn and its PF selected.
    void aClickOnTheMapChoosesThePoint()
    {
        // Opens the triangle window before the click, so the click on the map is taken as the
        // survey point.
        window->action(QStringLiteral("UtilitaTriangolo_Action"))->trigger();
        QVERIFY(triangles() && triangles()->isVisible());
        // The PF nearest the middle of ROMA's points: surrounded by others.
        const auto &points = map()->points().points;
        // The centroid of every point, each coordinate divided by the count before summing.
        // nearest is the point closest to it in the plane.
        QPointF middle;
        for (const TafMapPoint &p : points)
            middle += p.plane / double(points.size());
        const auto nearest =
            std::min_element(points.cbegin(), points.cend(), [&](auto &a, auto &b) {
                return QLineF(a.plane, middle).length() < QLineF(b.plane, middle).length();
            });
        // The result is empty when the point has no position in the viewport, which fails the test
        // instead of clicking anywhere.
        const std::optional<QPoint> at = map()->viewportPosOf(nearest->row);
        QVERIFY(at);
        // The click is offset by (3, 2) pixels, so it lands beside the PF, not exactly on it.
        QTest::mouseClick(map()->viewport(), Qt::LeftButton, {}, *at + QPoint(3, 2));
        auto *north = triangles()->findChild<QLineEdit *>(QStringLiteral("EditNord"));
        QVERIFY(!north->text().isEmpty());
        // On failure the status label and the north field are printed, showing why no triangle was
        // found.
        QVERIFY2(!triangles()->triangles().empty(),
                 qPrintable(triangles()->findChild<QLabel *>(QStringLiteral("Stato_LB"))->text() +
                            u' ' + north->text()));
        // At most five triangles are listed.
        QVERIFY(triangles()->triangles().size() <= 5);
        const auto best = triangles()->chosenTriangle();
        QVERIFY(best);
        // The chosen triangle must be the first one listed, the one with the smallest perimeter.
        QCOMPARE(best->perimeter, triangles()->triangles().front().perimeter);
        // The grid selection must be exactly the three rows of the best triangle's PFs.
        QList<int> rows{best->rows[0], best->rows[1], best->rows[2]};
        std::sort(rows.begin(), rows.end());
        QCOMPARE(gridSelection(), rows);
        QVERIFY(map()->surveyPoint());
        // The map must hold both the survey point and the three triangle vertices.
        QCOMPARE(map()->surveyTriangle().size(), 3);
        auto *list = triangles()->findChild<QTableWidget *>(QStringLiteral("Triangoli_SG"));
        QCOMPARE(list->rowCount(), int(triangles()->triangles().size()));
        // The first list row shows the best triangle, with its first PF in column 1.
        QCOMPARE(list->item(0, 1)->text(), best->pf[0].text());
    }

    // The selected row's PF as the point: its own Gauss-Boaga coordinates.
    void theSelectedPfAsThePoint()
    {
        // Starts a third of the way down the grid and steps forward past rows with a null
        // NordGauss, so the chosen PF has Gauss-Boaga coordinates. The test fails if no such row
        // remains. The grid rows and the result table rows are taken to correspond one to one.
        const ResultTable &table = window->result().table();
        const int north = table.fieldByName(QStringLiteral("NordGauss"));
        const int east = table.fieldByName(QStringLiteral("EstGauss"));
        int row = grid()->model()->rowCount() / 3;
        while (row < table.rowCount() && table.isNullAt(row, north))
            ++row;
        QVERIFY(row < table.rowCount());
        grid()->setCurrentIndex(grid()->model()->index(row, 0));
        // DalPF_BT copies the current grid row's coordinates into the north and east fields.
        triangles()->findChild<QPushButton *>(QStringLiteral("DalPF_BT"))->click();
        const auto typed = [&](const char *name) {
            return triangles()->findChild<QLineEdit *>(QLatin1String(name))->text().toDouble();
        };
        // The 0.006 allowance covers the coordinates as formatted in the edit fields.
        QVERIFY(std::abs(typed("EditNord") - table.numberAt(row, north)) < 0.006);
        QVERIFY(std::abs(typed("EditEst") - table.numberAt(row, east)) < 0.006);
        QVERIFY(map()->surveyPoint());
        // The map's y axis carries the north coordinate.
        QVERIFY(std::abs(map()->surveyPoint()->y() - table.numberAt(row, north)) < 0.006);
    }

    // The triangle's three pairs checked: a distance that is the reference gives OK, a metre
    // more is out of tolerance; the columns agree with each other.
    void checksTheTrianglesDistances()
    {
        // The helper's callback runs while the modal dialog opened by VerificaDistanze_BT is up,
        // and the click returns only after the dialog closes. A failing QVERIFY inside the
        // callback only leaves the lambda, so checked stays false and the QVERIFY(checked) at the
        // end reports it.
        QVERIFY(triangles()->chosenTriangle());
        bool checked = false;
        ModalHelper modal([&](QWidget *dialog) {
            auto *form = qobject_cast<TVerificaDistanzeForm *>(dialog);
            QVERIFY(form);
            auto *table = form->findChild<QTableWidget *>(QStringLiteral("Coppie_SG"));
            QCOMPARE(table->rowCount(), 3);
            // Column 2 is the surveyed distance. Setting 250 in every row is the probe whose
            // reduced value gives the scale, as in the CLI test.
            for (int r = 0; r < 3; ++r)
                table->item(r, 2)->setText(QStringLiteral("250"));
            // Editing the cells is enough for the form to recompute its checks.
            QCOMPARE(int(form->checks().size()), 3);
            for (int r = 0; r < 3; ++r) {
                const bool measured = table->item(r, 6)->text() == u"MISURATA";
                const double reference = cellNumber(table, r, measured ? 4 : 3);
                // The scale is the reduced distance (column 5) divided by the 250 typed. The
                // reference divided by the scale reduces back onto the reference.
                const double scale = cellNumber(table, r, 5) / 250.0;
                const QString exact = QString::number(reference / scale, 'f', 4);
                // Rows 0 and 2 get the exact value and row 1 one metre more, so only row 1 must be
                // out of tolerance.
                table->item(r, 2)->setText(r == 1 ? QString::number(reference / scale + 1, 'f', 4)
                                                  : exact);
            }
            for (int r = 0; r < 3; ++r) {
                const QTableWidgetItem *verdict = table->item(r, 9);
                QCOMPARE(verdict->text(), r == 1 ? u"FUORI TOLLERANZA"_qs : u"OK"_qs);
                // The verdict cell carries a background colour of its own.
                QVERIFY(verdict->background().color() != QColor());
                const double surveyed = cellNumber(table, r, 2);
                // Until the terrain is changed, the tolerance is the one for urban terrain; the
                // test relies on that being the form's default.
                QVERIFY(std::abs(cellNumber(table, r, 8) - tolerance(Terrain::Urbano, surveyed)) <
                        0.0006);
            }
            // Another terrain gives another tolerance.
            auto *terrain = form->findChild<QComboBox *>(QStringLiteral("Terreno_CB"));
            // Index 2 of Terreno_CB must be the rough terrain, as the comparison with
            // Terrain::Accidentato expects.
            terrain->setCurrentIndex(2);
            QVERIFY(std::abs(cellNumber(table, 0, 8) -
                             tolerance(Terrain::Accidentato, cellNumber(table, 0, 2))) < 0.0006);
            checked = true;
            // Accepting closes the dialog, so the helper must see it closed and the click returns.
            form->accept();
        });
        triangles()->findChild<QPushButton *>(QStringLiteral("VerificaDistanze_BT"))->click();
        QVERIFY(modal.seen());
        QVERIFY(!modal.leftOpen());
        QVERIFY(checked);
    }

    void closingTakesTheTriangleOffTheMap()
    {
        // Closing the triangle window must also remove the survey point and the triangle from the
        // map.
        triangles()->findChild<QPushButton *>(QStringLiteral("Chiudi_BT"))->click();
        QVERIFY(!triangles()->isVisible());
        QVERIFY(!map()->surveyPoint());
        QVERIFY(map()->surveyTriangle().isEmpty());
    }
};

// The window tests need a full QApplication for the widgets.
QTEST_MAIN(TestSurveyWindows)
#include "tst_survey_e2e.moc"
