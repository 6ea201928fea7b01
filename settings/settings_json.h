// Parsing (comments allowed) and compact writing of settings documents, and the
// process-wide text of the last parse error.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qarnix {

// Clears the last parse error, then parses; on failure stores the parser's
// reason as the last parse error and returns false. A null text fails with "null input".
bool ParseSettingsJson(const char* text, nlohmann::json* out);

std::string LastJsonParseError();

// Compact text: {"a": 1, "b": [1, 2]} with keys in sorted order; whole
// numbers as integers, others with 17 significant digits, non-finite as null.
std::string DumpSettingsJson(const nlohmann::json& value);

}  // namespace qarnix
