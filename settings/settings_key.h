// Splits a settings key ("Tracking/Yei/PortName", "Bounds[2]x") into tokens.
#pragma once

#include <string>
#include <vector>

namespace qarnix {

enum class KeyTokenType { Name, Separator, Open, Index, Close };

struct KeyToken {
    KeyTokenType type;
    std::string text;  // the name or index text; empty for the punctuation tokens

    bool operator==(const KeyToken&) const = default;
};

std::vector<KeyToken> TokenizeSettingsKey(const std::string& key);

// Reads an index token: leading decimal digits, at least one. False for a
// negative number, no digits, or a value beyond 32 bits.
bool ParseSettingsIndex(const std::string& text, size_t* index);

}  // namespace qarnix
