// Whole-file reads and writes for settings documents, and the rooted-path check.
#pragma once

#include <string>

namespace qarnix {

namespace FileSystemUtils {

enum FileResult : int {
    FileResult_Ok = 0,
    FileResult_NullPath = 1,
    FileResult_CannotRead = 3,
    FileResult_CannotWrite = 4,
};

// 0, 1 (null path) or 3 (cannot open for reading).
int LoadFileAsString(const char* path, std::string& out);
// 0, 1 (null path) or 4 (cannot open for writing); replaces the file.
int SaveStringAsFile(const char* path, const std::string& text);

}  // namespace FileSystemUtils

// True for an absolute path (a leading "/" here; drive forms with a warning
// where they lean on the current drive or directory); false for a relative one.
bool IsRootedPath(const char* path);

}  // namespace qarnix
