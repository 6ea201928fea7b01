// One line per service: its constructor and its tear-down. Services join here as they are built.
#include "sdk/services.h"

#include "input/user_input_impl.h"
#include "profiling/performance_profiling_impl.h"
#include "qarnix/logger.h"
#include "qarnix/profiling.h"
#include "qarnix/rendering.h"
#include "qarnix/sdk.h"
#include "qarnix/tracking.h"
#include "qarnix/user_interface.h"
#include "rendering/rendering_service.h"
#include "core/logger_impl.h"
#include "sdk/sdk_state.h"
#include "settings/library_stores.h"
#include "settings/vr_settings_impl.h"
#include "tracking/tracking_service.h"
#include "ui/rendering_host.h"
#include "ui/user_interface_impl.h"

namespace qarnix::sdk {

namespace {

template <typename Interface, typename Impl>
void* Create() {
    return static_cast<Interface*>(new Impl);
}

template <typename Interface>
void Delete(void* service) {
    delete static_cast<Interface*>(service);
}

void* CreateTracking() {
    return static_cast<IVRTracking*>(new VRTrackingImpl(VRSettings(), [] { return VRRendering(); }));
}

void DeleteTracking(void* service) {
    auto* tracking = static_cast<IVRTracking*>(service);
    tracking->RemoveAllTrackingSystems();
    delete tracking;
}

void* CreateProfiling() {
    return static_cast<IVRPerformanceProfiling*>(new VRPerformanceProfilingImpl);
}

// The interface has no virtual destructor: the service is deleted as what it is.
void DeleteProfiling(void* service) {
    delete ProfilerImpl(static_cast<IVRPerformanceProfiling*>(service));
}

VRUserInterfaceImpl* ExistingUserInterface() {
    return static_cast<VRUserInterfaceImpl*>(
        static_cast<IVRUserInterface*>(ServiceSlot(ComponentType_UserInterface).load()));
}

void* CreateRendering() {
    RenderingEnvironment environment;
    environment.settings = VRSettings();
    environment.hmdSettings = &HmdSettingsStore();
    environment.lensMap = &LensMapStore();
    environment.sdkDirectory = SdkDirectory();
    // Submit's markers reach the profiler when the application uses one; none is made for them.
    environment.hooks.recordMarker = [](int32_t marker) {
        if (void* profiler = ServiceSlot(ComponentType_PerformanceProfiling).load())
            static_cast<IVRPerformanceProfiling*>(profiler)->RecordTimestamp(marker);
    };
    // The compositors report to the profiler when the application uses one.
    environment.hooks.profiler = []() -> VRPerformanceProfilingImpl* {
        void* profiler = ServiceSlot(ComponentType_PerformanceProfiling).load();
        return profiler ? ProfilerImpl(static_cast<IVRPerformanceProfiling*>(profiler)) : nullptr;
    };
    // The direct compositors latch the tracking service's head pose, once the application has
    // one; the latcher never makes it.
    environment.hooks.headPose = [](Pose* pose, uint32_t predictionMs) {
        void* tracking = ServiceSlot(ComponentType_Tracking).load();
        return tracking != nullptr &&
               static_cast<IVRTracking*>(tracking)->GetHmdPose(pose, predictionMs, false) == VRTrackingError_None;
    };
    // The user interface starts and stops with the renderer; it is made for that if the
    // application has not asked for it yet, so that overlays can be created afterwards.
    environment.hooks.startUserInterface = [](VRRenderingCompositor*) {
        static_cast<VRUserInterfaceImpl*>(VRUserInterface())->InitUserInterface();
    };
    environment.hooks.stopUserInterface = [] {
        if (VRUserInterfaceImpl* ui = ExistingUserInterface()) ui->ShutdownUserInterface();
    };
    environment.hooks.restartUserInterface = [](VRRenderingCompositor*) {
        if (VRUserInterfaceImpl* ui = ExistingUserInterface()) ui->RegisterLayers();
    };
    return static_cast<IVRRendering*>(new VRRenderingImpl2(std::move(environment)));
}

void* CreateUserInterface() {
    UserInterfaceEnvironment environment;
    environment.settings = VRSettings();
    environment.rendering = [] {
        return MakeRenderingServiceHost(static_cast<VRRenderingImpl2*>(VRRendering()));
    };
    // Poses for the HUD are asked on the compositor's thread: never create the service there.
    environment.tracking = [](bool create) -> IVRTracking* {
        if (create) return VRTracking();
        return static_cast<IVRTracking*>(ServiceSlot(ComponentType_Tracking).load());
    };
    environment.sdkDirectory = SdkDirectory();
    return static_cast<IVRUserInterface*>(new VRUserInterfaceImpl(std::move(environment)));
}

constexpr ServiceEntry kServices[] = {
    {ComponentType_Rendering, CreateRendering, Delete<IVRRendering>},
    {ComponentType_Settings, Create<IVRSettings, VRSettingsImpl>, Delete<IVRSettings>},
    {ComponentType_Tracking, CreateTracking, DeleteTracking},
    {ComponentType_UserInput, Create<IVRUserInput, VRUserInputImpl>, Delete<IVRUserInput>},
    {ComponentType_Logger, Create<IVRLogger, VRLoggerImpl>, Delete<IVRLogger>},
    {ComponentType_UserInterface, CreateUserInterface, Delete<IVRUserInterface>},
    {ComponentType_PerformanceProfiling, CreateProfiling, DeleteProfiling},
};

}  // namespace

const ServiceEntry* FindService(QarnixComponentType type) {
    for (const ServiceEntry& entry : kServices)
        if (entry.type == type) return &entry;
    return nullptr;
}

void DestroySingleton(QarnixComponentType type) {
    // The slot is cleared only afterwards: a service may still reach its own getter while shutting down.
    void* service = ServiceSlot(type).load();
    const ServiceEntry* entry = FindService(type);
    if (service != nullptr && entry != nullptr && entry->destroy != nullptr) entry->destroy(service);
    ServiceSlot(type).store(nullptr);
}

}  // namespace qarnix::sdk
