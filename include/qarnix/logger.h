// IVRLogger: the library's diagnostic sink (file, message and line callbacks).
#pragma once

#include <cstdint>

#include "qarnix/qarnix_api.h"

namespace qarnix {

using LogCallback = void (*)(const char* text);

class IVRLogger {
public:
    virtual ~IVRLogger() = default;
    virtual void SetMessageCallback(LogCallback callback) = 0;
    virtual void SetLineCallback(LogCallback callback) = 0;
    virtual void SetLogFile(const char* path) = 0;
    virtual void SetLevelEnabled(int32_t level, bool enabled) = 0;
    virtual void Log(const char* category, int32_t level, const char* format, ...)
        __attribute__((format(printf, 4, 5))) = 0;
};

}  // namespace qarnix
