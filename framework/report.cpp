// Framework reports: formatted once, then handed to the registered sink or a message box.
#include "framework/report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/message_box.h"

namespace qarnix::framework {
namespace {
// The sink and the suppression flag are atomics, so one thread can change them while another
// reports, without a lock.
std::atomic<LogManager*> g_sink{nullptr};
std::atomic<bool> g_suppressed{false};
constexpr int kReportBufferSize = 1024;

// Text longer than the buffer is cut to 1023 characters by vsnprintf. A registered sink gets every
// level, info included. Without one, info is dropped, and errors and warnings open a message box
// unless suppressed.
void Report(int level, const char* format, va_list args) {
    char text[kReportBufferSize];
    std::vsnprintf(text, sizeof text, format, args);
    if (LogManager* sink = g_sink.load()) {
        sink->Write(text, level, false);
        return;
    }
    if (level == ReportLevel_Info || g_suppressed.load()) return;
    const bool error = level == ReportLevel_Error;
    platform::ShowMessageBox(text, error ? "Error" : "Warning",
                             error ? platform::MessageBoxIcon::Error : platform::MessageBoxIcon::Warning);
}
}  // namespace

void SetLogSink(LogManager* sink) { g_sink.store(sink); }
LogManager* GetLogSink() { return g_sink.load(); }
void SetMessageBoxSuppressed(bool suppressed) { g_suppressed.store(suppressed); }
bool MessageBoxSuppressed() { return g_suppressed.load(); }

}  // namespace qarnix::framework

namespace qarnix {

// The macro expands inside each variadic function below, so it relies on that function's last
// named parameter being called format.
#define QARNIX_REPORT(level)            \
    va_list args;                       \
    va_start(args, format);             \
    framework::Report(level, format, args); \
    va_end(args)

void ReportError(const char* format, ...) { QARNIX_REPORT(framework::ReportLevel_Error); }
void ReportWarning(const char* format, ...) { QARNIX_REPORT(framework::ReportLevel_Warning); }
void ReportInfo(const char* format, ...) { QARNIX_REPORT(framework::ReportLevel_Info); }

#undef QARNIX_REPORT

}  // namespace qarnix
