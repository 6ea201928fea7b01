// Option texts: space-separated key=value words, and the strict number parsing they use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OWL {

// Splits at single spaces; empty words are dropped.
std::vector<std::string_view> SplitWords(std::string_view text);
// Splits at every occurrence of the separator (empty parts kept).
std::vector<std::string_view> Split(std::string_view text, char separator);

// key=value pairs of an option text; a word without '=' gives an empty value.
std::vector<std::pair<std::string, std::string>> ParseOptions(std::string_view text);
// The value of a key, when present.
std::optional<std::string> FindOption(std::string_view text, std::string_view key);

// Whole-text numbers only: anything left over means "not a number".
std::optional<int64_t> ParseInt(std::string_view text);
std::optional<uint64_t> ParseUnsigned(std::string_view text, int base = 10);
std::optional<float> ParseFloat(std::string_view text);

// Comma-separated lists; elements that are not entirely numeric are skipped.
std::vector<int32_t> ParseIntList(std::string_view text);
std::vector<float> ParseFloatList(std::string_view text);

// A numeric option, or the fallback when absent or not entirely a number.
int64_t IntOption(std::string_view options, std::string_view key, int64_t fallback);

}  // namespace OWL
