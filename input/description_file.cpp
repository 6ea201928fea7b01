// Locating and reading input device description files.
#include "input/description_file.h"

#include <cstdio>

#include "input/input_texts.h"
#include "qarnix/types.h"
#include "sdk/sdk_state.h"
#include "settings/file_system_utils.h"
#include "core/log.h"

namespace qarnix {

// Each failure logs only when `operation` is given, so a null operation makes the resolution
// quiet.
std::optional<std::string> ResolveDescriptionPath(const char* path, const char* operation) {
    if (path == nullptr) {
        if (operation != nullptr) SdkLog(input_texts::kCategory, LogLevel_Error, input_texts::kInvalidParameter, operation);
        return std::nullopt;
    }
    // Rooted paths are returned as given, without the length check that completed paths get.
    if (IsRootedPath(path)) return std::string(path);
    const std::string directory = sdk::DevicesDirectory();
    if (directory.empty()) {
        if (operation != nullptr) {
            SdkLog(input_texts::kCategory, LogLevel_Error, input_texts::kNoDevicesDirectory, operation, path);
        }
        return std::nullopt;
    }
    // No separator is inserted, so the result is correct only when the devices directory ends with
    // one.
    std::string file = directory + path;
    // The completed path has to fit a path buffer, terminator included.
    if (file.size() >= static_cast<size_t>(kMaxPath)) {
        if (operation != nullptr) SdkLog(input_texts::kCategory, LogLevel_Error, input_texts::kPathTooLong, operation, path);
        return std::nullopt;
    }
    return file;
}

std::optional<std::string> ReadDescriptionFile(const std::string& file, const char* operation) {
    std::string text;
    bool ok = false;
    // Binary mode reads the bytes untranslated, 4 KB at a time, until fread returns 0; a file that
    // cannot be opened leaves ok false.
    if (std::FILE* stream = std::fopen(file.c_str(), "rb")) {
        char chunk[4096];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, n);
        // fread returns 0 both at end of file and on error; ferror tells the two apart, so a
        // failed read is reported as unreadable rather than returned as shortened text.
        ok = std::ferror(stream) == 0;
        std::fclose(stream);
    }
    if (!ok) {
        if (operation != nullptr) {
            SdkLog(input_texts::kCategory, LogLevel_Error, input_texts::kUnreadable, operation, file.c_str());
        }
        return std::nullopt;
    }
    return text;
}

}  // namespace qarnix
