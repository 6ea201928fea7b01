// The rendering service's life: construction from the settings, Init, Shutdown.
#include "rendering/rendering_service.h"

#include <ctime>

#include "framework/renderer.h"
#include "platform/clock.h"
#include "qarnix/sdk.h"
#include "qarnix/settings.h"
#include "rendering/client_texture_interop.h"
#include "rendering/distortion_mesh.h"
#include "rendering/frame_resources.h"
#include "rendering/rendering_error.h"
#include "rendering/rendering_guard.h"
#include "rendering/rendering_texts.h"
#include "rendering/shared_fences.h"
#include "rendering/vr_renderer_app.h"
#include "rendering/vr_rendering_compositor.h"
#include "core/log.h"
#include "settings/library_stores.h"
#include "system_link/call_system_pipe.h"
#include "system_link/reply_check.h"

namespace qarnix {

namespace {

// The size of the HMD name and lens-map family buffers, including the terminating null.
constexpr uint32_t kNameSize = 256;
// After the fade-out has reached black, a little longer so the last black frame is shown.
constexpr double kFadeOutTailMs = 150.0;

}  // namespace

RenderingClock RenderingClock::System() {
    RenderingClock clock;
    clock.nowS = [] {
        // Seconds since the counter's origin, from counter ticks divided by ticks per second.
        return static_cast<double>(platform::CounterNow()) / static_cast<double>(platform::kCounterFrequency);
    };
    clock.sleepMs = [](double ms) { platform::SleepMs(ms); };
    clock.localTime = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // localtime_r fills the caller's own tm, so concurrent callers do not share a static
        // result.
        localtime_r(&now, &local);
        return local;
    };
    return clock;
}

namespace {

RenderingEnvironment WithStores(IVRSettings* settings) {
    RenderingEnvironment environment;
    environment.settings = settings;
    // The process-wide stores; hooks and clock keep their defaults.
    environment.hmdSettings = &HmdSettingsStore();
    environment.lensMap = &LensMapStore();
    return environment;
}

}  // namespace

VRRenderingImpl2::VRRenderingImpl2(IVRSettings* settings) : VRRenderingImpl2(WithStores(settings)) {}

VRRenderingImpl2::VRRenderingImpl2(RenderingEnvironment environment) : env_(std::move(environment)) {
    // Without a profiler hook no link is made.
    if (env_.hooks.profiler) profilerLink_ = std::make_unique<ProfilingServiceLink>(env_.hooks.profiler);
    // Read again in InitSteps just before the mesh load, so a value changed in between reaches the
    // mesh.
    ReadIpd(&ipdMm_);
    ReadFadeSettings();
}

VRRenderingImpl2::~VRRenderingImpl2() {
    // Guarded so that an exception from Shutdown is logged instead of leaving the destructor.
    Guarded(kRenderingCategory, "~VRRenderingImpl2", [&] {
        Shutdown();
        return 0;
    });
}

void VRRenderingImpl2::SetClock(const RenderingClock& clock) { env_.clock = clock; }

void VRRenderingImpl2::ProfilerMarker(int32_t marker) {
    if (env_.hooks.recordMarker) env_.hooks.recordMarker(marker);
}

bool VRRenderingImpl2::ReadIpd(float* ipd) {
    // False when there are no settings or the key is not set.
    return env_.settings != nullptr && env_.settings->GetFloat(kKeyIpd, ipd) != SettingSource_NotSet;
}

void VRRenderingImpl2::ReadFadeSettings() {
    FadeSettings fade;
    // Without settings, fade_ is configured with FadeSettings' defaults.
    if (env_.settings != nullptr) {
        env_.settings->GetBool(kKeyFadeOnTrackingLoss, &fade.onTrackingLoss);
        env_.settings->GetFloat(kKeyFadeOutDuration, &fade.outDurationS);
        env_.settings->GetFloat(kKeyFadeInWait, &fade.inWaitS);
    }
    fade_.Configure(fade);
}

