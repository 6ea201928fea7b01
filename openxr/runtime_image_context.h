// The runtime's own OpenGL context for shared swapchain images: an EGL context on the
// surfaceless display the renderer uses, sharing nothing with the application's context. The
// runtime side of each shared image lives here, and frames are submitted from it, so that the
// rendering service copies the images on the GPU, never through memory.
#pragma once
#include <memory>

#include "framework/egl_context.h"
#include "openxr/graphics_binding.h"

namespace qarnix::openxr {

class RuntimeImageContext {
public:
    // Null when no context could be made or it cannot import memory objects.
    static std::unique_ptr<RuntimeImageContext> Create();

    // For the scope the runtime's image context is current on the calling thread: the
    // application's context is set aside and made current again afterwards.
    class Current {
    public:
        Current(RuntimeImageContext& context, const GraphicsBinding& application);
        ~Current();
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;
        bool Made() const { return made_; }

    private:
        RuntimeImageContext& context_;
        ApplicationContextAside aside_;
        framework::EglContext::Binding previous_;
        bool made_ = false;
    };

private:
    explicit RuntimeImageContext(std::unique_ptr<framework::EglContext> egl) : egl_(std::move(egl)) {}
    std::unique_ptr<framework::EglContext> egl_;
};

}  // namespace qarnix::openxr
