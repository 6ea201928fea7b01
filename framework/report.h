// Error, warning and info reports of the graphics framework, and the log sink
// they reach when one is registered.
#pragma once

namespace qarnix::framework {

enum ReportLevel : int { ReportLevel_Error = 0, ReportLevel_Warning = 1, ReportLevel_Info = 2 };

// What the framework logs through; the first operation carries every report.
class LogManager {
public:
    virtual ~LogManager() = default;
    virtual void Write(const char* text, int level, bool flag) = 0;
    virtual void Flush() {}
};

void SetLogSink(LogManager* sink);
LogManager* GetLogSink();

// Without a sink, error and warning reports fall back to message boxes unless suppressed.
void SetMessageBoxSuppressed(bool suppressed);
bool MessageBoxSuppressed();

}  // namespace qarnix::framework

namespace qarnix {

void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qarnix
