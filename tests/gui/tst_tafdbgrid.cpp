/*
 * Tests TafDBGrid showing a TafGridModel over a ResultTable loaded from a built packet. It covers
 * the laid-out columns, painting limited to visible rows, the threshold rule for starting a drag,
 * row drags allowed only while a tool window is shown, the card request on double-click, and
 * refused drops. Before each test, init loads a fresh five-row table laid out by ApplyGridLayout.
 * It shows a RecordingGrid in an active window beside a line edit that takes the focus after a
 * drag. The grid reads the toolWindowShown flag through its check callback.
 */
#include "PacketBuilder.h"

#include "core/grid/GridLayout.h"
#include "core/grid/TafGridModel.h"
#include "core/service/ResultTable.h"
#include "ui/mainwin/TafDBGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using tavix::ResultTable;
using tavix::TafDBGrid;
using tavix::TafGridModel;

namespace {

// Records the drag it would run instead of blocking in QDrag::exec.
class RecordingGrid : public TafDBGrid
{
public:
    QList<QMap<QString, QString>> drags;

protected:
    // Builds the same MIME data a real drag would carry for the current row, decodes it back into
    // a field-to-value map and keeps it.
    void execRowDrag() override
    {
        const std::unique_ptr<QMimeData> mime(gridModel()->rowMimeData(currentRow()));
        drags << TafGridModel::rowFromMime(mime.get());
    }
};

// Records which rows the view asks for.
class CountingModel : public TafGridModel
{
public:
    using TafGridModel::TafGridModel;
    mutable QSet<int> rows;
    // Every data request, of any role, adds its row, so the set tells which rows the view touched.
    QVariant data(const QModelIndex &index, int role) const override
    {
        rows.insert(index.row());
        return TafGridModel::data(index, role);
    }
};

// Five rows, with PF "00" to "04" and XCassini "12.05" to "12.45". For example, i = 2 gives PF
// "02" and XCassini "12.25". Provincia comes first in the packet but is hidden by the layout.
QByteArray fiveRows()
{
    QList<QByteArray> rows;
    for (int i = 0; i < 5; ++i)
        rows << "Comune=\"H501\" PF=\"0" + QByteArray::number(i) + "\" XCassini=\"12." +
                    QByteArray::number(i) + "5\" Provincia=\"RM\"";
    return buildPacket({{"Provincia", "string", 2},
                        {"Comune", "string", 5},
                        {"PF", "string", 2},
                        {"XCassini", "r8"}},
                       rows);
}

// The move carries the left button as held rather than as the button that changed, as during a
// drag in progress.
void sendMove(QWidget *viewport, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)),
                     Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

} // namespace

class TestTafDBGrid : public QObject
{
    Q_OBJECT
private:
    ResultTable table;
    std::unique_ptr<QWidget> window;
    RecordingGrid *grid = nullptr;
    QLineEdit *toolbar = nullptr;
    std::unique_ptr<TafGridModel> model;
    // Read by the grid through setToolWindowCheck. Tests set it to allow or forbid row drags.
    bool toolWindowShown = false;

