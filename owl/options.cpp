// Option text parsing.
#include "owl/options.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace OWL {

// Only spaces separate words, so tabs stay inside words; "a  b" splits into "a", "", "b", and the
// empty part is dropped.
std::vector<std::string_view> SplitWords(std::string_view text) {
    std::vector<std::string_view> words;
    for (auto& w : Split(text, ' '))
        if (!w.empty()) words.push_back(w);
    return words;
}

// Always yields at least one part: "" gives one empty part, "1,,2" gives "1", "", "2", and a
// trailing separator adds an empty last part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

// The first '=' splits a word, so "k=a=b" gives key "k" and value "a=b"; repeated keys are kept in
// order.
std::vector<std::pair<std::string, std::string>> ParseOptions(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> options;
    for (auto word : SplitWords(text)) {
        size_t eq = word.find('=');
        if (eq == std::string_view::npos)
            options.emplace_back(std::string(word), std::string());
        else
            options.emplace_back(std::string(word.substr(0, eq)), std::string(word.substr(eq + 1)));
    }
    return options;
}

std::optional<std::string> FindOption(std::string_view text, std::string_view key) {
    std::optional<std::string> found;
    for (auto& [k, v] : ParseOptions(text))
        if (k == key) found = v;  // the last word for a key wins
    return found;
}

// from_chars takes a leading '-' but no '+' or blanks, and out-of-range text fails: "12x" and
// "99999999999999999999" both give nullopt.
std::optional<int64_t> ParseInt(std::string_view text) {
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<uint64_t> ParseUnsigned(std::string_view text, int base) {
    // strtoull would skip blanks and accept a sign; neither belongs in a number here.
    if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
    // The copy supplies the terminator strtoull needs.
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), &end, base);
    // errno catches overflow (ERANGE) and the end pointer catches trailing characters.
    if (errno != 0 || end != s.c_str() + s.size()) return std::nullopt;
    return uint64_t(v);
}

std::optional<float> ParseFloat(std::string_view text) {
    float v = 0;
    // from_chars also takes "nan", "inf" and exponents; "1e50" overflows a float and gives
    // nullopt.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::vector<int32_t> ParseIntList(std::string_view text) {
    std::vector<int32_t> values;
    // Returns early because Split would turn empty text into one empty element.
    if (text.empty()) return values;
    for (auto part : Split(text, ',')) {
        auto v = ParseInt(part);
        // "1,x,3000000000,4" gives {1, 4}: the text and the value outside int32 are skipped.
        if (v && *v >= std::numeric_limits<int32_t>::min() && *v <= std::numeric_limits<int32_t>::max())
            values.push_back(int32_t(*v));
    }
    return values;
}

std::vector<float> ParseFloatList(std::string_view text) {
    std::vector<float> values;
    if (text.empty()) return values;
    for (auto part : Split(text, ','))
        if (auto v = ParseFloat(part)) values.push_back(*v);
    return values;
}

int64_t IntOption(std::string_view options, std::string_view key, int64_t fallback) {
    auto value = FindOption(options, key);
    // A key present with an empty or non-numeric value also falls back: "timeout=abc" yields the
    // fallback.
    if (!value) return fallback;
    auto n = ParseInt(*value);
    return n ? *n : fallback;
}

}  // namespace OWL
