#include "common/Html.h"

#include "common/Packet.h"

namespace tafserver {

std::string htmlEscape(std::string_view text)
{
    // The packets' attribute escaping, plus the apostrophe for single-quoted HTML attributes.
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t quote; (quote = text.find('\'', start)) != std::string_view::npos;
         start = quote + 1) {
        appendXmlEscaped(out, text.substr(start, quote - start));
        out += "&#39;";
    }
    appendXmlEscaped(out, text.substr(start));
    return out;
}

} // namespace tafserver
