// EnumerateString: a text through the two-call idiom.
#include "openxr/two_call.h"

#include <cstring>

namespace qarnix::openxr {

XrResult EnumerateString(const char* text, uint32_t capacity, uint32_t* countOutput, char* buffer) {
    // The count includes the terminator: "abc" gives 4, so the buffer needs a capacity of 4.
    const uint32_t count = static_cast<uint32_t>(std::strlen(text) + 1);
    if (countOutput == nullptr) return XR_ERROR_VALIDATION_FAILURE;
    *countOutput = count;
    // A capacity of 0 is a size query and needs no buffer.
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < count) return XR_ERROR_SIZE_INSUFFICIENT;
    if (buffer == nullptr) return XR_ERROR_VALIDATION_FAILURE;
    std::memcpy(buffer, text, count);
    return XR_SUCCESS;
}

}  // namespace qarnix::openxr
