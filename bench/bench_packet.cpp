// Times the result table against pugixml on the same generated TAF packets, in one process:
// median of 5 runs after a warm-up. Usage: bench_packet [rows…] (default 10000 100000 1000000).
// Then the fiducial triangle search beside LoadPacket of the same result: a ROMA-sized result
// (2,111 PF on 12 x 12 km, about the demo ROMA's density) and the 100,000-row table (80 x 80 km),
// each for many survey points; targets 5 ms and 50 ms per point.

#include "BenchTiming.h"
#include "TafPacketGenerator.h"

#include "core/geo/GaussBoaga.h"
#include "core/service/ResultTable.h"
#include "core/survey/TriangleSearch.h"
#include "core/zone/ZoneFilter.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs `setup` (untimed) then `work` (timed): CPU time of this thread, median of five runs
// after a warm-up.
double medianMs(const std::function<void()> &setup, const std::function<void()> &work)
{
    // Forwards to the list form as a single case and keeps only its CPU figure, dropping the
    // wall-clock time.
    return medianMs(std::vector<Case>{{setup, work}})[0].cpu;
}

// Collects pugixml's output in memory, so its save is timed against PacketText, which returns
// bytes, and not against a file write; each chunk is appended in the order pugixml emits it.
struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void *data, std::size_t size) override
    {
        text.append(static_cast<const char *>(data), size);
    }
};

// Throughput is megabytes over seconds, and the last column is the ratio to the reference: 50 MB
// in 250 ms prints 200 MB/s, and 500 ms against a 250 ms reference prints 2.00x.
void report(const char *what, double ms, double reference, double megabytes)
{
    std::printf("  %-34s %9.1f ms %8.0f MB/s %6.2fx\n", what, ms, megabytes / (ms / 1000),
                ms / reference);
}

// Every figure of one packet size is measured first and printed after, all set against the
// in-place pugixml parse.
void benchmark(int rows)
{
    const QByteArray packet = generateTafPacket(rows);
    const double megabytes = double(packet.size()) / 1e6;
    std::printf("%d rows, packet %.1f MB\n", rows, megabytes);

    // load_buffer_inplace parses inside the buffer it is given, so the untimed setup copies the
    // packet back before each run; the same copy, timed alone, is the floor for any reader of
    // these bytes.
    std::vector<char> buffer(std::size_t(packet.size()));
    const auto copyPacket = [&] { std::memcpy(buffer.data(), packet.constData(), buffer.size()); };
    const double copy = medianMs([] {}, copyPacket);
    const double parse = medianMs(copyPacket, [&] {
        pugi::xml_document doc;
        // Aborting means a packet that fails to parse stops the run instead of reporting the time
        // of a failed parse.
        if (!doc.load_buffer_inplace(buffer.data(), buffer.size()))
            std::abort();
    });
    // load_buffer copies the const bytes itself, so it needs no setup, and its distance from the
    // in-place parse is the cost of that copy.
    const double parseCopying =
        medianMs([] {},
                 [&] {
                     pugi::xml_document doc;
                     if (!doc.load_buffer(packet.constData(), std::size_t(packet.size())))
                         std::abort();
                 });

    tavix::ResultTable table;
    // After the last run the table holds the whole result, which PacketText and ApplyZoneFilter
    // below work on.
    const double load = medianMs([] {}, [&] { table.LoadPacket(packet); });
    QByteArray written;
    // Clearing in the untimed setup keeps the release of the previous output out of the timing;
    // after the last run `written` holds the text whose size is printed.
    const double save =
        medianMs([&] { written = QByteArray(); }, [&] { written = table.PacketText(); });

    // Parsed once and untimed, so that only the save is measured.
    pugi::xml_document doc;
    doc.load_buffer(packet.constData(), std::size_t(packet.size()));
    StringWriter writer;
    const auto resetWriter = [&] {
        writer.text = std::string();
        // Reserving the packet size plus 1 MiB keeps reallocations out of the timed save; with
        // format_raw and no indent, pugixml writes no added whitespace.
        writer.text.reserve(std::size_t(packet.size()) + (1 << 20));
    };
    const double pugiSave = medianMs(resetWriter, [&] { doc.save(writer, "", pugi::format_raw); });
    int inside = 0;
    // `inside` keeps the count returned by the last run, printed with the ratio below.
    const double zone = medianMs(
        [] {}, [&] { inside = tavix::ApplyZoneFilter(table, 0, 4990000, 1395000, 10000); });

    report("memcpy of the packet", copy, parse, megabytes);
    report("pugixml in-place parse (reference)", parse, parse, megabytes);
    report("pugixml parse of const bytes", parseCopying, parse, megabytes);
    report("LoadPacket", load, parse, megabytes);
    report("PacketText", save, parse, megabytes);
    report("pugixml save (format_raw)", pugiSave, parse, megabytes);
    report("ApplyZoneFilter", zone, parse, megabytes);
    std::printf("  PacketText/pugixml save %.2fx; written %.1f MB\n", save / pugiSave,
                double(written.size()) / 1e6);
    std::printf("  ApplyZoneFilter/LoadPacket %.3fx (target <= 0.05x with the grid's refresh, see "
                "bench_grid); %d rows inside the zone\n",
                zone / load, inside);
    // The table's own size per row and relative to the packet, e.g. 120 bytes per row against 60
    // bytes per row of packet prints 2.00x.
    std::printf("  table resident %.0f bytes/row, %.2fx the packet (packet %.0f bytes/row)\n\n",
                double(table.memoryBytes()) / rows, double(table.memoryBytes()) / packet.size(),
                double(packet.size()) / rows);
}

