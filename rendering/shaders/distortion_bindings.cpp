// Late-latched binding names to the uniform blocks of the programs.
#include "rendering/shaders/distortion_bindings.h"

#include <cstring>

namespace qarnix::bindings {

// Matches by prefix including the dot, so "__NV_LATELATCH_CB_1.InvViewMatrix" gives
// "LateLatchCB1"; a null or unmatched name gives null.
const char* LateLatchedBlock(const char* bindingName) {
    struct Buffer {
        const char* prefix;
        const char* block;
    };
    static constexpr Buffer kBuffers[] = {{"__NV_LATELATCH_CB_0.", "LateLatchCB0"},
                                          {"__NV_LATELATCH_CB_1.", "LateLatchCB1"}};
    if (bindingName == nullptr) return nullptr;
    for (const Buffer& buffer : kBuffers)
        if (std::strncmp(bindingName, buffer.prefix, std::strlen(buffer.prefix)) == 0) return buffer.block;
    return nullptr;
}

}  // namespace qarnix::bindings
