#pragma once
// Text written into the service's HTML pages.

#include <string>
#include <string_view>

namespace tafserver {

// Safe inside element text and inside single- or double-quoted attributes.
std::string htmlEscape(std::string_view text);

} // namespace tafserver
