// IVRRendering: the rendering service an application drives every frame (per-eye sizes and
// matrices, frame submission, the present step, fade, shared fences, screen capture).
#pragma once

#include <cstdint>

#include "qarnix/qarnix_api.h"
#include "qarnix/rendering_types.h"
#include "qarnix/shared_fence.h"

namespace qarnix {

// Virtual operations in their fixed slot order. Views: v = 0 … 2·planes − 1; view v shows
// eye v mod 2 (0 left, 1 right) through projection plane v div 2 (0 front, 1 side).
class IVRRendering {
public:
    virtual ~IVRRendering() = default;
    // flags bit 0: single projection plane per eye; bit 1: the alternative plane yaws.
    virtual uint32_t Init(uint32_t flags) = 0;
    virtual void Shutdown() = 0;
    virtual uint32_t GetVisibleAreaMesh(uint32_t view, AreaMesh* mesh) = 0;
    virtual uint32_t GetHiddenAreaMesh(uint32_t view, AreaMesh* mesh) = 0;
    virtual void GetRecommendedRenderTargetSize(uint32_t view, uint32_t* width, uint32_t* height) = 0;
    virtual Matrix44 GetProjectionMatrix(uint32_t view, float nearZ, float farZ, uint32_t convention) = 0;
    virtual void GetViewBounds(uint32_t view, float* left, float* right, float* top, float* bottom) = 0;
    // Millimetres; includes the neck model.
    virtual Matrix44 GetEyeToHeadTransform(uint32_t view) = 0;
    virtual Matrix44 GetHeadToEyeTransform(uint32_t view) = 0;
    // OpenGL textures are copied from the calling thread's current context (see ClientTexture).
    virtual uint32_t Submit(const FrameSubmission& submission) = 0;
    virtual uint32_t Present() = 0;
    virtual bool ShowMainWindow() = 0;
    virtual bool HideMainWindow() = 0;
    // Fade control: losing tracking fades to black, regaining it fades back in.
    virtual void SetTrackingValid(bool valid) = 0;
    virtual uint32_t GetDisplaySpecs(DisplaySpecs* specs) = 0;
    virtual uint32_t GetRenderParameters(RenderParameters* parameters) = 0;
    virtual uint32_t CreateSharedFence(uint32_t* fenceId) = 0;
    virtual uint32_t DestroySharedFence(uint32_t fenceId) = 0;
    virtual uint32_t GetSharedFence(uint32_t fenceId, IVRSharedFence** fence, uint64_t* valueToSignal) = 0;
    virtual void ResetRendering(bool simulatorDefaults) = 0;
    virtual void RequestScreenCapture() = 0;
    // Takes the oldest capture event (8 bytes: 0, then the output mode); false when none.
    virtual bool PollScreenCaptureEvent(void* buffer, uint32_t size) = 0;
    // Copies at most the capture buffer's size (GetScreenCaptureSize) of RGBA pixels, top row first.
    virtual void GetScreenCapture(void* buffer, uint64_t size) = 0;
    virtual void GetScreenCaptureSize(uint64_t* size) = 0;
    // output 1: a PNG file per capture; output 2: an event in the capture event queue.
    virtual void SetScreenCaptureMode(uint32_t source, uint32_t output) = 0;
    // File name = prefix + local time + ".png"; fails when the whole does not fit in 260 characters.
    virtual uint32_t SetScreenCapturePath(const char* prefix) = 0;
    // Offset from the head's rotation centre to the eyes' centre, millimetres.
    virtual void SetNeckModel(float x, float y, float z) = 0;
    virtual void RecreateCompositor() = 0;
};

}  // namespace qarnix