uint32_t VRRenderingImpl2::Init(uint32_t flags) {
    return Guarded(kRenderingCategory, "Init", [&] {
        const uint32_t result = InitSteps(flags);
        // A failed set-up leaves nothing half made: a compositor thread must not outlive the
        // frame resources or the renderer it reads, and the next Init starts from scratch.
        if (result != VRRenderingError_None && result != VRRenderingError_AlreadyInitialized) ReleaseAll();
        return result;
    }, uint32_t(VRRenderingError_Failed));
}

uint32_t VRRenderingImpl2::IdentifyHmd() {
    char name[kNameSize] = {};
    // Without an HMD name no model can be chosen, so Init stops here with nothing made yet.
    if (env_.hmdSettings == nullptr || env_.hmdSettings->GetString(kKeyHmdName, name, sizeof name) == SettingSource_NotSet) {
        SdkLog(kRenderingCategory, LogLevel_Error, "%s", kMsgHmdNameMissing);
        return VRRenderingError_SettingMissing;
    }
    char family[kNameSize] = {};
    const bool mapped = env_.lensMap != nullptr && env_.lensMap->GetString(name, family, sizeof family) != SettingSource_NotSet;
    // A name the lens map turns into "Rev3" resolves to the Rev3 row. An unmapped name must itself
    // equal a model name.
    const HmdModel* model = FindHmdModel(mapped ? family : name);
    if (model == nullptr) {
        // Logs the HMD name as read, not the mapped family.
        SdkLog(kRenderingCategory, LogLevel_Error, kMsgUnknownHmd, name);
        return VRRenderingError_UnknownHmd;
    }
    hmdSpec_ = model->spec;
    return VRRenderingError_None;
}

void VRRenderingImpl2::RequestDisplays(HmdInfoRecord* info) {
    *info = HmdInfoRecord{};
    SystemMessage request = MakeRequest(MsgHmdInfo, VR_ClientID());
    WritePayload(request, HmdInfoRecord{});
    SystemMessage reply;
    if (!CallSystemPipe(request, reply)) return;
    if (CheckReply(reply, MsgHmdInfo) == ReplyCheck::Accepted) *info = ReadPayload<HmdInfoRecord>(reply);
}

