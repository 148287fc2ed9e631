/*
 * Runs the zone search window and the distance window against a grid loaded with three rows. It
 * checks what a dropped grid row writes into their coordinate fields, which fields take drops at
 * all, and when entered values survive. init gives each test a fresh table load, model, grid and
 * both tool windows under one main window, and cleanup deletes them all. A tool window is opened
 * through showWith, which sets the grid's current row first; that row decides whether the window
 * works with the Cassini or the Gauss-Boaga pair. The zone filter is replaced by a callback that
 * only records its arguments in applied.
 */
#include "ModalHelper.h"
#include "PacketBuilder.h"
#include "RowDrag.h"

#include "core/grid/TafGridModel.h"
#include "core/service/ResultTable.h"
#include "ui/controls/VXGenericNumEdit.h"
#include "ui/mainwin/CRMisure.h"
#include "ui/mainwin/CRSelCoordForm.h"
#include "ui/mainwin/TafDBGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace tavix;

namespace {

// Row 0 has both pairs, row 1 only Cassini, row 2 only Gauss-Boaga.
QByteArray threeRows()
{
    // Columns are given as a name, a type and, for strings, a length; each row names only the
    // fields it fills.
    return buildPacket(
        {{"Comune", "string", 5},
         {"PF", "string", 2},
         {"XCassini", "r8"},
         {"YCassini", "r8"},
         {"NordGauss", "r8"},
         {"EstGauss", "r8"},
         {"XqYq", "r8"}},
        {R"(Comune="H501" PF="01" XCassini="1000" YCassini="3000" NordGauss="4990000.5" EstGauss="1395000")",
         R"(Comune="H501" PF="02" XCassini="1003" YCassini="3004")",
         R"(Comune="H501" PF="03" NordGauss="4990010.25" EstGauss="1395020")"});
}

} // namespace

class TestZoneWindows : public QObject
{
    Q_OBJECT

    ResultTable table;
    // Owns the main window; the grid, model and tool windows are its children, so resetting this
    // pointer frees them together.
    std::unique_ptr<QWidget> main;
    TafDBGrid *grid = nullptr;
    TafGridModel *model = nullptr;
    TSelCoordForm *zone = nullptr;
    TMisureForm *misure = nullptr;
    // Each call the zone window makes to the filter, as north, east and radius.
    QList<QList<double>> applied;

