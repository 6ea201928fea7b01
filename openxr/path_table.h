// The instance's semantic paths: each well-formed path string gets one XrPath for the
// instance's life, and turns back into the same string.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include <openxr/openxr.h>

namespace qarnix::openxr {

// Path rules: starts with '/', components of [a-z0-9-_.] separated by single '/', no trailing
// '/', no component that is only dots.
bool IsWellFormedPath(const std::string& path);

class PathTable {
public:
    // XR_NULL_PATH for a malformed path.
    XrPath Intern(const std::string& path);
    // Null for a path this table never handed out.
    const std::string* Find(XrPath path) const;

private:
    std::unordered_map<std::string, XrPath> ids_;
    std::vector<std::string> strings_;  // path value − 1 → text
};

}  // namespace qarnix::openxr
