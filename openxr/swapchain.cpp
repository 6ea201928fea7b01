// Swapchain: texture creation and the acquire, wait, release cycle.
#include "openxr/swapchain.h"

#include "openxr/graphics_binding.h"
#include "openxr/session.h"
#include "openxr/xr_log.h"

namespace qarnix::openxr {

Swapchain::Swapchain(Session& session, const XrSwapchainCreateInfo& info)
    : HandleObject(kHandleKind), session_(session), info_(info) {
    info_.next = nullptr;
}

Swapchain::~Swapchain() {
    // Without the application's context current the names cannot be deleted; they go with it.
    if (!images_.empty() && IsContextCurrent(session_.Binding()))
        glDeleteTextures(static_cast<GLsizei>(images_.size()), images_.data());
}

bool Swapchain::CreateImages() {
    const bool isStatic = (info_.createFlags & XR_SWAPCHAIN_CREATE_STATIC_IMAGE_BIT) != 0;
    images_.assign(isStatic ? 1 : kSwapchainImages, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(static_cast<GLsizei>(images_.size()), images_.data());
    for (GLuint texture : images_) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(info_.mipCount), static_cast<GLenum>(info_.format),
                       static_cast<GLsizei>(info_.width), static_cast<GLsizei>(info_.height));
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        LogXr(LogLevelError, "(xrCreateSwapchain) Creating the images failed with GL error 0x%x.", error);
        return false;
    }
    return true;
}

XrResult Swapchain::Acquire(uint32_t* index) {
    const bool isStatic = images_.size() == 1 && (info_.createFlags & XR_SWAPCHAIN_CREATE_STATIC_IMAGE_BIT) != 0;
    if (acquired_.size() >= images_.size() || (isStatic && staticReleased_)) return XR_ERROR_CALL_ORDER_INVALID;
    *index = next_;
    acquired_.push_back(next_);
    next_ = (next_ + 1) % static_cast<uint32_t>(images_.size());
    return XR_SUCCESS;
}

XrResult Swapchain::Wait() {
    if (acquired_.empty() || waited_) return XR_ERROR_CALL_ORDER_INVALID;
    // The compositor copies an image when its frame ends; a released image is free at once.
    waited_ = true;
    return XR_SUCCESS;
}

XrResult Swapchain::Release() {
    if (acquired_.empty() || !waited_) return XR_ERROR_CALL_ORDER_INVALID;
    lastReleased_ = static_cast<int32_t>(acquired_.front());
    static uint64_t releases = 0;  // entry points run under the runtime lock
    releaseSerial_ = ++releases;
    acquired_.pop_front();
    waited_ = false;
    if (info_.createFlags & XR_SWAPCHAIN_CREATE_STATIC_IMAGE_BIT) staticReleased_ = true;
    return XR_SUCCESS;
}

bool IsOfferedFormat(int64_t format) {
    for (int64_t f : kSwapchainFormats)
        if (f == format) return true;
    return false;
}

}  // namespace qarnix::openxr
