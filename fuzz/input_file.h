// Targets whose parser reads a file: the input is written to a real file, in a directory of
// the run's own, so the parser meets it as it would on disk.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace qarnix::fuzz {

// A new directory under /tmp; aborts when it cannot be made.
inline std::string MakeScratchDirectory() {
    char pattern[] = "/tmp/qarnix_fuzz_XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root == nullptr) std::abort();
    return root;
}

// The run's scratch directory, made at first use.
inline const std::string& ScratchDirectory() {
    static const std::string directory = MakeScratchDirectory();
    return directory;
}

inline void WriteInputFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace qarnix::fuzz
