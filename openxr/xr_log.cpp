// LogXr: formats once and hands the line to the library's logger.
#include "openxr/xr_log.h"

#include <cstdarg>
#include <cstdio>

#include "core/log.h"

namespace qarnix::openxr {

void LogXr(int32_t level, const char* format, ...) {
    char message[kLogMessageSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    SdkLog(kOpenXrCategory, level, "%s", message);
}

}  // namespace qarnix::openxr
