// The logger: one line per write call, so lines from many threads never interleave.
#include "core/logger_impl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/log.h"

namespace qarnix {
namespace {

// Category for the logger's own start, end and open-failure lines.
constexpr const char* kCategoryLogger = "Logger";
// The level, already checked by LevelEnabled to be in [0, 3), indexes this table.
constexpr const char* kLevelText[3] = {" ERROR ", "WARNING", " INFO  "};
constexpr const char* kLogStarted = "=== log started at %04i.%02i.%02i-%02i.%02i.%02i ===========================";
constexpr const char* kLogEnded =
    " === log ended at %04i.%02i.%02i-%02i.%02i.%02i ==================================\n\n";
constexpr const char* kNowLogging = "Now logging to file: %s.";
constexpr const char* kOpenFailed = "Failed to open file: %s. (HRESULT: %lu)";
// Time stamp, level, category and message, with room for the longest message.
constexpr int kLineSize = 64 + 1024 + kLogMessageSize;

// Holds the logger constructed last, which SdkLog reads; it is cleared only by the logger it still
// points to.
std::atomic<VRLoggerImpl*> g_current{nullptr};

// localtime_r fills a caller-owned tm, so concurrent writers do not share the static result that
// localtime would return.
tm LocalNow() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

void LoggerBridge::Write(const char* text, int level, bool) {
    // Framework level 0 maps to error and 1 to warning; any other value, negative ones included,
    // becomes info. The third argument is ignored.
    int32_t logLevel = level == 0 ? LogLevel_Error : level == 1 ? LogLevel_Warning : LogLevel_Info;
    logger_.WriteStep("Internal", logLevel, text);
}

// All three levels start enabled. The newest logger makes itself current and takes over the
// framework sink.
VRLoggerImpl::VRLoggerImpl() : bridge_(*this) {
    for (auto& enabled : levelEnabled_) enabled.store(true);
    g_current.store(this);
    framework::SetLogSink(&bridge_);
}

VRLoggerImpl::~VRLoggerImpl() {
    // The end line is written before the descriptor is closed, so it still reaches the file.
    tm t = LocalNow();
    Log(kCategoryLogger, LogLevel_Info, kLogEnded, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
        t.tm_sec);
    // Only unregister what is still ours: a newer logger may have taken over.
    framework::LogManager* expectedSink = &bridge_;
    if (framework::GetLogSink() == expectedSink) framework::SetLogSink(nullptr);
    VRLoggerImpl* self = this;
    // The compare-exchange clears the current logger only while it is still this one, just as the
    // sink check above does.
    g_current.compare_exchange_strong(self, nullptr);
    // The exchange takes the descriptor out first, so no write that starts afterwards picks it up.
    int fd = file_.exchange(-1);
    if (fd >= 0) close(fd);
}

VRLoggerImpl* VRLoggerImpl::Current() { return g_current.load(); }

void VRLoggerImpl::SetMessageCallback(LogCallback callback) { messageCallback_.store(callback); }
void VRLoggerImpl::SetLineCallback(LogCallback callback) { lineCallback_.store(callback); }

void VRLoggerImpl::SetLogFile(const char* path) {
    // Any previous file is closed first; a null or empty path then just stops file output.
    int old = file_.exchange(-1);
    if (old >= 0) close(old);
    if (path == nullptr || path[0] == '\0') return;

    // O_APPEND keeps every line at the end even when other processes append too.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        // file_ is still -1 here, so this error reaches only the callbacks.
        Log(kCategoryLogger, LogLevel_Error, kOpenFailed, path, static_cast<unsigned long>(errno));
        return;
    }
    // The descriptor is stored before the start lines are logged, so they land at the head of the
    // new output.
    file_.store(fd);
    tm t = LocalNow();
    Log(kCategoryLogger, LogLevel_Info, kLogStarted, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
        t.tm_sec);
    Log(kCategoryLogger, LogLevel_Info, kNowLogging, path);
}

void VRLoggerImpl::SetLevelEnabled(int32_t level, bool enabled) {
    // Levels outside [0, 3) are silently ignored.
    if (level >= 0 && level < 3) levelEnabled_[level].store(enabled);
}

bool VRLoggerImpl::LevelEnabled(int32_t level) const { return level >= 0 && level < 3 && levelEnabled_[level].load(); }

void VRLoggerImpl::Log(const char* category, int32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(category, level, format, args);
    va_end(args);
}

void VRLoggerImpl::LogV(const char* category, int32_t level, const char* format, va_list args) {
    // The level is checked before vsnprintf, so disabled levels cost no formatting.
    if (!LevelEnabled(level)) return;
    char message[kLogMessageSize];
    // vsnprintf truncates to 1023 characters plus the terminator.
    std::vsnprintf(message, sizeof message, format, args);
    WriteStep(category, level, message);
}

void VRLoggerImpl::WriteStep(const char* category, int32_t level, const char* message) {
    // The check is repeated because LoggerBridge calls WriteStep directly, without going through
    // LogV.
    if (!LevelEnabled(level)) return;
    // The message callback gets the bare message, without stamp or newline, even when no file is
    // open.
    if (LogCallback callback = messageCallback_.load()) callback(message);

    tm t = LocalNow();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04i.%02i.%02i-%02i.%02i.%02i", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    char line[kLineSize];
    int length = std::snprintf(line, sizeof line, "[%s] [%s] %s: %s\n", stamp, kLevelText[level],
                               category ? category : "", message);
    // A negative length means formatting failed, and the line is dropped.
    if (length < 0) return;
    // For example, kLineSize is 2112: the line is cut to 2111 characters, and the last of them
    // becomes the newline, just before the terminator.
    if (length >= int(sizeof line)) {
        // An over-long category: keep the line break so the file stays line-structured.
        length = int(sizeof line) - 1;
        line[length - 1] = '\n';
    }

    int fd = file_.load();
    if (fd >= 0) {
        ssize_t written = write(fd, line, size_t(length));
        (void)written;  // write errors are not reported
    }
    // The line callback gets the full stamped line, ending in a newline, after the file write.
    if (LogCallback callback = lineCallback_.load()) callback(line);
}

void SdkLog(const char* category, int32_t level, const char* format, ...) {
    VRLoggerImpl* logger = VRLoggerImpl::Current();
    // The level is checked before va_start, so with no logger or a disabled level nothing is
    // formatted.
    if (logger == nullptr || !logger->LevelEnabled(level)) return;
    va_list args;
    va_start(args, format);
    logger->LogV(category, level, format, args);
    va_end(args);
}

}  // namespace qarnix
