// The service's TAF importer, line by line: a line is a record or a reason, never both and
// never a fault; an ASCII record written back by formatTafLine reads as the same record.

#include "FuzzCheck.h"

#include "storage/TafRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// The first field in which two records differ, or null.
const char *difference(const tafserver::TafRecord &a, const tafserver::TafRecord &b)
{
    // Each pair holds whether one field matches, with its name, in the order in which differences
    // are reported. The pf is compared through pfNumber(), and quota only by whether it is
    // present.
    const std::pair<bool, const char *> fields[] = {
        {a.codice == b.codice, "codice"},     {a.sezione == b.sezione, "sezione"},
        {a.foglio == b.foglio, "foglio"},     {a.allegato == b.allegato, "allegato"},
        {a.pfNumber() == b.pfNumber(), "pf"}, {a.particella == b.particella, "particella"},
        {a.attP == b.attP, "attP"},           {a.fgOrig == b.fgOrig, "fgOrig"},
        {a.data == b.data, "data"},           {a.causale == b.causale, "causale"},
        {a.attA == b.attA, "attA"},           {a.quota.has_value() == b.quota.has_value(), "quota"},
    };
    for (const auto &[same, name] : fields)
        if (!same)
            return name;
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    // The loop also runs when start equals the size, so empty input and the empty line after a
    // final newline are parsed too; min turns npos into the end of the input.
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;
        std::string reason;
        const auto record = tafserver::parseTafLine(line, reason);
        fuzzCheck(record.has_value() == reason.empty(), "a record or a reason");
        if (!record)
            continue;
        // The results are discarded; both calls only run the helpers on values the parser
        // accepted.
        tafserver::canonicalSheet(record->foglio, record->allegato);
        tafserver::displayDate(record->data);
        const bool ascii = std::all_of(line.begin(), line.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // Only an ASCII line is expected to read back the same once written.
        if (!ascii)
            continue;
        std::string again;
        const auto reread = tafserver::parseTafLine(tafserver::formatTafLine(*record), again);
        // The reason for a refusal, or the first differing field, is printed before the combined
        // check aborts, so the crash report names the cause.
        if (!reread)
            std::fprintf(stderr, "written record refused: %s\n", again.c_str());
        else if (const char *field = difference(*record, *reread))
            std::fprintf(stderr, "written record differs in %s\n", field);
        fuzzCheck(reread && !difference(*record, *reread), "a written record reads back");
    }
    return 0;
}
