// The service's reading of a request: the query string (percent-decoding, pairs) and the lookup
// condition of the comuni page. A condition that parses holds a literal of bounded length, and
// writing it back in the same form parses to the same condition.

#include "FuzzCheck.h"

#include "common/Text.h"
#include "pages/Lookups.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    tafserver::parseQuery(input);
    tafserver::percentDecode(input);
    tafserver::parseUtf8Form(input);
    const auto condition = tafserver::parseCondition(input);
    if (!condition)
        return 0;
    fuzzCheck(condition->value.size() <= 100, "bounded literal");
    std::string written =
        condition->column == tafserver::Condition::NomeComune ? "NomeComune='" : "CodiceFiscale='";
    for (char c : condition->value)
        written += c == '\'' ? std::string("''") : std::string(1, c);
    written += '\'';
    const auto again = tafserver::parseCondition(written);
    fuzzCheck(again && again->column == condition->column && again->value == condition->value,
              "a written condition reads back");
    return 0;
}