uint32_t VRRenderingImpl2::InitSteps(uint32_t flags) {
    if (initialized_) return VRRenderingError_AlreadyInitialized;
    flags_ = flags;
    if (const uint32_t result = IdentifyHmd(); result != VRRenderingError_None) return result;

    HmdInfoRecord info;
    RequestDisplays(&info);
    const HmdModel* model = FindHmdModel(hmdSpec_);
    displayConfiguration_ = DisplayConfiguration{};
    displayConfiguration_.displayWidth = model->display.width;
    displayConfiguration_.displayHeight = model->display.height;
    displayConfiguration_.refreshRateHz = model->display.refreshRate;
    displayConfiguration_.leftDisplayId = info.leftDisplayId;
    displayConfiguration_.rightDisplayId = info.rightDisplayId;
    displayConfiguration_.singleSurfaceDisplayId = info.singleSurfaceDisplayId;
    // One surface carries both eyes side by side.
    if (info.singleSurfaceDisplayId != 0) displayConfiguration_.displayWidth *= 2;
    displayMode_ = (info.flags & kHmdInfoDirectMode) != 0 ? kDisplayModeDirect : kDisplayModeExtended;

    if (app_ == nullptr) app_ = std::make_unique<VRRendererApp>();
    if (!app_->Setup(displayConfiguration_, displayMode_)) {
        SdkLog(kRenderingCategory, LogLevel_Error, "%s", kMsgSetupFailed);
        return VRRenderingError_Failed;
    }
    if (!app_->Init()) {
        SdkLog(kRenderingCategory, LogLevel_Error, "%s", kMsgInitFailed);
        return VRRenderingError_Failed;
    }
    framework::Renderer* renderer = app_->GetRenderer();
    // Each object is made after the ones it is given: fences, then interop, then frames.
    // ReleaseAll destroys them in the reverse order.
    fences_ = std::make_unique<SharedFences>(renderer);
    interop_ = std::make_unique<ClientTextureInterop>(renderer, fences_.get());
    frames_ = std::make_unique<FrameResources>(renderer, *interop_);
    // On failure, Init's ReleaseAll removes what was built so far.
    if (!CreateCompositor()) return VRRenderingError_Failed;
    ResetFrameResources();

    const char* meshName = MeshNameFor(hmdSpec_);
    ReadIpd(&ipdMm_);
    mesh_ = CreateDistortionMesh();
    if (mesh_ == nullptr || !mesh_->Load(meshName, ipdMm_)) {
        SdkLog(kRenderingCategory, LogLevel_Error, kMsgMeshLoadFailed, meshName);
        return VRRenderingError_Failed;
    }
    GiveMeshBuffers();

    // Created only when there is none, so a texture left from an earlier attempt is reused.
    if (captureTarget_ == framework::kInvalidId) {
        framework::TextureDesc desc;
        desc.width = kCaptureWidth;
        desc.height = kCaptureHeight;
        desc.renderTarget = true;
        captureTarget_ = renderer->CreateTexture(desc);
    }
    if (captureTarget_ == framework::kInvalidId) {
        SdkLog(kRenderingCategory, LogLevel_Error, "%s", kMsgCaptureTargetFailed);
        return VRRenderingError_Failed;
    }

    bool mainWindowVisible = false;
    if (env_.settings != nullptr) env_.settings->GetBool(kKeyMainWindowVisible, &mainWindowVisible);
    if (mainWindowVisible) ShowMainWindow();
    // Set before the user interface starts. ReleaseAll reads initialized_ to decide whether to
    // call stopUserInterface, so a stop follows only a completed Init.
    initialized_ = true;
    if (env_.hooks.startUserInterface) env_.hooks.startUserInterface(compositor_.get());
    if (hmdSpec_ == HmdSpec_RazuduSim) ResetRendering(true);
    return VRRenderingError_None;
}

void VRRenderingImpl2::Shutdown() {
    Guarded(kRenderingCategory, "Shutdown", [&] {
        // Nothing to fade or release before Init has succeeded.
        if (!initialized_) return 0;
        FadeOut();
        ReleaseAll();
        return 0;
    });
}

void VRRenderingImpl2::ReleaseAll() {
    const bool userInterfaceStarted = initialized_;
    initialized_ = false;
    // The compositor is taken out and destroyed first, before the mesh, frames, renderer and
    // fences it reads.
    ReplaceCompositor(nullptr).reset();
    if (userInterfaceStarted && env_.hooks.stopUserInterface) env_.hooks.stopUserInterface();
    mesh_.reset();
    frames_.reset();
    if (captureTarget_ != framework::kInvalidId && app_ != nullptr && app_->GetRenderer() != nullptr)
        app_->GetRenderer()->RemoveTexture(captureTarget_);
    captureTarget_ = framework::kInvalidId;
    // The interop's resources are released before the interop is destroyed, and both go before the
    // fences it was given.
    if (interop_ != nullptr) interop_->ReleaseResources();
    interop_.reset();
    fences_.reset();
    if (app_ != nullptr) app_->Shutdown();
    app_.reset();
    // Reset so the next successful Init starts with a first frame again.
    firstFrame_ = true;
}

// The displays fade to black before they are let go, one step per display period.
void VRRenderingImpl2::FadeOut() {
    // Falls back to 60 Hz when no display was configured, giving a step of 1000/60 ≈ 16.7 ms.
    const uint32_t refreshHz = displayConfiguration_.refreshRateHz != 0 ? displayConfiguration_.refreshRateHz : 60;
    // The fade runs on env_.clock, so a test clock can drive it without waiting in real time.
    RunFadeOut(fade_.Settings().outDurationS, 1000.0 / refreshHz, kFadeOutTailMs,
               FadeOutClock{env_.clock.nowS, env_.clock.sleepMs}, [this](float amount) { SetFadeFlag(amount); });
}

}  // namespace qarnix
