// Swapchain: texture creation and the acquire, wait, release cycle.
#include "openxr/swapchain.h"

#include <unistd.h>

#include "openxr/graphics_binding.h"
#include "openxr/runtime_trace.h"
#include "openxr/session.h"
#include "openxr/xr_log.h"

namespace qarnix::openxr {

Swapchain::Swapchain(Session& session, const XrSwapchainCreateInfo& info)
    : HandleObject(kHandleKind), session_(session), info_(info) {
    // The copy keeps no pointer into the application's chain of extension structures, which need
    // not outlive xrCreateSwapchain.
    info_.next = nullptr;
}

Swapchain::~Swapchain() {
    // images_ then only repeats the names in applicationImages_, which DeleteSharedImages deletes
    // and clears, so the return keeps glDeleteTextures below from deleting them again.
    if (Shared()) {
        DeleteSharedImages();
        return;
    }
    // Without the application's context current the names cannot be deleted; they go with it.
    if (!images_.empty() && IsContextCurrent(session_.Binding()))
        glDeleteTextures(static_cast<GLsizei>(images_.size()), images_.data());
}

void Swapchain::DeleteSharedImages() {
    if (IsContextCurrent(session_.Binding()))
        for (MemoryObjectTexture& image : applicationImages_) DeleteTexture(image);
    Session::SharedImages* shared = session_.Shared();
    if (shared != nullptr && !runtimeImages_.empty()) {
        // Current makes the runtime's image context current for its scope; the runtime textures
        // are deleted only when Made() reports that it was.
        const RuntimeImageContext::Current current(*shared->context, session_.Binding());
        if (current.Made())
            for (MemoryObjectTexture& image : runtimeImages_) DeleteTexture(image);
    }
    // All three lists are cleared in every case, so Shared() reads false afterwards and later
    // calls find no names to delete.
    applicationImages_.clear();
    runtimeImages_.clear();
    images_.clear();
}

bool Swapchain::CreateSharedImages(uint32_t count) {
    Session::SharedImages* shared = session_.Shared();
    // Multisampled and array swapchains are never shared; returning before any allocation leaves
    // CreateImages to make plain copied textures.
    if (shared == nullptr || info_.sampleCount > 1 || info_.arraySize > 1) return false;
    bool complete = true;
    for (uint32_t i = 0; i < count && complete; ++i) {
        uint64_t size = 0;
        const int fd = shared->memory->Allocate(info_.width, info_.height, info_.mipCount, info_.format, &size);
        // Each import takes an fd of its own.
        const int runtimeFd = fd >= 0 ? dup(fd) : -1;
        if (runtimeFd < 0) {
            if (fd >= 0) close(fd);
            complete = false;
            break;
        }
        MemoryObjectTexture application, runtime;
        if (!ImportTexture(fd, size, info_.width, info_.height, info_.mipCount, info_.format, &application)) {
            close(runtimeFd);
            complete = false;
            break;
        }
        // Recorded before the runtime import so that DeleteSharedImages removes it even when that
        // import fails.
        applicationImages_.push_back(application);
        {
            const RuntimeImageContext::Current current(*shared->context, session_.Binding());
            complete = current.Made() && ImportTexture(runtimeFd, size, info_.width, info_.height, info_.mipCount,
                                                       info_.format, &runtime);
            // When the context could not be made current no import took the duplicate, so it is
            // closed here.
            if (!current.Made()) close(runtimeFd);
        }
        if (complete) runtimeImages_.push_back(runtime);
    }
    if (complete) {
        for (const MemoryObjectTexture& image : applicationImages_) images_.push_back(image.texture);
        return true;
    }
    // Whatever failed, the images are made the plain way and copied.
    DeleteSharedImages();
    return false;
}

bool Swapchain::CreateImages() {
    const bool isStatic = (info_.createFlags & XR_SWAPCHAIN_CREATE_STATIC_IMAGE_BIT) != 0;
    const uint32_t count = isStatic ? 1 : kSwapchainImages;
    if (CreateSharedImages(count)) {
        RuntimeTrace::Get().Line("swapchain shared");
        LogXr(LogLevelInfo, "Swapchain %ux%u: its images' memory is shared with the runtime.", info_.width,
              info_.height);
        return true;
    }
    RuntimeTrace::Get().Line("swapchain copied");
    images_.assign(count, 0);
    // Earlier errors are drained so that the check after the loop reports only errors of this
    // creation.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint previous = 0;
    // The application's 2D binding is saved and restored, so creating the images leaves its
    // context's state as it was.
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
    // With three images a fourth Acquire before any Release fails; a static swapchain fails any
    // Acquire after its single release.
    if (acquired_.size() >= images_.size() || (isStatic && staticReleased_)) return XR_ERROR_CALL_ORDER_INVALID;
    *index = next_;
    acquired_.push_back(next_);
    // Indices go round: with three images they are 0, 1, 2, 0.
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
    // Without shared semaphores nothing orders the runtime's reads after the application's
    // rendering into shared memory: the application's commands are finished here.
    if (Shared() && IsContextCurrent(session_.Binding())) glFinish();
    // Images are released oldest first, in the order they were acquired.
    lastReleased_ = static_cast<int32_t>(acquired_.front());
    static uint64_t releases = 0;  // entry points run under the runtime lock
    // The counter starts at 0 and is incremented first, so serials begin at 1 and 0 keeps meaning
    // none.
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
