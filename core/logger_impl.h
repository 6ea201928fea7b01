// VRLoggerImpl: the IVRLogger service and the framework's log sink (category "Internal").
#pragma once

#include <atomic>
#include <cstdarg>

#include "framework/report.h"
#include "qarnix/logger.h"

namespace qarnix {

class VRLoggerImpl;

// Hands framework reports to the logger's write step in category "Internal".
class LoggerBridge final : public framework::LogManager {
public:
    explicit LoggerBridge(VRLoggerImpl& logger) : logger_(logger) {}
    void Write(const char* text, int level, bool flag) override;

private:
    VRLoggerImpl& logger_;
};

class VRLoggerImpl final : public IVRLogger {
public:
    VRLoggerImpl();
    ~VRLoggerImpl() override;
    VRLoggerImpl(const VRLoggerImpl&) = delete;
    VRLoggerImpl& operator=(const VRLoggerImpl&) = delete;

    void SetMessageCallback(LogCallback callback) override;
    void SetLineCallback(LogCallback callback) override;
    void SetLogFile(const char* path) override;
    void SetLevelEnabled(int32_t level, bool enabled) override;
    void Log(const char* category, int32_t level, const char* format, ...) override
        __attribute__((format(printf, 4, 5)));

    bool LevelEnabled(int32_t level) const;
    void LogV(const char* category, int32_t level, const char* format, va_list args);
    // Callbacks, time stamp, file and line callback, for an already formatted message.
    void WriteStep(const char* category, int32_t level, const char* message);

    // The logger constructed last, used by SdkLog; null when none exists.
    static VRLoggerImpl* Current();

private:
    std::atomic<LogCallback> messageCallback_{nullptr};
    std::atomic<LogCallback> lineCallback_{nullptr};
    std::atomic<int> file_{-1};
    LoggerBridge bridge_;
    std::atomic<bool> levelEnabled_[3];
};

}  // namespace qarnix
