// RuntimeTrace: the environment settings and the append-only trace file.
#include "openxr/runtime_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace qarnix::openxr {

namespace {
constexpr const char* kTraceVariable = "QARNIX_OPENXR_TRACE";
constexpr const char* kExitAfterVariable = "QARNIX_OPENXR_EXIT_AFTER_FRAMES";
constexpr const char* kScanoutVariable = "QARNIX_OPENXR_SCANOUT_DIR";
constexpr const char* kLogVariable = "QARNIX_OPENXR_LOG";
constexpr const char* kCopyImagesVariable = "QARNIX_OPENXR_COPY_IMAGES";

std::string EnvText(const char* name) {
    // An unset variable gives an empty string, so unset and empty mean the same.
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}
}  // namespace

RuntimeTrace& RuntimeTrace::Get() {
    static RuntimeTrace trace;
    // This static initializer runs Reload exactly once, on the first Get; later environment
    // changes need an explicit Reload.
    static bool loaded = (trace.Reload(), true);
    (void)loaded;
    return trace;
}

void RuntimeTrace::Reload() {
    path_ = EnvText(kTraceVariable);
    scanoutDirectory_ = EnvText(kScanoutVariable);
    logFile_ = EnvText(kLogVariable);
    // Only the exact text "1" enables copying.
    copyImages_ = EnvText(kCopyImagesVariable) == "1";
    const std::string frames = EnvText(kExitAfterVariable);
    char* end = nullptr;
    // "120" gives 120, while "12x" leaves `end` at 'x' and so gives 0. An empty value leaves `end`
    // null, which also gives 0 (never exit).
    const unsigned long long n = frames.empty() ? 0 : std::strtoull(frames.c_str(), &end, 10);
    exitAfterFrames_ = (end != nullptr && *end == '\0') ? n : 0;
}

void RuntimeTrace::Line(const char* format, ...) {
    if (path_.empty()) return;
    // The file is opened in append mode and closed for each line, so every line is flushed at
    // once. A file that cannot be opened drops the line silently.
    FILE* file = std::fopen(path_.c_str(), "a");
    if (file == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}

}  // namespace qarnix::openxr
