// Environment and directory helpers of the platform layer.
#include "platform/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qarnix::platform {

namespace {
constexpr mode_t kPrivateDirMode = 0700;

// A variable that is set but empty counts the same as an unset one.
std::optional<std::string> NonEmptyEnv(const char* name) {
    auto value = GetEnv(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}
}  // namespace

std::optional<std::string> GetEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool IsDirectory(const char* path) {
    struct stat st {};
    // The null check comes first, so stat is never called with a null path.
    return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) return false;
    // Each '/' and the end of the string close a prefix. Starting at 1 skips the empty prefix
    // before a leading '/'. For example, "/a/b" creates "/a", then "/a/b".
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string prefix = path.substr(0, pos);
        // EEXIST is accepted even when the existing entry is a file; the final IsDirectory check
        // rejects that case.
        if (mkdir(prefix.c_str(), kPrivateDirMode) != 0 && errno != EEXIST) return false;
    }
    return IsDirectory(path.c_str());
}

std::string ConfigBaseDirectory() {
    // APPDATA is checked before XDG_CONFIG_HOME, which is checked before HOME.
    if (auto appData = NonEmptyEnv("APPDATA")) return *appData;
    if (auto xdg = NonEmptyEnv("XDG_CONFIG_HOME")) return *xdg;
    if (auto home = NonEmptyEnv("HOME")) return *home + "/.config";
    return {};
}

uint32_t CurrentProcessId() { return uint32_t(getpid()); }

std::string ExecutableDirectory() {
    char path[4096];
    // readlink does not add a terminating zero, so the string is built from the returned length;
    // -1 on failure and 0 both give an empty result.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    std::string exe(path, size_t(length));
    size_t slash = exe.rfind('/');
    // The trailing slash is kept: "/usr/bin/app" gives "/usr/bin/".
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

}  // namespace qarnix::platform
