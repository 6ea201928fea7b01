// A texture of the current GL context whose storage is imported memory (an opaque fd through
// GL_EXT_memory_object_fd): the same swapchain image seen from the application's context and
// from the runtime's.
#pragma once
#include <cstdint>

#include "openxr/xr_platform.h"

namespace qarnix::openxr {

struct MemoryObjectTexture {
    GLuint memory = 0;
    GLuint texture = 0;
};

// Always takes the fd: the import owns it once it succeeded, and it is closed when the import
// failed. The driver may refuse memory without a GL error, so the texture's size is checked
// too. On false nothing is left behind.
bool ImportTexture(int fd, uint64_t size, uint32_t width, uint32_t height, uint32_t mips, int64_t format,
                   MemoryObjectTexture* out);

// Deletes both names in the current context (the memory goes with its last user).
void DeleteTexture(MemoryObjectTexture& texture);

}  // namespace qarnix::openxr
