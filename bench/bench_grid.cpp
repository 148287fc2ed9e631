// Times a TAF selection from its packet text to the painted grid against loading the packet
// alone, in one process: median of 5 runs after a warm-up, CPU time of the UI thread (the
// offscreen platform paints on it). Usage: bench_grid [rows] [--png FILE] (default 100000).

#include "BenchTiming.h"
#include "TafPacketGenerator.h"

#include "mainwin/GridLayout.h"
#include "mainwin/TafDBGrid.h"
#include "mainwin/TafGridModel.h"
#include "service/ResultTable.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>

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
        table.LoadPacket(QByteArray());
        model.reload();
        QApplication::processEvents();
    };
    QPixmap shot;
    const auto loadPacket = [&] { table.LoadPacket(packet); };
    const auto showResult = [&] {
        tavix::ApplyGridLayout(table);
        model.reload();
        shot = grid.grab();
    };
    const auto closeAndLoad = [&] {
        closeTable();
        loadPacket();
    };
    const std::vector<Timing> t = medianMs({{closeTable, loadPacket},
                                            {closeTable, [&] { loadPacket(), showResult(); }},
                                            {closeAndLoad, showResult}});
    const Timing &load = t[0], &shown = t[1], &gridOnly = t[2];

    std::printf("%d rows, packet %.1f MB, grid %dx%d, %d columns shown\n", rows,
                double(packet.size()) / 1e6, grid.width(), grid.height(), model.columnCount());
    std::printf("  %-44s %8.1f ms cpu %8.1f ms wall\n", "LoadPacket", load.cpu, load.wall);
    std::printf("  %-44s %8.1f ms cpu %8.1f ms wall\n",
                "LoadPacket + layout + model reset + first paint", shown.cpu, shown.wall);
    std::printf("  %-44s %8.1f ms cpu %8.1f ms wall\n",
                "of which layout + model reset + first paint", gridOnly.cpu, gridOnly.wall);
    std::printf("  ratio %.2fx cpu, %.2fx wall; from the parts %.2fx cpu (target <= 1.30x)\n",
                shown.cpu / load.cpu, shown.wall / load.wall, (load.cpu + gridOnly.cpu) / load.cpu);
    if (!png.isEmpty())
        shot.save(png);
    return 0;
}
