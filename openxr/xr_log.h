// Log lines of the OpenXR front end, in the library's log under their own category.
#pragma once
#include <cstdint>

namespace qarnix::openxr {

inline constexpr const char* kOpenXrCategory = "OpenXR";
inline constexpr int32_t LogLevelError = 0;
inline constexpr int32_t LogLevelWarning = 1;
inline constexpr int32_t LogLevelInfo = 2;

void LogXr(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qarnix::openxr
