// An XrSession: its graphics binding, its state in the order the OpenXR lifecycle gives
// (IDLE, READY, SYNCHRONIZED, VISIBLE, FOCUSED, STOPPING, then IDLE and EXITING), the frame
// loop's bookkeeping, and the spaces, swapchains and quad-layer overlays it owns.
#pragma once
#include <memory>
#include <vector>

#include "openxr/graphics_binding.h"
#include "openxr/handles.h"
#include "openxr/quad_overlays.h"
#include "openxr/exported_memory.h"
#include "openxr/runtime_image_context.h"

namespace qarnix::openxr {

class Instance;
class Space;
class Swapchain;
class ActionSet;

class Session : public HandleObject {
public:
    static constexpr HandleKind kHandleKind = HandleKind::Session;

    Session(Instance& instance, const GraphicsBinding& binding);
    ~Session() override;

    Instance& Owner() const { return instance_; }
    const GraphicsBinding& Binding() const { return binding_; }
    XrSession Handle() const { return ToHandle<XrSession>(this); }

    XrSessionState State() const { return state_; }
    // Records the new state and queues its event.
    void SetState(XrSessionState state);
    bool Running() const { return running_; }
    void SetRunning(bool running) { running_ = running; }
    bool ExitRequested() const { return exitRequested_; }
    // Leaves the running states one by one down to STOPPING.
    void RequestExit();
    // The first frame of a running session makes it SYNCHRONIZED, VISIBLE, FOCUSED.
    void Synchronize();

    // The LOCAL reference space's origin in the stage frame, fixed when the session began.
    const XrPosef& LocalInStage() const { return localInStage_; }
    void SetLocalInStage(const XrPosef& pose) { localInStage_ = pose; }

    std::vector<std::unique_ptr<Space>>& Spaces() { return spaces_; }
    std::vector<std::unique_ptr<Swapchain>>& Swapchains() { return swapchains_; }

    // Frame loop: a frame is waited, then begun, then ended.
    struct FrameLoop {
        uint64_t waited = 0;   // frames returned by xrWaitFrame
        uint64_t begun = 0;    // frames begun
        uint64_t ended = 0;    // frames ended or discarded
        uint64_t endedCount = 0;  // frames the application ended
        bool submitted = false;  // a frame went to the compositor since the last wait
        XrTime lastPredictedDisplayTime = 0;
        int64_t copyNs = 0;      // time spent handing the frames' images to the compositor
        uint64_t copies = 0;
    };
    FrameLoop& Frames() { return frames_; }
    QuadOverlays& Quads() { return quads_; }
    // A black image in the application's context for frames without a projection layer;
    // 0 until the first such frame.
    GLuint BlankImage() const { return blankImage_; }
    void SetBlankImage(GLuint image) { blankImage_ = image; }

    // Shared swapchain memory, looked for once, at the first swapchain (the application's
    // context current): null when the images are copied at the frame's end instead.
    struct SharedImages {
        std::unique_ptr<ExportedMemory> memory;
        std::unique_ptr<RuntimeImageContext> context;
    };
    SharedImages* Shared();

    // Action sets attached with xrAttachSessionActionSets (once per session).
    std::vector<ActionSet*>& AttachedActionSets() { return attached_; }
    bool ActionSetsAttached() const { return actionSetsAttached_; }
    void SetActionSetsAttached() { actionSetsAttached_ = true; }
    // The interaction profile each hand has: XR_NULL_PATH until bindings are attached.
    XrPath HandProfile(uint32_t hand) const { return handProfiles_[hand]; }
    void SetHandProfile(uint32_t hand, XrPath profile) { handProfiles_[hand] = profile; }

private:
    Instance& instance_;
    GraphicsBinding binding_;
    XrSessionState state_ = XR_SESSION_STATE_UNKNOWN;
    bool running_ = false;
    bool exitRequested_ = false;
    XrPosef localInStage_{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    FrameLoop frames_;
    QuadOverlays quads_{binding_};
    GLuint blankImage_ = 0;
    std::vector<ActionSet*> attached_;
    bool actionSetsAttached_ = false;
    XrPath handProfiles_[2] = {XR_NULL_PATH, XR_NULL_PATH};
    SharedImages shared_;  // outlives the swapchains, whose runtime side lives in its context
    bool sharedProbed_ = false;
    std::vector<std::unique_ptr<Swapchain>> swapchains_;
    std::vector<std::unique_ptr<Space>> spaces_;
};

const char* SessionStateName(XrSessionState state);

}  // namespace qarnix::openxr