    QPoint rowCentre(int row) const { return grid->visualRect(model->index(row, 1)).center(); }

private slots:
    void init()
    {
        table.setFiltered(false); // the switch outlives a load
        table.LoadPacket(fiveRows());
        tavix::ApplyGridLayout(table);
        model = std::make_unique<TafGridModel>(table);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        toolbar = new QLineEdit(window.get());
        grid = new RecordingGrid;
        layout->addWidget(toolbar);
        layout->addWidget(grid);
        grid->setModel(model.get());
        // After a drag, focus goes to the line edit, as withToolWindowPressAndMoveDragTheRow
        // checks.
        grid->setFocusAfterDrag(toolbar);
        toolWindowShown = false;
        grid->setToolWindowCheck([this] { return toolWindowShown; });
        window->resize(600, 300);
        window->show();
        // The focus checks in the tests need the window to be active.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup()
    {
        // The window, which owns the grid, goes before the model the grid shows.
        window.reset();
        model.reset();
    }

    void showsTheLaidOutResult()
    {
        QCOMPARE(grid->objectName(), QStringLiteral("TAF_DBGrid"));
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(model->columnCount(), 3);   // Provincia hidden
        QCOMPARE(grid->columnWidth(1), 30);  // PF, from the layout
        QVERIFY(grid->columnWidth(2) >= 65); // X Cassini, never narrower than its value
        QVERIFY(grid->columnWidth(2) > grid->fontMetrics().horizontalAdvance(u"-00000.000"_qs));
        QVERIFY(grid->columnWidth(0) >= grid->fontMetrics().horizontalAdvance(u"Comune"_qs));
        QCOMPARE(grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(grid->currentRow(), 0);

        // XCassini<12.2 keeps the rows with 12.05 and 12.15, so two remain. The current row
        // returns to 0, and PF keeps its laid-out width.
        table.setFilter(QStringLiteral("XCassini<12.2"));
        table.setFiltered(true);
        model->reload();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(grid->currentRow(), 0);
        QCOMPARE(grid->columnWidth(1), 30);
    }

    void paintsScrollsAndResizesOnlyVisibleRows()
    {
        QList<QByteArray> rows;
        // 20000 rows make it plain when the view asks for more rows than it shows.
        for (int i = 0; i < 20000; ++i)
            rows << "PF=\"" + QByteArray::number(i % 100) + "\" XCassini=\"1.5\"";
        ResultTable big;
        big.LoadPacket(buildPacket({{"PF", "string", 2}, {"XCassini", "r8"}}, rows));
        tavix::ApplyGridLayout(big);
        CountingModel counting(big);
        TafDBGrid view;
        view.setModel(&counting);
        view.resize(400, 300);
        view.show();
        const auto asked = [&] {
            counting.rows.clear();
            // grab paints the view once, so the set holds the rows used by that paint.
            view.grab();
            return QList<int>(counting.rows.cbegin(), counting.rows.cend());
        };
        // A paint counts as limited when it asked for some rows, but fewer than 60, all within the
        // given range.
        const auto within = [](const QList<int> &painted, int from, int to) {
            return !painted.isEmpty() && painted.size() < 60 &&
                   std::all_of(painted.cbegin(), painted.cend(),
                               [&](int row) { return row >= from && row <= to; });
        };
        QVERIFY(within(asked(), 0, 60));
        // After scrolling to row 15000, and again after enlarging the view, only rows within 60 of
        // it may be asked for.
        view.scrollTo(counting.index(15000, 0));
        QVERIFY(within(asked(), 14940, 15060));
        view.resize(600, 500);
        QVERIFY(within(asked(), 14940, 15060));
    }

    void dragDecision_data()
    {
        const int d = QApplication::startDragDistance();
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<bool>("starts");
        QTest::newRow("unarmed, far") << QPoint(3 * d, 0) << false << false;
        QTest::newRow("armed, no movement") << QPoint(0, 0) << true << false;
        QTest::newRow("armed, below the threshold") << QPoint(d - 1, 0) << true << false;
        // The offsets d/2 and d - d/2 add up to exactly d, so reaching the distance counts as
        // crossing it.
        QTest::newRow("armed, at the threshold") << QPoint(d / 2, d - d / 2) << true << true;
        // Moving backwards counts by distance alone, whatever the direction.
        QTest::newRow("armed, backwards") << QPoint(0, -2 * d) << true << true;
    }
    void dragDecision()
    {
        QFETCH(QPoint, move);
        QFETCH(bool, armed);
        QFETCH(bool, starts);
        const QPoint press(50, 40);
        // shouldStartDrag is static, so the rule is tested without any widget.
        QCOMPARE(TafDBGrid::shouldStartDrag(press, press + move, armed), starts);
    }

    void withoutToolWindowPressAndMoveOnlySelect()
    {
        // Without the tool window a press does not arm, so the move only moves the current row to
        // 3.
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, rowCentre(1));
        sendMove(grid->viewport(), rowCentre(3), Qt::LeftButton);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, rowCentre(3));
        QVERIFY(grid->drags.isEmpty());
        QVERIFY(!grid->isDragArmed());
        QCOMPARE(grid->currentRow(), 3);
    }

    void withToolWindowPressAndMoveDragTheRow()
    {
        toolWindowShown = true;
        QSignalSpy clicks(grid, &TafDBGrid::cellClicked);
        const QPoint start = rowCentre(2);
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, start);
        QVERIFY(grid->isDragArmed());
        sendMove(grid->viewport(), start + QPoint(1, 0), Qt::LeftButton); // a tremble
        QVERIFY(grid->drags.isEmpty());
        sendMove(grid->viewport(), rowCentre(4), Qt::LeftButton);
        // The real move to row 4 starts one drag. It carries the pressed row 2 with all its
        // fields, the hidden Provincia included.
        QCOMPARE(grid->drags.size(), 1);
        QCOMPARE(grid->drags[0].value(QStringLiteral("PF")), QStringLiteral("02"));
        QCOMPARE(grid->drags[0].value(QStringLiteral("XCassini")), QStringLiteral("12.25"));
        QCOMPARE(grid->drags[0].value(QStringLiteral("Provincia")), QStringLiteral("RM"));
        QVERIFY(!grid->isDragArmed());
        // After the drag the grid disarms and hands the focus to the line edit.
        QVERIFY(toolbar->hasFocus());

        // The next click arms again; a click without movement stays a click.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(3));
        QCOMPARE(grid->drags.size(), 1);
        QVERIFY(grid->isDragArmed());
        QCOMPARE(grid->currentRow(), 3);
        // The spy has been listening since the drag press, yet only the plain click emitted
        // cellClicked.
        QCOMPARE(clicks.size(), 1);

        // The tool window closed while the grid kept the focus: no drag any more.
        toolWindowShown = false;
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, rowCentre(0));
        sendMove(grid->viewport(), rowCentre(4), Qt::LeftButton);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, rowCentre(4));
        QCOMPARE(grid->drags.size(), 1);
    }

    void doubleClickRequestsTheCard()
    {
        QSignalSpy card(grid, &TafDBGrid::cardRequested);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(2));
        // A single click comes before the double-click, and only the double-click emits
        // cardRequested.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(2));
        QCOMPARE(card.size(), 1);
        QCOMPARE(grid->currentRow(), 2);
    }

    void refusesForeignDrops()
    {
        QMimeData mime;
        // Even data of the grid's own row type is refused when it comes from no drag the grid
        // started.
        mime.setData(QLatin1String(TafGridModel::RowMimeType), "{}");
        QDragEnterEvent enter(rowCentre(1), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(grid->viewport(), &enter);
        QVERIFY(!enter.isAccepted()); // no grid is its source
    }
};

QTEST_MAIN(TestTafDBGrid)
#include "tst_tafdbgrid.moc"
