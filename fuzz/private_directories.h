// The runtime and settings directories of a fuzz run: a fresh directory of its own, so that
// the segments, settings and logs the targets make never meet another run's or a user's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qarnix::fuzz {

// Points XDG_RUNTIME_DIR at a new directory under /tmp and APPDATA at its "appdata"
// folder; returns the directory. Aborts when it cannot be made (a run without it would
// write into the user's directories).
inline std::string UsePrivateDirectories() {
    char pattern[] = "/tmp/qarnix_fuzz_XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root == nullptr) std::abort();
    const std::string appdata = std::string(root) + "/appdata";
    setenv("XDG_RUNTIME_DIR", root, 1);
    setenv("APPDATA", appdata.c_str(), 1);
    std::filesystem::create_directories(appdata);
    return root;
}

}  // namespace qarnix::fuzz
