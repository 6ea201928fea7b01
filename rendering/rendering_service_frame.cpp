// The per-frame operations of the rendering service: Submit, Present with its capture, fade,
// mirror and IPD steps, the fade control, the mirror window and the shared fences.
#include "rendering/rendering_service.h"

#include "framework/image.h"
#include "framework/renderer.h"
#include "qarnix/settings.h"
#include "rendering/frame_resources.h"
#include "rendering/rendering_error.h"
#include "rendering/rendering_guard.h"
#include "rendering/shared_fences.h"
#include "rendering/vr_renderer_app.h"
#include "core/log.h"

namespace qarnix {

namespace {

// The application's profiler markers around a submission.
constexpr int32_t kProfilerSubmitBegin = 4;
// The markers bracket only the frame resource submission and the flag update.
constexpr int32_t kProfilerSubmitEnd = 5;
// DrawView source of the desktop mirror.
constexpr uint32_t kMirrorSource = 2;

}  // namespace

// Requires frame resources and a renderer, not initialized_. The first Submit starts the fade from
// black. A panorama counts as stereo when its layout is beyond PanoramaLayout_Mono.
uint32_t VRRenderingImpl2::Submit(const FrameSubmission& submission) {
    return Guarded(kRenderingCategory, "Submit", [&]() -> uint32_t {
        if (frames_ == nullptr || app_ == nullptr || app_->GetRenderer() == nullptr) {
            SdkLog(kRenderingCategory, LogLevel_Error, "%s", kMsgNoRenderer);
            return VRRenderingError_NotInitialized;
        }
        ProfilerMarker(kProfilerSubmitBegin);
        if (firstFrame_) {
            firstFrame_ = false;
            fade_.StartFromBlack();
        }
        uint32_t result;
        if (submission.type == kSubmissionPanorama) {
            result = frames_->SubmitPanorama(submission);
            SetPanoramaFlags(true, PanoramaLayoutOf(submission) > PanoramaLayout_Mono);
        } else {
            result = frames_->SubmitEyeTextures(submission);
            SetPanoramaFlags(false, false);
        }
        ProfilerMarker(kProfilerSubmitEnd);
        return result;
    }, uint32_t(VRRenderingError_Failed));
}

// A requested capture sets the IPD to 0 and still runs this frame normally. The next Present, in
// Capturing, only captures and returns, skipping fade, frame, mirror and IPD.
uint32_t VRRenderingImpl2::Present() {
    return Guarded(kRenderingCategory, "Present", [&]() -> uint32_t {
        if (!initialized_ || app_ == nullptr || app_->GetRenderer() == nullptr || compositor_ == nullptr)
            return VRRenderingError_NotInitialized;
        switch (capture_.State()) {
        case CaptureState_Requested:
            // Both eyes at the head's centre for the capture.
            SetCompositorIpd(0.0f);
            capture_.SetState(CaptureState_Capturing);
            break;
        case CaptureState_Capturing:
            CaptureStep();
            return VRRenderingError_None;
        case CaptureState_Idle: break;
        }
        SetFadeFlag(fade_.Step(env_.clock.nowS()));
        RunCompositorFrame();
        MirrorStep();
        return IpdStep();
    }, uint32_t(VRRenderingError_Failed));
}

// The draw and readback run under the renderer mutex, and the readback is skipped when the draw
// fails. Whether or not anything was written, the state returns to Idle and the stored IPD is
// restored.
void VRRenderingImpl2::CaptureStep() {
    bool drew = false;
    {
        std::lock_guard<framework::RendererMutex> lock(app_->Mutex());
        drew = DrawCompositorView(capture_.Source(), captureTarget_) &&
               app_->GetRenderer()->ReadTexture(captureTarget_, capture_.Pixels(), kCaptureBytes,
                                                framework::RowOrder::TopDown);
    }
    if (drew) {
        if (capture_.Output() == CaptureOutput_File) {
            const std::string name = capture_.FileName();
            if (!framework::WritePng(name, kCaptureWidth, kCaptureHeight, 4, capture_.Pixels()))
                SdkLog(kRenderingCategory, LogLevel_Error, kMsgCaptureWriteFailed, name.c_str());
        } else if (capture_.Output() == CaptureOutput_Event) {
            capture_.QueueEvent(CaptureOutput_Event);
        }
    }
    capture_.SetState(CaptureState_Idle);
    SetCompositorIpd(ipdMm_);
}

// Runs only while the window is visible, and presents only when source 2 was drawn into the
// window's target.
void VRRenderingImpl2::MirrorStep() {
    if (!app_->IsMainWindowVisible()) return;
    std::lock_guard<framework::RendererMutex> lock(app_->Mutex());
    if (DrawCompositorView(kMirrorSource, app_->MainWindowTarget())) app_->PresentMainWindow();
}

// The IPD is re-read after every frame. If the setting is missing this returns SettingMissing even
// though the frame already ran. A changed value updates the eye table and fetches mesh buffers for
// the new IPD.
uint32_t VRRenderingImpl2::IpdStep() {
    float ipd = ipdMm_;
    if (!ReadIpd(&ipd)) return VRRenderingError_SettingMissing;
    if (ipd != ipdMm_) {
        ipdMm_ = ipd;
        SdkLog(kRenderingCategory, LogLevel_Info, kMsgUpdatedIpd, double(ipd));
        SetCompositorIpd(ipd);
        GiveMeshBuffers();
    }
    return VRRenderingError_None;
}

// Returns false when there is no app.
bool VRRenderingImpl2::ShowMainWindow() {
    return Guarded(kRenderingCategory, "ShowMainWindow", [&] { return app_ != nullptr && app_->ShowMainWindow(); });
}

bool VRRenderingImpl2::HideMainWindow() {
    return Guarded(kRenderingCategory, "HideMainWindow", [&] { return app_ != nullptr && app_->HideMainWindow(); });
}

// The fade state gets the clock's current time with each tracking change, so Step can time its
// transition.
void VRRenderingImpl2::SetTrackingValid(bool valid) {
    Guarded(kRenderingCategory, "SetTrackingValid", [&] {
        fade_.SetTrackingValid(valid, env_.clock.nowS());
        return 0;
    });
}

// Returns NoDevice until fences_ exists; the fence ids come from SharedFences.
uint32_t VRRenderingImpl2::CreateSharedFence(uint32_t* fenceId) {
    return Guarded(kRenderingCategory, "CreateSharedFence", [&]() -> uint32_t {
        return fences_ != nullptr ? fences_->Create(fenceId) : uint32_t(VRRenderingError_NoDevice);
    }, uint32_t(VRRenderingError_Failed));
}

uint32_t VRRenderingImpl2::DestroySharedFence(uint32_t fenceId) {
    return Guarded(kRenderingCategory, "DestroySharedFence", [&]() -> uint32_t {
        return fences_ != nullptr ? fences_->Destroy(fenceId) : uint32_t(VRRenderingError_NoDevice);
    }, uint32_t(VRRenderingError_Failed));
}

uint32_t VRRenderingImpl2::GetSharedFence(uint32_t fenceId, IVRSharedFence** fence, uint64_t* valueToSignal) {
    return Guarded(kRenderingCategory, "GetSharedFence", [&]() -> uint32_t {
        return fences_ != nullptr ? fences_->Get(fenceId, fence, valueToSignal) : uint32_t(VRRenderingError_NoDevice);
    }, uint32_t(VRRenderingError_FenceWaitFailed));
}

// Only marks the request; the following Present calls carry it out.
void VRRenderingImpl2::RequestScreenCapture() { capture_.Request(); }

bool VRRenderingImpl2::PollScreenCaptureEvent(void* buffer, uint32_t size) {
    return Guarded(kRenderingCategory, "PollScreenCaptureEvent", [&] { return capture_.PollEvent(buffer, size); });
}

void VRRenderingImpl2::GetScreenCapture(void* buffer, uint64_t size) { capture_.CopyPixels(buffer, size); }

// A null pointer is ignored. The size is always kCaptureBytes, whatever the capture mode.
void VRRenderingImpl2::GetScreenCaptureSize(uint64_t* size) {
    if (size != nullptr) *size = kCaptureBytes;
}

void VRRenderingImpl2::SetScreenCaptureMode(uint32_t source, uint32_t output) { capture_.SetMode(source, output); }

// Local time is passed so capture file names can be built from it. On failure the prefix, or
// "(null)", is logged and InvalidParameter returned.
uint32_t VRRenderingImpl2::SetScreenCapturePath(const char* prefix) {
    return Guarded(kRenderingCategory, "SetScreenCapturePath", [&]() -> uint32_t {
        if (capture_.SetPath(prefix, env_.clock.localTime())) return VRRenderingError_None;
        SdkLog(kRenderingCategory, LogLevel_Error, kMsgCapturePathTooLong, prefix != nullptr ? prefix : "(null)");
        return VRRenderingError_InvalidParameter;
    }, uint32_t(VRRenderingError_InvalidParameter));
}

}  // namespace qarnix
