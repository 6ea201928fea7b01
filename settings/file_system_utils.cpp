// Whole-file I/O, byte for byte (no newline translation).
#include "settings/file_system_utils.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "framework/report.h"
#include "core/log.h"

namespace qarnix {
namespace {
constexpr const char* kNullPath = "%s was called with the filepath set to NULL.";
constexpr const char* kLoadName = "qarnix::FileSystemUtils::LoadFileAsString";
constexpr const char* kSaveName = "qarnix::FileSystemUtils::SaveStringAsFile";
constexpr const char* kCategory = "Settings";
constexpr const char* kCurrentDrive =
    "It is risky to assume the current drive in Windows. %s should have a drive specified as well.";
constexpr const char* kDriveRelative =
    "It is risky to count on working directories on other drives; %s should be specified as an absolute path.";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

namespace FileSystemUtils {

int LoadFileAsString(const char* path, std::string& out) {
    if (path == nullptr) {
        ReportWarning(kNullPath, kLoadName);
        return FileResult_NullPath;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return FileResult_CannotRead;
    // A directory opens here, but holds no bytes to read.
    struct stat st {};
    long size = -1;
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return FileResult_CannotRead;
    }
    out.resize(static_cast<size_t>(size));
    const size_t read = size > 0 ? std::fread(out.data(), 1, out.size(), file) : 0;
    // A file that shrank meanwhile must not leave stale bytes behind.
    out.resize(read);
    std::fclose(file);
    return FileResult_Ok;
}

int SaveStringAsFile(const char* path, const std::string& text) {
    if (path == nullptr) {
        ReportError(kNullPath, kSaveName);
        return FileResult_NullPath;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return FileResult_CannotWrite;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed ? FileResult_Ok : FileResult_CannotWrite;
}

}  // namespace FileSystemUtils

bool IsRootedPath(const char* path) {
    if (path == nullptr) return false;
    const size_t length = std::strlen(path);
    // A leading "/" is an absolute path on this platform; a leading "\" keeps
    // its Windows reading, rooted on the current drive.
    if (length >= 1 && path[0] == '/') return true;
    if (length >= 1 && path[0] == '\\') {
        SdkLog(kCategory, LogLevel_Warning, kCurrentDrive, path);
        return true;
    }
    if (length >= 2 && path[1] == ':') {
        if (length >= 3 && IsSeparator(path[2])) return true;
        SdkLog(kCategory, LogLevel_Warning, kDriveRelative, path);
        return true;
    }
    return false;
}

}  // namespace qarnix