// CPU time of each search over points spread on the middle of the result.
void triangleBenchmark(const char *what, int rows, double halfSide, double targetMs)
{
    // halfSide is half the side of the covered square in metres, as the header's figures show:
    // 6000 gives 12 x 12 km and 40000 gives 80 x 80 km.
    const QByteArray packet = generateTafPacket(rows, 1, halfSide);
    tavix::ResultTable table;
    const double load = medianMs([] {}, [&] { table.LoadPacket(packet); });
    tavix::GaussBoagaConverter converter;
    std::optional<tavix::TriangleIndex> index;
    // Resetting in the untimed setup keeps the destruction of the previous index out of the build
    // time; the index left by the last run serves every search below.
    const double build = medianMs([&] { index.reset(); }, [&] { index.emplace(table, converter); });

    // A fixed seed gives the same points on every run; offsets within 80 % of halfSide keep them
    // inside the result, e.g. ±4800 m for a half side of 6000 m.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> offset(-halfSide * 0.8, halfSide * 0.8);
    std::vector<double> times;
    std::size_t found = 0;
    int none = 0;
    for (int p = 0; p < 400; ++p) {
        const tavix::SurveyPosition at{tavix::CommonPlane::GaussBoaga,
                                       tavix::Fuso::Ovest,
                                       {},
                                       4990000 + offset(random),
                                       1395000 + offset(random)};
        // Each search is timed alone, so that a median, 95th percentile and worst case can be read
        // from the sorted list.
        const double start = threadMs();
        const std::vector<tavix::Triangle> best = tavix::searchTriangles(*index, at);
        times.push_back(threadMs() - start);
        found += best.size();
        none += best.empty() ? 1 : 0;
    }
    // With 400 points the median is element 200, the 95th percentile element 380 and the worst the
    // last.
    std::sort(times.begin(), times.end());
    std::printf("Triangle search, %s: %d rows\n", what, rows);
    std::printf("  %-34s %9.3f ms\n", "LoadPacket (reference)", load);
    std::printf("  %-34s %9.3f ms (once per result)\n", "index of the PF", build);
    std::printf("  %-34s %9.3f ms median, %.3f ms 95th, %.3f ms worst of %zu points "
                "(target < %.0f ms)\n",
                "search for one point", times[times.size() / 2], times[times.size() * 95 / 100],
                times.back(), times.size(), targetMs);
    std::printf("  %.1f triangles per point, %d points with none\n",
                double(found) / double(times.size()), none);
    // Just beyond the edge of the PF: few or no admissible triangles, the most triples tried.
    std::vector<double> outside;
    // Same random stream as above, so these points follow on from the earlier 400; only the first
    // coordinate varies, while the second is fixed 300 m past the edge.
    for (int p = 0; p < 50; ++p) {
        const tavix::SurveyPosition at{tavix::CommonPlane::GaussBoaga,
                                       tavix::Fuso::Ovest,
                                       {},
                                       4990000 + offset(random),
                                       1395000 + halfSide + 300};
        const double start = threadMs();
        (void)tavix::searchTriangles(*index, at);
        outside.push_back(threadMs() - start);
    }
    // With 50 points the median is element 25.
    std::sort(outside.begin(), outside.end());
    std::printf("  %-34s %9.3f ms median, %.3f ms worst of %zu points\n\n",
                "search 300 m beyond the edge", outside[outside.size() / 2], outside.back(),
                outside.size());
}

} // namespace

// Each argument is a row count read with atoi; with no arguments the three default sizes run, and
// both triangle searches run after them in every case.
int main(int argc, char **argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000, 1000000};
    for (int rows : sizes)
        benchmark(rows);
    // The last argument is the target in milliseconds per point, printed beside the measured
    // times.
    triangleBenchmark("ROMA-sized result", 2111, 6000, 5);
    triangleBenchmark("bench table", 100000, 40000, 50);
    return 0;
}
