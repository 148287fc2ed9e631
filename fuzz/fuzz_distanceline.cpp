// The measured-distance importer, line by line: a line is a distance or a reason, never both and
// never a fault; an accepted distance has its ends in order, its values within their bounds, and
// (with an ASCII protocol) reads back the same once written by formatDistanceLine.

#include "FuzzCheck.h"

#include "storage/MeasuredDistanceLine.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>

namespace {

constexpr std::string_view kToday = "2024-06-30";

bool sameDistance(const tafserver::MeasuredDistance &a, const tafserver::MeasuredDistance &b)
{
    const auto key = [](const tafserver::MeasuredDistance &d) {
        return std::tuple(d.codice, d.sezione, d.first.sheet(), d.first.pf, d.second.sheet(),
                          d.second.pf, d.protocollo, d.data, d.sqm.has_value());
    };
    // The file keeps millimetres.
    return key(a) == key(b) && std::abs(a.distanza - b.distanza) < 0.0006 &&
           std::abs(a.sqm.value_or(0) - b.sqm.value_or(0)) < 0.0006;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;
        std::string reason;
        const auto d = tafserver::parseDistanceLine(line, kToday, reason);
        fuzzCheck(d.has_value() == reason.empty(), "a distance or a reason");
        if (!d)
            continue;
        fuzzCheck(std::tuple(d->first.sheet(), d->first.pf) <
                      std::tuple(d->second.sheet(), d->second.pf),
                  "the smaller end first");
        fuzzCheck(d->distanza > 0 && d->distanza <= tafserver::kMaxMeasuredDistance,
                  "a distance within its bounds");
        fuzzCheck(d->data.size() == 10 && std::string_view(d->data) <= kToday, "a past date");
        const bool ascii = std::all_of(line.begin(), line.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii)
            continue;
        std::string again;
        const auto reread =
            tafserver::parseDistanceLine(tafserver::formatDistanceLine(*d), kToday, again);
        fuzzCheck(reread && sameDistance(*d, *reread), "a written distance reads back");
    }
    return 0;
}
