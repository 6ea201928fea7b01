// RuntimeImageContext: creation and the current scope.
#include "openxr/runtime_image_context.h"

namespace qarnix::openxr {

std::unique_ptr<RuntimeImageContext> RuntimeImageContext::Create() {
    // Returns null when the EGL context cannot be made, leaving the caller to copy images instead.
    auto egl = framework::EglContext::Create(false);
    if (egl == nullptr) return nullptr;
    return std::unique_ptr<RuntimeImageContext>(new RuntimeImageContext(std::move(egl)));
}

RuntimeImageContext::Current::Current(RuntimeImageContext& context, const GraphicsBinding& application)
    : context_(context), aside_(application), previous_(framework::EglContext::CurrentBinding()) {
    made_ = context_.egl_->MakeCurrent();
}

RuntimeImageContext::Current::~Current() {
    // Only a successful MakeCurrent is undone. `aside_` is destroyed after this body and makes the
    // application's context current again.
    if (made_) context_.egl_->Release(previous_);
}

}  // namespace qarnix::openxr
