// The frame resources: two frame slots the application and the compositor hand between them.
//
// Submit copies the application's textures and render poses into the slot that is not the
// latest and then publishes it as the latest; the compositor takes the latest slot and holds
// its mutex while drawing. A failed copy leaves its slot unpublished, so the compositor keeps
// showing the previous frame.
//
// Locks: a slot's mutex is taken before the renderer application's mutex, so AcquireLatest is
// never called with the renderer mutex held. AcquireLatest and Release are called from one
// thread (the one that draws); a thread holds at most one slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "qarnix/rendering_types.h"
#include "rendering/frame_record.h"
#include "rendering/late_scheduler.h"

namespace qarnix {

namespace framework {
class Renderer;
}

class ClientTextureInterop;

// Texture sizes of the runtime's copies: views 0 and 1 at the front size, 2 and 3 at the side size.
struct FrameLayout {
    uint32_t frontWidth = 0;
    uint32_t frontHeight = 0;
    uint32_t sideWidth = 0;
    uint32_t sideHeight = 0;
    uint32_t planesPerEye = 2;
};

inline constexpr uint32_t kFrameSlots = 2;

class FrameResources : public ScheduledFrames {
public:
    // renderer may be null (submissions then fail with 6).
    FrameResources(framework::Renderer* renderer, ClientTextureInterop& interop);
    ~FrameResources() override;
    FrameResources(const FrameResources&) = delete;
    FrameResources& operator=(const FrameResources&) = delete;

    // (Re)creates the textures of both slots; the latest slot becomes 0. False when a texture
    // could not be made (the slots then hold what could be made).
    bool Reset(const FrameLayout& layout);

    uint32_t SubmitEyeTextures(const FrameSubmission& submission);
    uint32_t SubmitPanorama(const FrameSubmission& submission);

    // A copy of the latest slot's record, without holding it (not from a thread holding a slot).
    void CopyLatest(FrameRecord* frame, uint32_t* index) const;
    // The compositor's variant: the slot stays locked until Release (a slot still held is released first).
    void AcquireLatest(FrameRecord* frame, uint32_t* index);
    void Release();

    // The late scheduler's view: Release, and AcquireLatest answering the frame number.
    void ReleaseFrame() override { Release(); }
    uint32_t TakeLatestFrame(FrameRecord* frame) override;

    uint32_t LatestIndex() const { return latest_.load(); }
    FrameLayout Layout() const;

private:
    struct Slot {
        mutable std::mutex mutex;
        FrameRecord record;
    };
    Slot& LockWritableSlot(std::unique_lock<std::mutex>* lock);
    void RemoveTextures(FrameRecord& record);
    bool EnsurePanoramaTexture(PanoramaTexture& texture, uint32_t width, uint32_t height);
    uint32_t CopyPanoramaImage(FrameRecord& record, uint32_t image, const ClientTexture* client,
                               const TextureBounds& bounds, uint32_t colorSpace, bool last);
    static void StorePoses(FrameRecord& record, const FrameSubmission& submission);
    static const ClientTexture* FirstTexture(const FrameSubmission& submission, uint32_t count);

    framework::Renderer* renderer_;
    ClientTextureInterop& interop_;
    Slot slots_[kFrameSlots];
    std::atomic<uint32_t> latest_{0};
    std::atomic<int32_t> held_{-1};
    std::atomic<uint32_t> published_{0};  // frames published so far  // slot the compositor holds, −1 for none
    mutable std::mutex layoutMutex_;
    FrameLayout layout_;
};

}  // namespace qarnix
