// Parsing (comments allowed) and compact writing of settings documents, and the
// process-wide text of the last parse error.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qarnix {

// Settings documents nest a few levels; the writer recurses, so a text nested deeper
// than this is refused rather than allowed to exhaust the stack.
inline constexpr size_t kMaxSettingsNesting = 200;

// True for text that is well-formed UTF-8 (no overlong forms, surrogates or values
// beyond U+10FFFF): only such text can be written out and parsed back.
bool IsValidUtf8(std::string_view text);

// Clears the last parse error, then parses; on failure stores the parser's
// reason as the last parse error and returns false. A null text fails with "null input".
bool ParseSettingsJson(const char* text, nlohmann::json* out);

std::string LastJsonParseError();

// Compact text: {"a": 1, "b": [1, 2]} with keys in sorted order; whole
// numbers as integers, others with 17 significant digits, non-finite as null.
std::string DumpSettingsJson(const nlohmann::json& value);

}  // namespace qarnix
