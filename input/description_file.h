// Locating and reading input device description files.
#pragma once

#include <optional>
#include <string>

namespace qarnix {

// The file a description path stands for: a relative path is completed with the
// devices directory. None (after an error line naming `operation`, when given)
// for a null path, an unknown devices directory or a result longer than a path buffer.
std::optional<std::string> ResolveDescriptionPath(const char* path, const char* operation);

// The whole file, byte for byte; none when it cannot be read.
std::optional<std::string> ReadDescriptionFile(const std::string& file, const char* operation);

}  // namespace qarnix
