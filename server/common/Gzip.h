#pragma once
// Compressed answers for clients that ask for them: a whole comune's packet is a tenth of its
// size in gzip, which is what a distant user waits for.

#include <string>
#include <string_view>

namespace tafserver {

// Whether an Accept-Encoding header accepts gzip (listed, and not with q=0).
bool acceptsGzip(std::string_view acceptEncoding);

// The gzip form of `plain`; empty when compressing fails (the plain answer is sent instead).
std::string gzipped(std::string_view plain);

} // namespace tafserver
