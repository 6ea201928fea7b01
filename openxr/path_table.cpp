// PathTable and the path format check.
#include "openxr/path_table.h"

#include <cstddef>

#include "openxr/xr_limits.h"

namespace qarnix::openxr {

namespace {

bool IsPathCharacter(char c) {
    // Uppercase letters, spaces and any other character make the path malformed.
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

bool IsOnlyDots(const std::string& component) { return component.find_first_not_of('.') == std::string::npos; }

}  // namespace

bool IsWellFormedPath(const std::string& path) {
    // The shortest accepted path is '/' plus one character, and the length must stay strictly
    // below XR_MAX_PATH_LENGTH.
    if (path.size() < 2 || path.size() >= XR_MAX_PATH_LENGTH || path.front() != '/' || path.back() == '/')
        return false;
    std::string component;
    // The loop runs one past the end to close the last component. An empty component catches "//",
    // and "/user/.." fails because its last component is all dots.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (component.empty() || IsOnlyDots(component)) return false;
            component.clear();
        } else if (IsPathCharacter(path[i])) {
            component.push_back(path[i]);
        } else {
            return false;
        }
    }
    return true;
}

XrPath PathTable::Intern(const std::string& path) {
    if (!IsWellFormedPath(path)) return XR_NULL_PATH;
    const auto it = ids_.find(path);
    if (it != ids_.end()) return it->second;
    strings_.push_back(path);
    // Ids equal the vector size after the push, so the first path gets 1 and XR_NULL_PATH, 0, is
    // never handed out.
    const XrPath id = strings_.size();
    ids_.emplace(path, id);
    return id;
}

const std::string* PathTable::Find(XrPath path) const {
    // Id n maps back to strings_[n − 1]; 0 and ids beyond the table give null.
    if (path == XR_NULL_PATH || path > strings_.size()) return nullptr;
    return &strings_[path - 1];
}

}  // namespace qarnix::openxr
