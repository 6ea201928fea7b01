// Frame slots: textures per view and per panorama image, render poses, the latest-slot hand-over.
#include "rendering/frame_resources.h"

#include "framework/renderer.h"
#include "rendering/client_texture_interop.h"
#include "rendering/foreign_gl_context.h"
#include "rendering/rendering_error.h"
#include "core/log.h"

namespace qarnix {

namespace {

constexpr const char* kMsgNotInitialized = "Frame resources not properly initialized.";
constexpr const char* kMsgBadLayout = "Invalid parameter passed in.";

// Creates one RGBA8 texture with a single mip level and returns the renderer's id, which the
// callers compare against kNoTexture.
uint32_t CreateSlotTexture(framework::Renderer& renderer, uint32_t width, uint32_t height) {
    framework::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = framework::TextureFormat::RGBA8;
    desc.mipLevels = 1;
    desc.renderTarget = true;  // the compositor's preview and clears may draw into it
    return renderer.CreateTexture(desc);
}

// The part of the panorama's client texture that image i (0 left, 1 right) shows.
bool PanoramaBounds(int32_t layout, uint32_t image, TextureBounds* bounds) {
    // half is 0 for the left image and 0.5 for the right. Side by side, the right image is {0.5,
    // 0, 1, 1}; top and bottom, it is {0, 0.5, 1, 1}. Mono and stereo use the default bounds for
    // both images.
    const float half = 0.5f * float(image);
    switch (layout) {
    case PanoramaLayout_Mono:
    case PanoramaLayout_Stereo: *bounds = TextureBounds{}; return true;
    case PanoramaLayout_SideBySide: *bounds = TextureBounds{half, 0.0f, half + 0.5f, 1.0f}; return true;
    case PanoramaLayout_TopAndBottom: *bounds = TextureBounds{0.0f, half, 1.0f, half + 0.5f}; return true;
    // An unknown layout makes SubmitPanorama fail before it touches a slot.
    default: return false;
    }
}

}  // namespace

FrameResources::FrameResources(framework::Renderer* renderer, ClientTextureInterop& interop)
    : renderer_(renderer), interop_(interop) {}

FrameResources::~FrameResources() {
    // Release comes first because a slot this thread still holds would otherwise be locked a
    // second time below.
    Release();
    for (Slot& slot : slots_) {
        std::lock_guard lock(slot.mutex);
        RemoveTextures(slot.record);
    }
}

void FrameResources::RemoveTextures(FrameRecord& record) {
    if (renderer_ != nullptr) {
        for (FrameViewTexture& view : record.views)
            if (view.textureId != kNoTexture) renderer_->RemoveTexture(view.textureId);
        for (PanoramaTexture& image : record.panorama)
            if (image.textureId != kNoTexture) renderer_->RemoveTexture(image.textureId);
    }
    // This also clears the frame number, poses and panorama sizes; without a renderer, only this
    // reset happens.
    record = FrameRecord{};
}

bool FrameResources::Reset(const FrameLayout& layout) {
    {
        std::lock_guard lock(layoutMutex_);
        layout_ = layout;
    }
    // Without a renderer the slots are emptied and the result is false.
    bool complete = renderer_ != nullptr;
    for (Slot& slot : slots_) {
        std::lock_guard lock(slot.mutex);
        RemoveTextures(slot.record);
        if (renderer_ == nullptr) continue;
        // Two views for one plane per eye, all kMaxViews otherwise; panorama textures are not made
        // here but on demand by EnsurePanoramaTexture.
        const uint32_t views = layout.planesPerEye > 1 ? kMaxViews : 2;
        for (uint32_t view = 0; view < views; ++view) {
            const bool front = ViewPlane(view) == 0;
            const uint32_t width = front ? layout.frontWidth : layout.sideWidth;
            const uint32_t height = front ? layout.frontHeight : layout.sideHeight;
            // A zero width or height leaves the view without a texture and makes the result false.
            const uint32_t id = width && height ? CreateSlotTexture(*renderer_, width, height) : kNoTexture;
            complete = complete && id != kNoTexture;
            slot.record.views[view].textureId = id;
        }
    }
    // The compositor reads slot 0 until the next submission publishes slot 1.
    latest_.store(0);
    return complete;
}

FrameLayout FrameResources::Layout() const {
    std::lock_guard lock(layoutMutex_);
    return layout_;
}

FrameResources::Slot& FrameResources::LockWritableSlot(std::unique_lock<std::mutex>* lock) {
    // With two slots, 1 − latest is the slot the compositor does not take. The caller's lock keeps
    // it until the submission returns, including the publish.
    Slot& slot = slots_[1 - latest_.load()];
    *lock = std::unique_lock(slot.mutex);
    return slot;
}

void FrameResources::StorePoses(FrameRecord& record, const FrameSubmission& submission) {
    record.poseA = submission.poseA;
    // A zero time stamp means the submission carried no pose B.
    record.poseB = submission.poseB.timestamp != 0.0 ? submission.poseB : submission.poseA;
    record.colorSpace = submission.colorSpace;
}

const ClientTexture* FrameResources::FirstTexture(const FrameSubmission& submission, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (submission.textures[i] != nullptr) return submission.textures[i];
    return nullptr;
}

uint32_t FrameResources::SubmitEyeTextures(const FrameSubmission& submission) {
    const FrameLayout layout = Layout();
    // This must match Reset's view count, so every view indexed here has a slot texture.
    const uint32_t views = layout.planesPerEye > 1 ? kMaxViews : 2;
    std::unique_lock<std::mutex> lock;
    Slot& slot = LockWritableSlot(&lock);
    FrameRecord& record = slot.record;
    StorePoses(record, submission);
    if (const ClientTexture* first = FirstTexture(submission, views)) {
        record.clientApiType = first->apiType;
        record.clientTopDown = first->topDown;
    }
    // last is the highest view with a client texture (views when there is none), so only that copy
    // gets the final flag; for example, textures at 0 and 1 of 4 views give 1.
    uint32_t last = views;
    for (uint32_t view = 0; view < views; ++view)
        if (submission.textures[view] != nullptr) last = view;
    for (uint32_t view = 0; view < views; ++view) {
        const ClientTexture* client = submission.textures[view];
        FrameViewTexture& target = record.views[view];
        // A missing image marks the view empty and keeps its previous texture contents.
        target.empty = client == nullptr;
        if (client == nullptr) continue;
        // The size the slot's textures were made with: no renderer call on the application's context.
        const bool front = ViewPlane(view) == 0;
        const uint32_t width = front ? layout.frontWidth : layout.sideWidth;
        const uint32_t height = front ? layout.frontHeight : layout.sideHeight;
        // An error leaves the slot unpublished, though its poses and earlier views are already
        // overwritten.
        if (target.textureId == kNoTexture || renderer_ == nullptr) {
            SdkLog(kFrameResourcesCategory, LogLevel_Error, "%s", kMsgNotInitialized);
            return VRRenderingError_Failed;
        }
        const uint32_t result =
            interop_.CopyClientTexture(target.textureId, width, height, client, submission.bounds[view], &target.width,
                                       &target.height, submission.colorSpace, client->sharedFenceId, view == last);
        if (result != VRRenderingError_None) return result;
    }
    // Publishing comes last, so latest_ changes only after every copy succeeded; the stored index
    // is the slot's position in slots_.
    record.frameNumber = ++published_;
    latest_.store(static_cast<uint32_t>(&slot - slots_));
    return VRRenderingError_None;
}

bool FrameResources::EnsurePanoramaTexture(PanoramaTexture& texture, uint32_t width, uint32_t height) {
    ForeignGlContextAside aside;  // the renderer's context is made current on this thread
    // With no texture yet, one is created; a size change resizes in place, and a failed resize
    // drops the texture.
    if (texture.textureId == kNoTexture) {
        texture.textureId = CreateSlotTexture(*renderer_, width, height);
    } else if (texture.width != width || texture.height != height) {
        if (!renderer_->ResizeTexture(texture.textureId, width, height)) {
            renderer_->RemoveTexture(texture.textureId);
            texture.textureId = kNoTexture;
        }
    }
    // Failure leaves the record with no panorama texture, so the next call tries to create it
    // again.
    if (texture.textureId == kNoTexture) {
        texture = PanoramaTexture{};
        return false;
    }
    texture.width = width;
    texture.height = height;
    return true;
}

uint32_t FrameResources::CopyPanoramaImage(FrameRecord& record, uint32_t image, const ClientTexture* client,
                                           const TextureBounds& bounds, uint32_t colorSpace, bool last) {
    if (renderer_ == nullptr) {
        SdkLog(kFrameResourcesCategory, LogLevel_Error, "%s", kMsgNotInitialized);
        return VRRenderingError_NotInitialized;
    }
    uint32_t width = 0, height = 0;
    // The panorama texture takes the client texture's full size; the bounds are stored for the
    // compositor to sample from.
    if (const uint32_t result = interop_.ClientTextureSize(client, &width, &height); result != VRRenderingError_None)
        return result;
    PanoramaTexture& texture = record.panorama[image];
    if (!EnsurePanoramaTexture(texture, width, height)) {
        SdkLog(kFrameResourcesCategory, LogLevel_Error, "%s", kMsgNotInitialized);
        return VRRenderingError_Failed;
    }
    record.panoramaBounds[image] = bounds;
    int32_t copiedWidth = 0, copiedHeight = 0;
    return interop_.CopyClientTexture(texture.textureId, width, height, client, &bounds, &copiedWidth, &copiedHeight,
                                      colorSpace, client->sharedFenceId, last);
}

uint32_t FrameResources::SubmitPanorama(const FrameSubmission& submission) {
    const int32_t layout = PanoramaLayoutOf(submission);
    TextureBounds bounds[kPanoramaImages];
    // Bounds are worked out before a slot is taken, so an unknown layout changes nothing.
    for (uint32_t image = 0; image < kPanoramaImages; ++image) {
        if (!PanoramaBounds(layout, image, &bounds[image])) {
            SdkLog(kFrameResourcesCategory, LogLevel_Error, "%s", kMsgBadLayout);
            return VRRenderingError_InvalidParameter;
        }
    }
    std::unique_lock<std::mutex> lock;
    Slot& slot = LockWritableSlot(&lock);
    FrameRecord& record = slot.record;
    StorePoses(record, submission);
    if (const ClientTexture* first = FirstTexture(submission, kPanoramaImages)) {
        record.clientApiType = first->apiType;
        record.clientTopDown = first->topDown;
    }
    const bool rightPresent = submission.textures[1] != nullptr;
    for (uint32_t image = 0; image < kPanoramaImages; ++image) {
        const ClientTexture* client = submission.textures[image];
        if (client == nullptr) continue;
        // The final flag goes to the right image, or to the left image when no right image was
        // given.
        const bool last = image == 1 || !rightPresent;
        const uint32_t result =
            CopyPanoramaImage(record, image, client, bounds[image], submission.colorSpace, last);
        if (result != VRRenderingError_None) return result;
    }
    record.frameNumber = ++published_;
    latest_.store(static_cast<uint32_t>(&slot - slots_));
    return VRRenderingError_None;
}

void FrameResources::CopyLatest(FrameRecord* frame, uint32_t* index) const {
    // The slot is read after loading latest_, so a publish in between can yield the older frame;
    // the copy itself is made under the slot's mutex.
    const uint32_t latest = latest_.load();
    {
        std::lock_guard lock(slots_[latest].mutex);
        if (frame != nullptr) *frame = slots_[latest].record;
    }
    if (index != nullptr) *index = latest;
}

void FrameResources::AcquireLatest(FrameRecord* frame, uint32_t* index) {
    Release();
    for (;;) {
        const uint32_t latest = latest_.load();
        slots_[latest].mutex.lock();
        // A submission that failed after taking this slot left it unpublished: take the latest again.
        if (latest_.load() == latest) {
            // held_ names the locked slot so Release can unlock it.
            held_.store(int32_t(latest));
            if (frame != nullptr) *frame = slots_[latest].record;
            if (index != nullptr) *index = latest;
            return;
        }
        // If latest_ moved between the load and the lock, the locked slot is no longer the latest;
        // unlock it and try again.
        slots_[latest].mutex.unlock();
    }
}

uint32_t FrameResources::TakeLatestFrame(FrameRecord* frame) {
    FrameRecord record;
    // The slot stays locked after this returns, until ReleaseFrame or the next take.
    AcquireLatest(&record, nullptr);
    if (frame != nullptr) *frame = record;
    return record.frameNumber;
}

void FrameResources::Release() {
    // The exchange clears held_ before unlocking, so a second Release finds −1 and unlocks
    // nothing.
    const int32_t held = held_.exchange(-1);
    if (held >= 0) slots_[held].mutex.unlock();
}

}  // namespace qarnix