    // Finds a child by object name; T lets the same lookup return a button.
    template <typename T = QLineEdit> T *field(QWidget *window, const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    QString text(QWidget *window, const char *name) const { return field(window, name)->text(); }
    // Hiding first makes the next show a fresh opening, so the window clears its fields and picks
    // its coordinate pair from the row made current in between. x 620 places it to the right of
    // the 560-pixel-wide main window.
    void showWith(QWidget *tool, int currentRow)
    {
        tool->hide();
        grid->setCurrentIndex(model->index(currentRow, 0));
        tool->show();
        tool->move(620, 0);
        QVERIFY(QTest::qWaitForWindowExposed(tool));
    }

private slots:
    void init()
    {
        // Reloaded before each test, so every test starts from the same three rows.
        table.LoadPacket(threeRows());
        main = std::make_unique<QWidget>();
        main->setGeometry(0, 0, 560, 300);
        model = new TafGridModel(table, main.get());
        grid = new TafDBGrid(main.get());
        grid->setModel(model);
        new QVBoxLayout(main.get());
        main->layout()->addWidget(grid);
        zone = new TSelCoordForm(grid, main.get());
        misure = new TMisureForm(grid, main.get());
        // Lets the grid ask whether either tool window is open.
        grid->setToolWindowCheck([this] { return zone->isVisible() || misure->isVisible(); });
        applied.clear();
        // Each OK that passes its checks appends north, east and radius here.
        zone->setApplyZoneFilter([this](double n, double e, double r) {
            applied << QList<double>{n, e, r};
        });
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    }

    void cleanup() { main.reset(); }

    void zoneTakesARowOnNorthAndEastOnly()
    {
        showWith(zone, 1); // no NordGauss: the Cassini pair
        QVERIFY(!zone->UseGauss);
        // Dropping row 1 on YEdit fills both XEdit and YEdit from the Cassini columns, written
        // with three decimals.
        QVERIFY(dropGridRow(grid, 1, field(zone, "YEdit")));
        QCOMPARE(text(zone, "XEdit"), QStringLiteral("1003.000"));
        QCOMPARE(text(zone, "YEdit"), QStringLiteral("3004.000"));

        field(zone, "XEdit")->clear();
        field(zone, "YEdit")->clear();
        // RaggioEdit refuses the drop, so dropGridRow returns false and no field is written.
        QVERIFY(!dropGridRow(grid, 0, field(zone, "RaggioEdit")));
        QCOMPARE(text(zone, "RaggioEdit"), QString());
        QCOMPARE(text(zone, "XEdit"), QString());

        // Both pairs: Gauss-Boaga, the pair the search will measure with. Fields start empty.
        showWith(zone, 0);
        QVERIFY(zone->UseGauss);
        QCOMPARE(text(zone, "RaggioEdit"), QString());
        // With Gauss-Boaga chosen, XEdit takes NordGauss and YEdit takes EstGauss.
        QVERIFY(dropGridRow(grid, 0, field(zone, "XEdit")));
        QCOMPARE(text(zone, "XEdit"), QStringLiteral("4990000.500"));
        QCOMPARE(text(zone, "YEdit"), QStringLiteral("1395000.000"));
    }

    void zoneRefusesARowWithoutTheChosenPair()
    {
        // Row 2 has only Gauss-Boaga, so that pair is chosen, and row 1 lacks it.
        showWith(zone, 2);
        field(zone, "XEdit")->setText(QStringLiteral("1"));
        ModalHelper box([](QWidget *b) { ModalHelper::pressKey(b, Qt::Key_Return); });
        // The drop itself is taken, so dropGridRow returns true, but the row is refused with an
        // error box and XEdit keeps the "1" set before.
        QVERIFY(dropGridRow(grid, 1, field(zone, "XEdit")));
        QTRY_VERIFY_WITH_TIMEOUT(box.seen(), ModalHelper::kBoundMs);
        QCOMPARE(box.text(),
                 QStringLiteral("Il PF indicato non ha informazioni complete sulle coordinate"));
        QCOMPARE(box.title(), QStringLiteral("Errore"));
        QCOMPARE(text(zone, "XEdit"), QStringLiteral("1"));
    }

    void onlyTheGridIsADragSource()
    {
        showWith(zone, 0);
        // The grid's own row data and plain text are both offered without any drag started by the
        // grid, and the zone and distance fields refuse both at drag enter, so the data format
        // alone is not enough.
        const std::unique_ptr<QMimeData> row(model->rowMimeData(0));
        QMimeData plain;
        plain.setText(QStringLiteral("1234.5"));
        for (QWidget *target : {static_cast<QWidget *>(field(zone, "XEdit")),
                                static_cast<QWidget *>(field(misure, "Edit1"))}) {
            for (QMimeData *mime : {row.get(), &plain}) {
                QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, {});
                QApplication::sendEvent(target, &enter);
                QVERIFY(!enter.isAccepted());
            }
        }
        QVERIFY(!field(zone, "RaggioEdit")->acceptDrops());
    }

