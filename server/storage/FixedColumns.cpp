/*
 * Small parsers and one writer for fixed-column text. Fields are cut by 1-based inclusive column
 * numbers, then trimmed and checked before they are converted.
 */
#include "storage/FixedColumns.h"

#include "common/Text.h"

#include <charconv>
#include <cmath>

namespace tafserver {

std::string_view columns(std::string_view line, int first, int last)
{
    // Columns 3 to 5 become substr(2, 3); a line that ends before `last` gives a shorter view.
    return line.substr(static_cast<std::size_t>(first - 1),
                       static_cast<std::size_t>(last - first + 1));
}

bool allDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool isLetterOrBlank(char c)
{
    return c == ' ' || (c >= 'A' && c <= 'Z');
}

bool isAllegato(char c)
{
    return c == ' ' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::optional<int> integerField(std::string_view text)
{
    text = trimmed(text);
    if (!allDigits(text))
        return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<double> numberField(std::string_view text)
{
    text = trimmed(text);
    // std::from_chars does not accept a leading '+', so it is removed first; trailing characters
    // or a non-finite value give nullopt.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string pfText(std::string_view text)
{
    text = trimmed(text);
    // Leading zeros go while more than two characters remain: "0005" becomes "005", then "05", and
    // "000" ends as "00".
    while (text.size() > 2 && text.front() == '0')
        text.remove_prefix(1);
    return std::string(text);
}

void putColumns(std::string &line, int first, int last, std::string_view value, bool right)
{
    const auto width = static_cast<std::size_t>(last - first + 1);
    std::string cell(width, ' ');
    const std::size_t n = std::min(width, value.size());
    // Right alignment keeps the value's last characters: width 3 and "12345" give "345", while
    // left alignment gives "123".
    if (right)
        cell.replace(width - n, n, value.substr(value.size() - n));
    else
        cell.replace(0, n, value.substr(0, n));
    line.replace(static_cast<std::size_t>(first - 1), width, cell);
}

} // namespace tafserver
