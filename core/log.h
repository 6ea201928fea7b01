// SdkLog: the logging function every subsystem writes through.
#pragma once

#include <cstdint>

#include "qarnix/types.h"

namespace qarnix {

// Formats and writes through the current logger; does nothing without one or
// when the level is disabled in it.
void SdkLog(const char* category, int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

inline constexpr int kLogMessageSize = 1024;  // formatted message, terminator included

}  // namespace qarnix
