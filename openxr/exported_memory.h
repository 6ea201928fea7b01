// Memory that two OpenGL contexts which share nothing can both import as an opaque fd
// (GL_EXT_memory_object_fd). OpenGL itself has no way to export a texture's memory, and the
// driver here takes only memory its own device handed out (an ordinary memfd or DMA-BUF imports
// without a GL error and yields a texture of size 0), so the memory is allocated through the
// Vulkan driver of the same device, matched by driver and device UUID, and exported from it.
#pragma once
#include <cstdint>
#include <memory>

#include "openxr/xr_platform.h"

namespace qarnix::openxr {

class ExportedMemory {
public:
    // For the device of the calling thread's current GL context; null when that context lacks
    // GL_EXT_memory_object_fd or no Vulkan device of the same driver and device exports fds.
    static std::unique_ptr<ExportedMemory> ForCurrentContext();
    ~ExportedMemory();
    ExportedMemory(const ExportedMemory&) = delete;
    ExportedMemory& operator=(const ExportedMemory&) = delete;

    // Whether the calling thread's current GL context can import this device's memory.
    bool CurrentContextCanImport() const;

    // A new fd (the caller owns it) of memory for a width × height image with mips levels of a
    // swapchain format, laid out as the GL driver lays out such a texture; -1 on failure.
    int Allocate(uint32_t width, uint32_t height, uint32_t mips, int64_t glFormat, uint64_t* size) const;

private:
    struct Device;
    explicit ExportedMemory(std::unique_ptr<Device> device);
    std::unique_ptr<Device> device_;
};

}  // namespace qarnix::openxr
