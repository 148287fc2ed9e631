#include "common/Gzip.h"

#include "common/ReusePool.h"

#include <libdeflate.h>

#include <memory>

namespace tafserver {

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20))
            return false;
    return true;
}

// "q=0", "q=0.0", "q=0.000": the coding is refused.
bool refusedByWeight(std::string_view parameters)
{
    const std::size_t q = parameters.find("q=");
    if (q == std::string_view::npos)
        return false;
    const std::string_view value = trimmed(parameters.substr(q + 2));
    return !value.empty() && value.find_first_not_of("0.") == std::string_view::npos;
}

// libdeflate rather than zlib: at level 6 a smaller answer in under half the time (ROMA's
// 849 KB: 108 KB in 6 ms against zlib's 116 KB in 13 ms), paid by every answer not yet cached.
// A compressor (650 KB) and its output buffer are reused: made per answer, they doubled a cold
// answer's compression.
struct Deflater
{
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)> compressor{
        libdeflate_alloc_compressor(6), libdeflate_free_compressor};
    std::unique_ptr<char[]> scratch;
    std::size_t scratchSize = 0;
};

constexpr std::size_t kScratchKept = 2 * 1024 * 1024;

ReusePool<Deflater> &deflaters()
{
    static ReusePool<Deflater> pool(4);
    return pool;
}

} // namespace

bool acceptsGzip(std::string_view acceptEncoding)
{
    while (!acceptEncoding.empty()) {
        const std::size_t comma = acceptEncoding.find(',');
        const std::string_view item = acceptEncoding.substr(0, comma);
        acceptEncoding =
            comma == std::string_view::npos ? std::string_view{} : acceptEncoding.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string_view coding = trimmed(item.substr(0, semicolon));
        if (equalsNoCase(coding, "gzip"))
            return semicolon == std::string_view::npos ||
                   !refusedByWeight(item.substr(semicolon + 1));
    }
    return false;
}

std::string gzipped(std::string_view plain)
{
    Deflater deflater = deflaters().take();
    if (!deflater.compressor)
        return {};
    const std::size_t bound =
        libdeflate_gzip_compress_bound(deflater.compressor.get(), plain.size());
    if (bound > deflater.scratchSize) {
        deflater.scratch = std::make_unique_for_overwrite<char[]>(bound);
        deflater.scratchSize = bound;
    }
    const std::size_t size =
        libdeflate_gzip_compress(deflater.compressor.get(), plain.data(), plain.size(),
                                 deflater.scratch.get(), deflater.scratchSize);
    std::string packed(deflater.scratch.get(), size); // 0: it failed; its size, as it is kept
    if (deflater.scratchSize <= kScratchKept)         // an exceptional answer's buffer is let go
        deflaters().giveBack(std::move(deflater));
    return packed;
}

} // namespace tafserver
