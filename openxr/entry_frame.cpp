// The frame loop: xrWaitFrame paced by the headset's displays, xrBeginFrame, xrEndFrame
// handing the projection layer to the compositor and the quad layers to their overlays, and
// xrLocateViews.
#include <chrono>
#include <thread>

#include "openxr/entry_guard.h"
#include "openxr/entry_points.h"
#include "openxr/frame_conversion.h"
#include "openxr/frame_submission.h"
#include "openxr/headset.h"
#include "openxr/layer_checks.h"
#include "openxr/runtime_trace.h"
#include "openxr/session.h"
#include "openxr/space.h"
#include "openxr/swapchain.h"
#include "openxr/two_call.h"
#include "openxr/xr_limits.h"
#include "openxr/xr_time.h"
#include "qarnix/rendering.h"
#include "qarnix/sdk.h"

namespace qarnix::openxr {

namespace {

bool IsKnownBlendMode(XrEnvironmentBlendMode mode) {
    return mode == XR_ENVIRONMENT_BLEND_MODE_OPAQUE || mode == XR_ENVIRONMENT_BLEND_MODE_ADDITIVE ||
           mode == XR_ENVIRONMENT_BLEND_MODE_ALPHA_BLEND;
}

void WarnOnce(bool* warned, const char* text) {
    if (*warned) return;
    *warned = true;
    LogXr(LogLevelWarning, "%s", text);
}

}  // namespace

XrResult XRAPI_CALL WaitFrame(XrSession handle, const XrFrameWaitInfo* info, XrFrameState* state) {
    return Guarded("xrWaitFrame", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if ((info != nullptr && info->type != XR_TYPE_FRAME_WAIT_INFO) || state == nullptr ||
            state->type != XR_TYPE_FRAME_STATE)
            return XR_ERROR_VALIDATION_FAILURE;
        if (!session->Running()) return XR_ERROR_SESSION_NOT_RUNNING;
        Session::FrameLoop& frames = session->Frames();
        const DisplayClock& clock = Headset::Get().Clock();
        if (frames.submitted) {
            // The compositor takes the frame at its next run; this returns once it has.
            frames.submitted = false;
            VRRendering()->Present();
        } else {
            const XrTime vblank = clock.NextVBlankAfter(NowXrTime());
            // Sleeping here with the runtime lock released lets entry points on other threads run
            // meanwhile. The time is read again inside, so a vblank that has already passed gives
            // no sleep.
            WithoutRuntimeLock([&] {
                const XrTime now = NowXrTime();
                if (vblank > now) std::this_thread::sleep_for(std::chrono::nanoseconds(vblank - now));
            });
        }
        // A frame begun now is composited at the next vertical blank and seen at the one after.
        XrTime predicted = clock.NextVBlankAfter(NowXrTime()) + clock.Period();
        // Keeps predicted display times strictly increasing across calls. Example: with a period
        // of 11,111,111 ns, two waits inside one vblank interval can both compute 1,000,000,000;
        // the second then becomes 1,011,111,111.
        if (predicted <= frames.lastPredictedDisplayTime) predicted = frames.lastPredictedDisplayTime + clock.Period();
        frames.lastPredictedDisplayTime = predicted;
        // waited counts WaitFrame calls, while begun and ended hold the waited number of the
        // latest begun and ended frame. This lets BeginFrame and EndFrame check call order with
        // plain comparisons.
        ++frames.waited;
        session->Synchronize();
        state->predictedDisplayTime = predicted;
        state->predictedDisplayPeriod = clock.Period();
        // shouldRender is true only in VISIBLE or FOCUSED; in any other running state the loop
        // still advances.
        state->shouldRender = (session->State() == XR_SESSION_STATE_VISIBLE ||
                               session->State() == XR_SESSION_STATE_FOCUSED)
                                  ? XR_TRUE
                                  : XR_FALSE;
        return XR_SUCCESS;
    });
}

// Needs a WaitFrame not yet matched by a BeginFrame. If the previous frame was begun but never
// ended, it is marked ended and XR_FRAME_DISCARDED, a success code, is returned while the new
// frame still begins. Example: waited 3, begun 2, ended 1 gives ended 2, begun 3.
XrResult XRAPI_CALL BeginFrame(XrSession handle, const XrFrameBeginInfo* info) {
    return Guarded("xrBeginFrame", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info != nullptr && info->type != XR_TYPE_FRAME_BEGIN_INFO) return XR_ERROR_VALIDATION_FAILURE;
        if (!session->Running()) return XR_ERROR_SESSION_NOT_RUNNING;
        Session::FrameLoop& frames = session->Frames();
        // Example: a second BeginFrame after one WaitFrame (waited 3, begun 3) fails here and
        // leaves the counters unchanged.
        if (frames.waited <= frames.begun) return XR_ERROR_CALL_ORDER_INVALID;
        XrResult result = XR_SUCCESS;
        if (frames.begun > frames.ended) {
            frames.ended = frames.begun;  // the frame begun before was never ended
            result = XR_FRAME_DISCARDED;
        }
        frames.begun = frames.waited;
        return result;
    });
}

