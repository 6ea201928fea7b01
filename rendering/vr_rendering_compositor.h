// VRRenderingCompositor: the base of the compositor family. A compositor turns the latest
// submitted frame into the images on the headset's displays; the rendering service creates
// it (the choice in compositor_choice.h), hands it the frame resources and the distortion
// mesh buffers, writes its frame flags, and drives it from Present.
#pragma once

#include <cstdint>
#include <atomic>
#include <mutex>

#include "rendering/distortion_mesh_buffers.h"
#include "rendering/projection_quad.h"
#include "rendering/render_parameters.h"

namespace qarnix {

class FrameResources;

// One view's entry of the eye table, rewritten by SetIpd.
struct EyeTableEntry {
    uint32_t width = 0;  // eye texture size
    uint32_t height = 0;
    float xOffset = 0.0f;  // millimetres: −IPD/2 left eye, +IPD/2 right eye
    float axis[3] = {0.0f, 1.0f, 0.0f};
    float reserved = 0.0f;
    float yaw = 0.0f;  // radians: the plane's yaw, negated for the left eye
    float verticalFov = 0.0f;
};

// Written by the rendering service under the compositor's mutex, read by the drawing code.
struct FrameFlags {
    float fadeAmount = 0.0f;  // 0 visible … 1 black
    uint8_t panorama = 0;
    uint8_t stereoPanorama = 0;
};

class VRRenderingCompositor {
public:
    virtual ~VRRenderingCompositor() = default;
    // Extended: composites and presents one frame. Direct: blocks until the render thread has
    // finished a frame.
    virtual void RunFrame() = 0;
    virtual void ResetRenderParameters() = 0;  // the layout's defaults into SharedRenderParameters()
    virtual void UpdateProjectionQuads() = 0;
    virtual void GetRecommendedRenderTargetSize(uint32_t view, uint32_t* width, uint32_t* height) = 0;
    virtual void SetIpd(float ipdMm) = 0;  // rewrites the eye table
    // A flat preview of the current frame into a render target (screen capture, mirror window).
    virtual bool DrawView(uint32_t source, uint32_t renderTarget) = 0;

    VRRenderingCompositor(const VRRenderingCompositor&) = delete;
    VRRenderingCompositor& operator=(const VRRenderingCompositor&) = delete;

    // Guards the frame resources pointer, the mesh buffers and the frame flags. Taken after the
    // renderer application's mutex when both are held.
    std::mutex& Mutex() { return mutex_; }
    // The three below: with Mutex() held.
    void SetFrameResources(FrameResources* frames) { frames_ = frames; }
    void SetMeshBuffers(const DistortionMeshBuffers* buffers) { mesh_ = buffers; }  // null: nothing to draw
    FrameFlags& Flags() { return flags_; }

    void SetVerboseLog(int32_t level) { verboseLog_ = level; }
    int32_t VerboseLog() const { return verboseLog_; }
    const ProjectionQuad* ProjectionQuads() const { return quads_; }
    const EyeTableEntry& EyeTable(uint32_t view) const { return eyeTable_[view % kMaxViews]; }

protected:
    VRRenderingCompositor() = default;

    std::mutex mutex_;
    FrameResources* frames_ = nullptr;
    const DistortionMeshBuffers* mesh_ = nullptr;
    FrameFlags flags_;
    std::atomic<int32_t> verboseLog_{0};
    ProjectionQuad quads_[kMaxViews] = {};
    EyeTableEntry eyeTable_[kMaxViews];
};

}  // namespace qarnix
