// ImportTexture and DeleteTexture.
#include "openxr/memory_object_texture.h"

#include <unistd.h>

#include "openxr/xr_log.h"

namespace qarnix::openxr {

bool ImportTexture(int fd, uint64_t size, uint32_t width, uint32_t height, uint32_t mips, int64_t format,
                   MemoryObjectTexture* out) {
    // Pending GL errors are drained first, so each glGetError below reports only this import's
    // calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    MemoryObjectTexture result;
    glCreateMemoryObjectsEXT(1, &result.memory);
    glImportMemoryFdEXT(result.memory, size, GL_HANDLE_TYPE_OPAQUE_FD_EXT, fd);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        // A failed import leaves the fd with the caller.
        close(fd);
        // The memory object is deleted too, so a refused import leaves behind neither the fd nor a
        // GL name.
        glDeleteMemoryObjectsEXT(1, &result.memory);
        LogXr(LogLevelInfo, "Importing swapchain image memory failed with GL error 0x%x.", error);
        return false;
    }
    glCreateTextures(GL_TEXTURE_2D, 1, &result.texture);
    glTextureStorageMem2DEXT(result.texture, static_cast<GLsizei>(mips), static_cast<GLenum>(format),
                             static_cast<GLsizei>(width), static_cast<GLsizei>(height), result.memory, 0);
    GLint storedWidth = 0;
    // The width is read back because a driver may refuse the memory without raising an error;
    // asking for 1920 and reading back 0 counts as refused.
    glGetTextureLevelParameteriv(result.texture, 0, GL_TEXTURE_WIDTH, &storedWidth);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR || storedWidth != GLint(width)) {
        LogXr(LogLevelInfo, "The driver refused swapchain image memory (GL error 0x%x, width %d of %u).", error,
              storedWidth, width);
        // The fd already belongs to the imported memory, so only the GL names are deleted here.
        DeleteTexture(result);
        return false;
    }
    *out = result;
    return true;
}

void DeleteTexture(MemoryObjectTexture& texture) {
    // Zero names are skipped and the struct is reset to zeros, so a second call does nothing.
    if (texture.texture != 0) glDeleteTextures(1, &texture.texture);
    if (texture.memory != 0) glDeleteMemoryObjectsEXT(1, &texture.memory);
    texture = {};
}

}  // namespace qarnix::openxr
