// The exported tracking set-up functions: the library's tracking and settings
// services and directories, handed to the set-up steps. Nothing escapes them.
#include <cstring>

#include "platform/environment.h"
#include "qarnix/sdk.h"
#include "qarnix/tracking_setup.h"
#include "sdk/sdk_state.h"
#include "settings/library_stores.h"
#include "tracking/tracking_config_files.h"
#include "tracking/tracking_setup.h"

namespace qarnix {

namespace {

// Appended to the platform's configuration base directory; the trailing '/' is what
// TrackingSetupContext::devicesDirectory is documented to end in.
constexpr const char* kDevicesSubdirectory = "/Qarnix/Settings/Devices/";

// Builds a new context on every exported call, so each call sees the singletons and directories as
// they are at that moment. Nothing is cached between calls.
TrackingSetupContext LibraryContext()
{
    TrackingSetupContext context;
    context.tracking = VRTracking();
    context.settings = VRSettings();
    context.hmdSettings = &HmdSettingsStore();
    context.sdkDirectory = sdk::SdkDirectory();
    std::string base = platform::ConfigBaseDirectory();
    // With a base of "/cfg" the devices directory becomes "/cfg/Qarnix/Settings/Devices/". An
    // empty base leaves devicesDirectory empty rather than producing a path that starts at the
    // root.
    if (!base.empty()) {
        context.devicesDirectory = base + kDevicesSubdirectory;
    }
    return context;
}

// Runs body and turns any exception into the given failure value. It is noexcept, so nothing
// thrown by LibraryContext or by a set-up step crosses the exported boundary. Result is deduced
// from failure, so body's return value must convert to it.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace

EVRTrackingError GetHmdTrackingSystemsUsage(TrackingSystemsUsage& usage)
{
    // A throw anywhere in the lambda, including while LibraryContext queries the stores and
    // directories, reports VRTrackingError_Settings. The two entry points below use the same code.
    return Guarded(VRTrackingError_Settings, [&] { return setup::GetHmdTrackingSystemsUsage(LibraryContext(), usage); });
}

EVRTrackingError InitTrackingSystems(const TrackingSystemsUsage& usage, bool record)
{
    return Guarded(VRTrackingError_Settings,
                   [&] { return setup::InitTrackingSystems(LibraryContext(), usage, record); });
}

EVRTrackingError InitHmdTracking(const char* markersFile, bool record)
{
    return Guarded(VRTrackingError_Settings,
                   [&] { return setup::InitHmdTracking(LibraryContext(), markersFile, record); });
}

EVRTrackingError InitPhaseSpace(const char* ipAddress, bool isSlave, bool record)
{
    // The entry points that start a device report VRTrackingError_InitFailed on a throw instead.
    return Guarded(VRTrackingError_InitFailed,
                   [&] { return setup::InitPhaseSpace(LibraryContext(), ipAddress, isSlave, record); });
}

EVRTrackingError InitLighthouse(bool record)
{
    return Guarded(VRTrackingError_InitFailed, [&] { return setup::InitLighthouse(LibraryContext(), record); });
}

EVRTrackingError InitYei(const char* portName, uint32_t streamPeriod, E_YEI_FILTER filter, bool record)
{
    return Guarded(VRTrackingError_InitFailed,
                   [&] { return setup::InitYei(LibraryContext(), portName, streamPeriod, filter, record); });
}

EVRTrackingError InitIte(E_ITE_FILTER filter, bool record)
{
    return Guarded(VRTrackingError_InitFailed, [&] { return setup::InitIte(LibraryContext(), filter, record); });
}

void YeiSettings(float lowPassFactor, float madgwickGain, float mahonyKp, float mahonyKi)
{
    // The void entry points return a dummy 0 only so that Guarded has a result type. The value is
    // discarded.
    Guarded(0, [&] {
        setup::YeiSettings(LibraryContext(), lowPassFactor, madgwickGain, mahonyKp, mahonyKi);
        return 0;
    });
}

void IteSettings(float madgwickGain, float mahonyKp, float mahonyKi)
{
    Guarded(0, [&] {
        setup::IteSettings(LibraryContext(), madgwickGain, mahonyKp, mahonyKi);
        return 0;
    });
}

void PhaseSpaceSettings(int frequency, uint32_t period, E_PHASE_SPACE_FILTER filter, float posLowPassThresh,
                        float rotLowPassFactor, float rotLowPassThresh)
{
    Guarded(0, [&] {
        setup::PhaseSpaceSettings(LibraryContext(), frequency, period, filter, posLowPassThresh, rotLowPassFactor,
                                  rotLowPassThresh);
        return 0;
    });
}

void ImuPhaseSpaceFusionSettings(float minVel, float maxVel, float expGrowth, float minFilter, float maxFilter)
{
    Guarded(0, [&] {
        setup::ImuPhaseSpaceFusionSettings(LibraryContext(), minVel, maxVel, expGrowth, minFilter, maxFilter);
        return 0;
    });
}

bool PhaseSpaceRigidBodyMarkersFromConfigFile(const char* path, RigidBodyMarker* markers, uint32_t& count)
{
    // Reads the trackers file relative to the SDK directory directly, without building a full
    // context.
    return Guarded(false, [&] { return MarkersFromTrackersFile(sdk::SdkDirectory(), path, markers, count); });
}

bool AddPhaseSpaceRigidBodyFromConfigFile(const char* path, uint32_t& rigidId, bool fused)
{
    return Guarded(false,
                   [&] { return setup::AddPhaseSpaceRigidBodyFromConfigFile(LibraryContext(), path, rigidId, fused); });
}

bool LighthouseSerialFromJson(const char* jsonText, char* serial)
{
    // Returns false on a throw as well as when the parser itself reports failure.
    return Guarded(false, [&] { return SerialFromLighthouseJson(jsonText, serial); });
}

bool LighthouseSerialFromConfigFile(const char* path, char* serial)
{
    return Guarded(false, [&] {
        std::string text;
        // The && skips the parse when the file cannot be opened, and the call then returns false.
        return OpenConfigFile(sdk::SdkDirectory(), path, text) && SerialFromLighthouseJson(text.c_str(), serial);
    });
}

bool AddLighthouseRigidbodyFromConfigFile(const char* path, uint32_t& rigidId)
{
    return Guarded(false,
                   [&] { return setup::AddLighthouseRigidbodyFromConfigFile(LibraryContext(), path, rigidId); });
}

}  // namespace qarnix
