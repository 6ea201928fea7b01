// Key tokeniser: "/" and "[" close the gathered text as a name (even an empty
// one), "]" closes it as an index.
#include "settings/settings_key.h"

#include <cctype>
#include <cstdint>

namespace qarnix {

// For example, "Bounds[2]x" gives Name "Bounds", Open, Index "2", Close and Name "x", while "a//b"
// gives Name "a", Separator, Name "", Separator and Name "b". Trailing text is flushed only when
// it is not empty, so "a/" ends with its Separator.
std::vector<KeyToken> TokenizeSettingsKey(const std::string& key) {
    std::vector<KeyToken> tokens;
    std::string gathered;
    auto flush = [&](KeyTokenType type) {
        tokens.push_back({type, gathered});
        gathered.clear();
    };
    for (char c : key) {
        switch (c) {
            case '/':
                flush(KeyTokenType::Name);
                tokens.push_back({KeyTokenType::Separator, {}});
                break;
            case '[':
                flush(KeyTokenType::Name);
                tokens.push_back({KeyTokenType::Open, {}});
                break;
            case ']':
                flush(KeyTokenType::Index);
                tokens.push_back({KeyTokenType::Close, {}});
                break;
            default:
                gathered += c;
                break;
        }
    }
    if (!gathered.empty()) flush(KeyTokenType::Name);
    return tokens;
}

// Skips leading whitespace and takes an optional sign, then reads digits up to the first non-digit
// and ignores the rest, so "2x" reads as 2. The value is checked after each digit, so the uint64_t
// never overflows.
bool ParseSettingsIndex(const std::string& text, size_t* index) {
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    uint64_t value = 0;
    size_t digits = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos, ++digits) {
        value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
        if (value > INT32_MAX) return false;
    }
    // "-0" is zero, not a negative number.
    if (digits == 0 || (negative && value != 0)) return false;
    *index = static_cast<size_t>(value);
    return true;
}

}  // namespace qarnix
