// Times a TAF selection from its answer to the painted grid against loading the packet alone,
// in one process: median of 5 runs after a warm-up, CPU time of the UI thread (the offscreen
// platform paints on it). The selection parses its answer once into a table that the shown one
// takes over; the way selections went before (parsed, written back to text, parsed again by the
// window) is timed beside it. Usage: bench_grid [rows] [--png FILE] (default 100000).

#include "BenchTiming.h"
#include "TafPacketGenerator.h"

#include "core/grid/GridLayout.h"
#include "core/grid/TafGridModel.h"
#include "core/service/ResultTable.h"
#include "core/zone/ZoneFilter.h"
#include "ui/mainwin/TafDBGrid.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <utility>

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
    tavix::TafGridModel model(table);
    tavix::TafDBGrid grid;
    grid.setModel(&model);
    grid.resize(1400, 800);
    grid.show();
    QApplication::processEvents();

    const auto closeTable = [&] {
        table.setFiltered(false); // a new selection shows all its rows
        table.LoadPacket(QByteArray());
        model.reload();
        QApplication::processEvents();
    };
    QPixmap shot;
    const auto loadPacket = [&] { table.LoadPacket(packet); };
    // As the data module and the window do it now, and as they did before.
    const auto selectOnce = [&] {
        tavix::ResultTable answer;
        answer.LoadPacket(packet);
        table.LoadTable(std::move(answer));
    };
    const auto selectTwice = [&] {
        tavix::ResultTable answer;
        answer.LoadPacket(packet);
        table.LoadPacket(answer.PacketText());
    };
    const auto showResult = [&] {
        tavix::ApplyGridLayout(table);
        model.reload();
        shot = grid.grab();
    };
    const auto closeAndLoad = [&] {
        closeTable();
        loadPacket();
    };
    // A zone search on the shown result, in memory: distances, XqYq, filter and the grid's
    // refresh (the layout is applied again, as after any change of the result).
    int inside = 0;
    const auto zoneSearch = [&] {
        inside = tavix::ApplyZoneFilter(table, grid.currentRow(), 4990000, 1395000, 10000);
        tavix::ApplyGridLayout(table);
        model.reload();
    };
    const auto shownInFull = [&] {
        closeAndLoad();
        showResult();
    };
    const std::vector<Timing> t =
        medianMs({{closeTable, loadPacket},
                  {closeTable, [&] { selectOnce(), showResult(); }},
                  {closeAndLoad, showResult},
                  {closeTable, [&] { selectTwice(), showResult(); }},
                  {shownInFull, zoneSearch},
                  {[&] { shownInFull(), zoneSearch(); }, [&] { shot = grid.grab(); }}});
    const Timing &load = t[0], &shown = t[1], &gridOnly = t[2], &before = t[3], &zone = t[4],
                 &zonePaint = t[5];

    std::printf("%d rows, packet %.1f MB, grid %dx%d, %d columns shown\n", rows,
                double(packet.size()) / 1e6, grid.width(), grid.height(), model.columnCount());
    std::printf("  %-48s %8.1f ms cpu %8.1f ms wall\n", "LoadPacket", load.cpu, load.wall);
    std::printf("  %-48s %8.1f ms cpu %8.1f ms wall\n",
                "selection: parsed once, taken, laid out, painted", shown.cpu, shown.wall);
    std::printf("  %-48s %8.1f ms cpu %8.1f ms wall\n",
                "of which layout + model reset + first paint", gridOnly.cpu, gridOnly.wall);
    std::printf("  ratio %.2fx cpu, %.2fx wall; from the parts %.2fx cpu (reference 1.26x, "
                "target <= 1.30x)\n",
                shown.cpu / load.cpu, shown.wall / load.wall, (load.cpu + gridOnly.cpu) / load.cpu);
    std::printf("  %-48s %8.1f ms cpu %8.1f ms wall\n",
                "as before: parsed, written, parsed again, painted", before.cpu, before.wall);
    std::printf("  ratio %.2fx cpu, %.2fx wall\n", before.cpu / load.cpu, before.wall / load.wall);
    std::printf("  %-48s %8.1f ms cpu %8.1f ms wall\n", "ApplyZoneFilter + layout + model reset",
                zone.cpu, zone.wall);
    std::printf("  %-48s %8.1f ms cpu %8.1f ms wall\n", "then the first paint of the zone",
                zonePaint.cpu, zonePaint.wall);
    std::printf("  zone/LoadPacket %.3fx cpu, %.3fx wall (target <= 0.05x); with the paint %.3fx "
                "cpu; %d rows inside\n",
                zone.cpu / load.cpu, zone.wall / load.wall, (zone.cpu + zonePaint.cpu) / load.cpu,
                inside);
    if (!png.isEmpty())
        shot.save(png);
    return 0;
}
