// Times the result table against pugixml on the same generated TAF packets, in one process:
// median of 5 runs after a warm-up. Usage: bench_packet [rows…] (default 10000 100000 1000000).

#include "BenchTiming.h"
#include "TafPacketGenerator.h"

#include "core/service/ResultTable.h"
#include "core/zone/ZoneFilter.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs `setup` (untimed) then `work` (timed): CPU time of this thread, median of five runs
// after a warm-up.
double medianMs(const std::function<void()> &setup, const std::function<void()> &work)
{
    return medianMs(std::vector<Case>{{setup, work}})[0].cpu;
}

struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void *data, std::size_t size) override
    {
        text.append(static_cast<const char *>(data), size);
    }
};

void report(const char *what, double ms, double reference, double megabytes)
{
    std::printf("  %-34s %9.1f ms %8.0f MB/s %6.2fx\n", what, ms, megabytes / (ms / 1000),
                ms / reference);
}

void benchmark(int rows)
{
    const QByteArray packet = generateTafPacket(rows);
    const double megabytes = double(packet.size()) / 1e6;
    std::printf("%d rows, packet %.1f MB\n", rows, megabytes);

    std::vector<char> buffer(std::size_t(packet.size()));
    const auto copyPacket = [&] { std::memcpy(buffer.data(), packet.constData(), buffer.size()); };
    const double copy = medianMs([] {}, copyPacket);
    const double parse = medianMs(copyPacket, [&] {
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(buffer.data(), buffer.size()))
            std::abort();
    });
    const double parseCopying =
        medianMs([] {},
                 [&] {
                     pugi::xml_document doc;
                     if (!doc.load_buffer(packet.constData(), std::size_t(packet.size())))
                         std::abort();
                 });

    tavix::ResultTable table;
    const double load = medianMs([] {}, [&] { table.LoadPacket(packet); });
    QByteArray written;
    const double save =
        medianMs([&] { written = QByteArray(); }, [&] { written = table.PacketText(); });

    pugi::xml_document doc;
    doc.load_buffer(packet.constData(), std::size_t(packet.size()));
    StringWriter writer;
    const auto resetWriter = [&] {
        writer.text = std::string();
        writer.text.reserve(std::size_t(packet.size()) + (1 << 20));
    };
    const double pugiSave = medianMs(resetWriter, [&] { doc.save(writer, "", pugi::format_raw); });
    int inside = 0;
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
    std::printf("  table resident %.0f bytes/row, %.2fx the packet (packet %.0f bytes/row)\n\n",
                double(table.memoryBytes()) / rows, double(table.memoryBytes()) / packet.size(),
                double(packet.size()) / rows);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000, 1000000};
    for (int rows : sizes)
        benchmark(rows);
    return 0;
}
