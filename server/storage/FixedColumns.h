#pragma once
// Fields of the fixed-column text files the archive loads (TAF records, measured distances):
// 1-based inclusive columns, numbers padded with blanks or zeros.

#include <optional>
#include <string>
#include <string_view>

namespace tafserver {

std::string_view columns(std::string_view line, int first, int last);
bool allDigits(std::string_view text);
// A section or similar one-letter column: blank or an upper-case letter.
bool isLetterOrBlank(char c);
// The allegato column of a sheet: blank, an upper-case letter or a digit.
bool isAllegato(char c);
// Digits only once trimmed; nullopt when empty or anything else.
std::optional<int> integerField(std::string_view text);
// A finite number once trimmed (a leading '+' allowed); nullopt otherwise.
std::optional<double> numberField(std::string_view text);
// PF numbers as written, down to two digits: "0005" -> "05", "   5" -> "5".
std::string pfText(std::string_view text);
// Writes `value` into the columns, cut to their width, left or right aligned.
void putColumns(std::string &line, int first, int last, std::string_view value, bool right = false);

} // namespace tafserver