// Valid only while a begun frame is unended. All checks run before ended is set, so a rejected
// call leaves the frame open. Quads then go to their overlays, and either the projection layer or
// a blank frame goes to the compositor. A successful submission sets submitted, so the next
// WaitFrame presents instead of sleeping.
XrResult XRAPI_CALL EndFrame(XrSession handle, const XrFrameEndInfo* info) {
    return Guarded("xrEndFrame", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || info->type != XR_TYPE_FRAME_END_INFO) return XR_ERROR_VALIDATION_FAILURE;
        if (!session->Running()) return XR_ERROR_SESSION_NOT_RUNNING;
        Session::FrameLoop& frames = session->Frames();
        if (frames.begun <= frames.ended) return XR_ERROR_CALL_ORDER_INVALID;
        if (info->displayTime <= 0) return XR_ERROR_TIME_INVALID;
        // An unknown value is invalid. Additive and alpha blend are known but cannot be shown, so
        // they get the unsupported error instead.
        if (!IsKnownBlendMode(info->environmentBlendMode)) return XR_ERROR_VALIDATION_FAILURE;
        if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE)
            return XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED;
        FrameLayers layers;
        const XrResult valid = CheckLayers(*info, &layers);
        if (XR_FAILED(valid)) return valid;
        frames.ended = frames.begun;
        static bool warnedLayers = false;
        // Counts the layers CheckLayers did not keep. Example: layerCount 3, holding two
        // projections and one quad, gives 3 > 1 + 1, so the warning fires once per process.
        if (info->layerCount > layers.quads.size() + (layers.projection != nullptr ? 1u : 0u))
            WarnOnce(&warnedLayers, "Only the first projection layer of a frame reaches the headset.");
        // The timed span includes showing the quads as well as the submission.
        const XrTime copyStart = NowXrTime();
        session->Quads().Show(layers.quads, info->displayTime);
        // With no layers at all nothing is submitted and submitted stays false, so the next
        // WaitFrame sleeps to the vblank. Quads alone still submit a blank frame.
        if (layers.projection != nullptr || !layers.quads.empty()) {
            const XrResult submitted = layers.projection != nullptr
                                           ? SubmitProjectionLayer(*session, *layers.projection, info->displayTime)
                                           : SubmitBlankFrame(*session, info->displayTime);
            // On failure the frame is already marked ended and the quads already shown, but the
            // timing and submitted flag are left as they were.
            if (XR_FAILED(submitted)) return submitted;
            // copyNs and copies feed the average that EndSession logs.
            frames.copyNs += NowXrTime() - copyStart;
            ++frames.copies;
            frames.submitted = true;
        }
        RuntimeTrace& trace = RuntimeTrace::Get();
        // endedCount counts EndFrame calls that got this far, starting at 1. With the trace's
        // ExitAfterFrames set to N, exit is requested at frame N unless already requested; 0 turns
        // this off.
        const uint64_t frameNumber = ++frames.endedCount;
        trace.Line("frame %llu", static_cast<unsigned long long>(frameNumber));
        if (trace.ExitAfterFrames() != 0 && frameNumber == trace.ExitAfterFrames() && !session->ExitRequested())
            session->RequestExit();
        return XR_SUCCESS;
    });
}

// Handles only primary stereo. A VIEW-type space with identity pose is located in the
// application's space at displayTime. Each eye's pose is that head pose composed with the
// headset's eye-in-head offset, and each field of view comes straight from the headset geometry.
XrResult XRAPI_CALL LocateViews(XrSession handle, const XrViewLocateInfo* info, XrViewState* state, uint32_t capacity,
                                uint32_t* count, XrView* views) {
    return Guarded("xrLocateViews", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || info->type != XR_TYPE_VIEW_LOCATE_INFO || state == nullptr ||
            state->type != XR_TYPE_VIEW_STATE)
            return XR_ERROR_VALIDATION_FAILURE;
        // Mono is a known configuration that is not offered; any other value is invalid.
        if (info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
            return info->viewConfigurationType == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_MONO
                       ? XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED
                       : XR_ERROR_VALIDATION_FAILURE;
        if (info->displayTime <= 0) return XR_ERROR_TIME_INVALID;
        const Space* space = FindAs<Space>(info->space);
        if (space == nullptr) return XR_ERROR_HANDLE_INVALID;
        const auto& geometry = Headset::Get().Views();
        // The head located in the application's space, as the VIEW space would be.
        Space view(*session, XR_REFERENCE_SPACE_TYPE_VIEW, IdentityPose());
        XrPosef head;
        const XrSpaceLocationFlags flags = LocateSpaceIn(view, *space, info->displayTime, &head);
        // Each view must already carry XR_TYPE_VIEW; a wrong type fails the enumeration.
        const XrResult result = EnumerateInto(kStereoViews, capacity, count, views, [&](uint32_t i, XrView* out) {
            if (out->type != XR_TYPE_VIEW) return XR_ERROR_VALIDATION_FAILURE;
            // With no valid location flags, identity poses are returned rather than composing an
            // unlocated head pose.
            out->pose = flags != 0 ? Compose(head, geometry[i].eyeInHead) : IdentityPose();
            out->fov = geometry[i].fov;
            return XR_SUCCESS;
        });
        // The view state is written only when views were filled; with capacity 0 (a count-only
        // query) it is left alone.
        if (result == XR_SUCCESS && capacity != 0) state->viewStateFlags = flags;
        return result;
    });
}

}  // namespace qarnix::openxr