    void insertIsDiscarded()
    {
        showWith(zone, 0);
        QApplication::clipboard()->setText(QStringLiteral("123"));
        QLineEdit *north = field(zone, "XEdit");
        north->setFocus();
        // Shift+Insert, the other paste key, is discarded: the field stays empty while typed
        // digits still go in.
        QTest::keyClick(north, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(north->text(), QString());
        QTest::keyClicks(north, QStringLiteral("12"));
        QCOMPARE(north->text(), QStringLiteral("12"));
    }

    void okNeedsAllThreeValues()
    {
        showWith(zone, 0);
        field(zone, "XEdit")->setText(QStringLiteral("1000"));
        field(zone, "YEdit")->setText(QStringLiteral("3000"));
        ModalHelper box([](QWidget *b) { ModalHelper::pressKey(b, Qt::Key_Return); });
        // Called directly with no radius, the slot shows the message, makes no filter call and
        // leaves the window open.
        zone->OkBTClick();
        QVERIFY(box.seen());
        QCOMPARE(
            box.text(),
            QStringLiteral("Devi inserire dei valori numerici nei campi <N>,<E>,<RAGGIO> ..."));
        QVERIFY(applied.isEmpty());
        QVERIFY(zone->isVisible());

        field(zone, "RaggioEdit")->setText(QStringLiteral("100.004"));
        // With all three values set, the OK button passes (1000, 3000, 100.004) to the filter once
        // and hides the window.
        field<QPushButton>(zone, "OkBT")->click();
        QCOMPARE(applied, (QList<QList<double>>{{1000, 3000, 100.004}}));
        QVERIFY(!zone->isVisible());
    }

    // Coming back from the taskbar is no new opening: what was entered stays. Opening the
    // window again starts afresh.
    void minimisingKeepsWhatWasEntered()
    {
        showWith(zone, 1);
        QVERIFY(dropGridRow(grid, 1, field(zone, "XEdit")));
        field(zone, "RaggioEdit")->setText(QStringLiteral("50"));
        // Opening the distance window leaves the zone window's entries alone. Row 1 dropped on
        // Edit3 gives the point (1003, 3004), whose distance from the still-zero first point is
        // sqrt(1003² + 3004²) = sqrt(10030025) ≈ 3167.021.
        showWith(misure, 0);
        QVERIFY(dropGridRow(grid, 1, field(misure, "Edit3")));
        QCOMPARE(text(misure, "Edit5"), QStringLiteral("3167.021"));
        for (QWidget *tool : {static_cast<QWidget *>(zone), static_cast<QWidget *>(misure)}) {
            // Each window is minimised and restored, with the state change waited for both ways
            // since the window system applies it later.
            tool->showMinimized();
            QTRY_VERIFY(tool->isMinimized());
            tool->showNormal();
            QTRY_VERIFY(!tool->isMinimized());
        }
        QCOMPARE(text(zone, "XEdit"), QStringLiteral("1003.000"));
        QCOMPARE(text(zone, "RaggioEdit"), QStringLiteral("50"));
        QCOMPARE(text(misure, "Edit3"), QStringLiteral("1003.000"));
        QCOMPARE(text(misure, "Edit5"), QStringLiteral("3167.021"));

        // Hiding and showing again is a new opening, so the zone fields empty and the distance
        // fields go back to 0.000.
        showWith(zone, 1);
        showWith(misure, 1);
        QCOMPARE(text(zone, "XEdit"), QString());
        QCOMPARE(text(zone, "RaggioEdit"), QString());
        QCOMPARE(text(misure, "Edit3"), QStringLiteral("0.000"));
        QCOMPARE(text(misure, "Edit5"), QStringLiteral("0.000"));
    }

    void distanceFollowsTheDroppedPoints()
    {
        showWith(misure, 0);
        // A freshly opened distance window shows all five fields as 0.000.
        for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"})
            QCOMPARE(text(misure, name), QStringLiteral("0.000"));
        // A drop on Edit2 fills the first point (Edit1 and Edit2), and a drop on Edit4 fills the
        // second (Edit3 and Edit4). Edit5 holds the distance, sqrt(3² + 4²) = 5 between (1000,
        // 3000) and (1003, 3004).
        QVERIFY(dropGridRow(grid, 0, field(misure, "Edit2")));
        QVERIFY(dropGridRow(grid, 1, field(misure, "Edit4")));
        QCOMPARE(text(misure, "Edit1"), QStringLiteral("1000.000"));
        QCOMPARE(text(misure, "Edit3"), QStringLiteral("1003.000"));
        QCOMPARE(text(misure, "Edit5"), QStringLiteral("5.000"));

        field(misure, "Edit3")->clear(); // an empty field leaves the last distance, silently
        QCOMPARE(text(misure, "Edit5"), QStringLiteral("5.000"));
        // AzzeraBT puts every field, the distance included, back to 0.000.
        field<QPushButton>(misure, "AzzeraBT")->click();
        for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"})
            QCOMPARE(text(misure, name), QStringLiteral("0.000"));

        showWith(misure, 2); // Gauss-Boaga: a row without it gives zeros
        QVERIFY(dropGridRow(grid, 2, field(misure, "Edit1")));
        QCOMPARE(text(misure, "Edit1"), QStringLiteral("4990010.250"));
        // Row 1 has no Gauss-Boaga pair, so the second point is (0, 0), and Edit5 becomes the
        // first point's distance from the origin: sqrt(4990010.25² + 1395020²) ≈ 5181339.894.
        QVERIFY(dropGridRow(grid, 1, field(misure, "Edit3")));
        QCOMPARE(text(misure, "Edit3"), QStringLiteral("0.000"));
        QCOMPARE(text(misure, "Edit4"), QStringLiteral("0.000"));
        QCOMPARE(text(misure, "Edit5"), QStringLiteral("5181339.894"));
    }
};

QTEST_MAIN(TestZoneWindows)
#include "tst_zonewindows.moc"
