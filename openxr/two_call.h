// The two-call idiom of OpenXR enumerations: a capacity of 0 asks for the count; a capacity
// below the count answers XR_ERROR_SIZE_INSUFFICIENT with the count written.
#pragma once
#include <cstdint>
#include <vector>

#include <openxr/openxr.h>

namespace qarnix::openxr {

// `fill(i, out)` writes item i into *out and may refuse it (a wrong structure type) with a result.
template <typename Out, typename Fill>
XrResult EnumerateInto(uint32_t count, uint32_t capacity, uint32_t* countOutput, Out* items, Fill&& fill) {
    if (countOutput == nullptr) return XR_ERROR_VALIDATION_FAILURE;
    *countOutput = count;
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < count) return XR_ERROR_SIZE_INSUFFICIENT;
    if (items == nullptr) return XR_ERROR_VALIDATION_FAILURE;
    for (uint32_t i = 0; i < count; ++i) {
        const XrResult result = fill(i, &items[i]);
        if (XR_FAILED(result)) return result;
    }
    return XR_SUCCESS;
}

template <typename T>
XrResult EnumerateValues(const std::vector<T>& values, uint32_t capacity, uint32_t* countOutput, T* items) {
    return EnumerateInto(static_cast<uint32_t>(values.size()), capacity, countOutput, items,
                         [&](uint32_t i, T* out) {
                             *out = values[i];
                             return XR_SUCCESS;
                         });
}

// Strings go out with their terminator; the count includes it.
XrResult EnumerateString(const char* text, uint32_t capacity, uint32_t* countOutput, char* buffer);

}  // namespace qarnix::openxr
