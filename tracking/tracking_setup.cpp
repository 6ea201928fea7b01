// Tracking set-up: which sources the headset needs, adding them with their
// settings, creating the headset rigid body, and the tuning setters.
#include "tracking/tracking_setup.h"

#include <strings.h>

#include <cstdio>

#include "qarnix/settings.h"
#include "tracking/tracking_config_files.h"

namespace qarnix::setup {

namespace {

// Keys into the settings store. HmdTrackingType and HmdSettings are read only from the main store,
// while Tracking/HmdImu is also looked up in the HMD settings store.
constexpr const char* kKeyHmdTrackingType = "HmdTrackingType";
constexpr const char* kKeyHmdImu = "Tracking/HmdImu";
constexpr const char* kKeyHmdSettings = "HmdSettings";
constexpr const char* kKeyPhaseSpaceIp = "Tracking/PhaseSpace/IpAddress";
constexpr const char* kKeyPhaseSpaceIsSlave = "Tracking/PhaseSpace/IsSlave";
constexpr const char* kKeyPhaseSpaceFrequency = "Tracking/PhaseSpace/Frequency";
constexpr const char* kKeyPhaseSpacePeriod = "Tracking/PhaseSpace/Period";
constexpr const char* kKeyPhaseSpaceFilterOptions = "Tracking/PhaseSpace/FilterOptions";
constexpr const char* kKeyPhaseSpacePosLowPassThresh = "Tracking/PhaseSpace/PosLowPassThresh";
constexpr const char* kKeyPhaseSpaceRotLowPassFactor = "Tracking/PhaseSpace/RotLowPassFactor";
constexpr const char* kKeyPhaseSpaceRotLowPassThresh = "Tracking/PhaseSpace/RotLowPassThresh";
constexpr const char* kKeyYeiPortName = "Tracking/Yei/PortName";
constexpr const char* kKeyYeiStreamPeriod = "Tracking/Yei/ImuStreamPeriod";
constexpr const char* kKeyYeiFilter = "Tracking/Yei/Filter";
constexpr const char* kKeyYeiLowPassFactor = "Tracking/Yei/LowPassFactor";
constexpr const char* kKeyYeiMadgwickGain = "Tracking/Yei/MadgwickGain";
constexpr const char* kKeyYeiMahonyKp = "Tracking/Yei/Mahone2Kp";
constexpr const char* kKeyYeiMahonyKi = "Tracking/Yei/Mahone2Ki";
constexpr const char* kKeyIteFilter = "Tracking/Ite/Filter";
constexpr const char* kKeyIteMadgwickGain = "Tracking/Ite/MadgwickGain";
constexpr const char* kKeyIteMahonyKp = "Tracking/Ite/Mahone2Kp";
constexpr const char* kKeyIteMahonyKi = "Tracking/Ite/Mahone2Ki";
constexpr const char* kKeyFusionMinVel = "Tracking/Fusion/MinVel";
constexpr const char* kKeyFusionMaxVel = "Tracking/Fusion/MaxVel";
constexpr const char* kKeyFusionExpGrowth = "Tracking/Fusion/ExpGrowth";
constexpr const char* kKeyFusionMinFilter = "Tracking/Fusion/MinFilter";
constexpr const char* kKeyFusionMaxFilter = "Tracking/Fusion/MaxFilter";

// Tracking type names are compared, ignoring case, against HmdTrackingType; kImuIte and kImuYei
// are compared against Tracking/HmdImu.
constexpr const char* kTypePhaseSpace = "PhaseSpace";
constexpr const char* kTypeFusion = "Fusion";
constexpr const char* kTypeLighthouse = "Lighthouse";
constexpr const char* kTypeImu = "Imu";
constexpr const char* kImuIte = "Ite";
constexpr const char* kImuYei = "Yei";

// PhaseSpaceFilterOptions indexes this table by the filter value, so its order must follow
// E_PHASE_SPACE_FILTER from NOOP to AVERAGE.
constexpr const char* kPhaseSpaceFilterTexts[] = {"type=noop", "type=lerp", "type=spline", "type=average"};
// Accepted Tracking/Yei/Filter values are 0 to 4 and Tracking/Ite/Filter values are 0 to 1; any
// other value makes InitTrackingSystems fail with VRTrackingError_Settings.
constexpr int32_t kYeiFilterCount = 5;
constexpr int32_t kIteFilterCount = 2;
constexpr size_t kMaxPathLength = 259;  // the composed device file path, terminator not counted
// Size of every text buffer read from settings, terminator included; it is also passed to
// GetString as the limit.
constexpr uint32_t kTextSize = 256;

// Results 0 to 2 let a set-up go on; anything above stops it.
bool Failed(EVRTrackingError result) { return result > 2; }

// Compares without regard to case, so a stored type "fusion" or "FUSION" matches kTypeFusion.
bool SameText(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// True only when a store is given and it reports the key as set; callers zero-initialize the
// buffer before the call.
bool ReadString(IVRSettings* settings, const char* key, char (&value)[kTextSize])
{
    return settings != nullptr && settings->GetString(key, value, kTextSize) != SettingSource_NotSet;
}


}  // namespace

// Maps a filter to its option text; a value outside NOOP to AVERAGE falls back to the noop entry
// instead of indexing past the table.
const char* PhaseSpaceFilterOptions(E_PHASE_SPACE_FILTER filter)
{
    bool known = filter >= PHASE_SPACE_FILTER_NOOP && filter <= PHASE_SPACE_FILTER_AVERAGE;
    return kPhaseSpaceFilterTexts[known ? filter : PHASE_SPACE_FILTER_NOOP];
}

// Decides from the settings which sources the headset needs. Both the tracking type and an IMU
// name must be set, even for PhaseSpace and Lighthouse, which never look at the IMU afterwards.
// For example, type "Fusion" with IMU "Yei" sets positional, phaseSpace, yei and valid; type "Imu"
// with IMU "Ite" sets only ite and valid, and positional stays false.
EVRTrackingError GetHmdTrackingSystemsUsage(const TrackingSetupContext& context, TrackingSystemsUsage& usage)
{
    // Reset first, so every early error return leaves a value-initialized usage behind.
    usage = TrackingSystemsUsage{};
    char type[kTextSize] = {};
    char imu[kTextSize] = {};
    // The headset's sensor is named in its HMD settings file unless the main store overrides it.
    bool haveImu = ReadString(context.settings, kKeyHmdImu, imu) || ReadString(context.hmdSettings, kKeyHmdImu, imu);
    if (!ReadString(context.settings, kKeyHmdTrackingType, type) || !haveImu) {
        return VRTrackingError_Settings;
    }
    // Positional is decided before the branches, so it is set for Fusion even when the IMU name
    // below turns out to be unknown and the call fails.
    usage.positional = SameText(type, kTypePhaseSpace) || SameText(type, kTypeFusion) || SameText(type, kTypeLighthouse);
    if (SameText(type, kTypePhaseSpace)) {
        usage.phaseSpace = true;
        usage.valid = true;
        return VRTrackingError_None;
    }
    // Fusion sets phaseSpace and then falls through to the IMU choice below; Imu reaches that
    // choice with no positional source; any other type is rejected.
    if (SameText(type, kTypeFusion)) {
        usage.phaseSpace = true;
    } else if (SameText(type, kTypeLighthouse)) {
        usage.lighthouse = true;
        usage.valid = true;
        return VRTrackingError_None;
    } else if (!SameText(type, kTypeImu)) {
        return VRTrackingError_Settings;
    }
    if (SameText(imu, kImuIte)) {
        usage.ite = true;
    } else if (SameText(imu, kImuYei)) {
        usage.yei = true;
    } else {
        return VRTrackingError_Settings;
    }
    usage.valid = true;
    return VRTrackingError_None;
}

// Adds each source that usage names, in the order PhaseSpace, Lighthouse, then one IMU, and stops
// at the first failing result. Sources added before a failure stay added, and Yei wins over Ite
// when both flags are set.
EVRTrackingError InitTrackingSystems(const TrackingSetupContext& context, const TrackingSystemsUsage& usage,
                                     bool record)
{
    IVRSettings* settings = context.settings;
    if (context.tracking == nullptr || settings == nullptr) {
        return VRTrackingError_Settings;
    }
    // The address and slave flag are read and written back unchanged, so the store holds explicit
    // values for both keys before the PhaseSpace source is added.
    if (usage.phaseSpace) {
        char ip[kTextSize] = {};
        bool isSlave = false;
        ReadString(settings, kKeyPhaseSpaceIp, ip);
        settings->GetBool(kKeyPhaseSpaceIsSlave, &isSlave);
        settings->SetString(kKeyPhaseSpaceIp, ip);
        settings->SetBool(kKeyPhaseSpaceIsSlave, isSlave);
        EVRTrackingError result = context.tracking->AddTrackingSystem(TrackingSystem_PhaseSpace, record);
        if (Failed(result)) return result;
    }
    if (usage.lighthouse) {
        EVRTrackingError result = context.tracking->AddTrackingSystem(TrackingSystem_Lighthouse, record);
        if (Failed(result)) return result;
    }
    if (usage.yei) {
        char port[kTextSize] = {};
        int32_t period = 0;
        // Madgwick is the starting value of the filter; an out-of-range stored value rejects the
        // set-up before the Yei keys are written or the source is added.
        int32_t filter = YEI_FILTER_MADGWICK;
        ReadString(settings, kKeyYeiPortName, port);
        settings->GetInt32(kKeyYeiStreamPeriod, &period);
        settings->GetInt32(kKeyYeiFilter, &filter);
        if (filter < 0 || filter >= kYeiFilterCount) {
            return VRTrackingError_Settings;
        }
        settings->SetString(kKeyYeiPortName, port);
        settings->SetInt32(kKeyYeiStreamPeriod, period);
        settings->SetInt32(kKeyYeiFilter, filter);
        EVRTrackingError result = context.tracking->AddTrackingSystem(TrackingSystem_Yei, record);
        if (Failed(result)) return result;
    } else if (usage.ite) {
        int32_t filter = ITE_FILTER_MADGWICK;
        settings->GetInt32(kKeyIteFilter, &filter);
        if (filter < 0 || filter >= kIteFilterCount) {
            return VRTrackingError_Settings;
        }
        // Ite goes through InitIte, which stores the filter and then adds the source.
        EVRTrackingError result = InitIte(context, static_cast<E_ITE_FILTER>(filter), record);
        if (Failed(result)) return result;
    }
    return VRTrackingError_None;
}

// Full headset set-up: decides the sources, adds them, loads the marker layout, creates one rigid
// body of the matching kind and makes it the headset rigid id. Results that Failed lets through
// pass from step to step, but the final return turns them into VRTrackingError_None.
EVRTrackingError InitHmdTracking(const TrackingSetupContext& context, const char* markersFile, bool record)
{
    TrackingSystemsUsage usage;
    EVRTrackingError result = GetHmdTrackingSystemsUsage(context, usage);
    if (Failed(result)) return result;
    result = InitTrackingSystems(context, usage, record);
    if (Failed(result)) return result;

    // Read again here because usage keeps only flags; a type equal to Fusion selects a fused rigid
    // body.
    char type[kTextSize] = {};
    char hmdSettingsName[kTextSize] = {};
    if (!ReadString(context.settings, kKeyHmdTrackingType, type) ||
        !ReadString(context.settings, kKeyHmdSettings, hmdSettingsName)) {
        return VRTrackingError_Settings;
    }
    const bool fused = SameText(type, kTypeFusion);
    // The device file is the devices directory joined directly with the HmdSettings name, with no
    // separator added. Example: a 250-character directory and a 10-character name give 260
    // characters, over the 259 limit, and the set-up fails.
    const std::string deviceFile = context.devicesDirectory + hmdSettingsName;
    if (deviceFile.size() > kMaxPathLength) {
        return VRTrackingError_Settings;
    }

    // Filled by MarkersFromTrackersFile; count tells how many entries are used.
    RigidBodyMarker markers[kMaxRigidBodyMarkers];
    uint32_t count = 0;
    // Markers come from markersFile when one is given, else from the device file. A
    // Lighthouse-only headset loads no markers here and always uses the device file.
    if (fused || usage.phaseSpace) {
        const char* file = markersFile != nullptr ? markersFile : deviceFile.c_str();
        if (!MarkersFromTrackersFile(context.sdkDirectory, file, markers, count)) {
            return VRTrackingError_Settings;
        }
    }

    IVRTracking* tracking = context.tracking;
    uint32_t rigidId = 0;
    // Fused is tested before plain PhaseSpace because a Fusion type also sets phaseSpace. The
    // fusion kind follows the IMU, and a Fusion with neither IMU flag is rejected.
    if (fused) {
        if (usage.yei) {
            result = tracking->AddRigidBody(TrackingFusion_YeiPhaseSpace, markers, count, &rigidId);
        } else if (usage.ite) {
            result = tracking->AddRigidBody(TrackingFusion_ItePhaseSpace, markers, count, &rigidId);
        } else {
            return VRTrackingError_Settings;
        }
    } else if (usage.phaseSpace) {
        result = tracking->AddRigidBody(TrackingSystem_PhaseSpace, markers, count, &rigidId);
    } else if (usage.yei) {
        // IMU-only rigid bodies are created with no markers.
        result = tracking->AddRigidBody(TrackingSystem_Yei, nullptr, 0, &rigidId);
    } else if (usage.ite) {
        result = tracking->AddRigidBody(TrackingSystem_Ite, nullptr, 0, &rigidId);
    } else if (usage.lighthouse) {
        // A Lighthouse rigid body is created from the device file's JSON; on success the result is
        // treated as none.
        if (!AddLighthouseRigidbodyFromConfigFile(context, deviceFile.c_str(), rigidId)) {
            return VRTrackingError_Settings;
        }
        result = VRTrackingError_None;
    } else {
        return VRTrackingError_Settings;
    }
    if (Failed(result)) return result;
    // The rigid body is named as the headset only after it exists; if this call fails its result
    // is returned, and the rigid body stays created.
    result = tracking->SetHmdRigidId(rigidId);
    return Failed(result) ? result : VRTrackingError_None;
}

EVRTrackingError InitPhaseSpace(const TrackingSetupContext& context, const char* ipAddress, bool isSlave,
                                bool record)
{
    if (context.tracking == nullptr || context.settings == nullptr) {
        return VRTrackingError_Settings;
    }
    // A null address is stored as empty text. Unlike the headset set-up, the result of adding the
    // source is returned as is, without Failed filtering.
    context.settings->SetString(kKeyPhaseSpaceIp, ipAddress != nullptr ? ipAddress : "");
    context.settings->SetBool(kKeyPhaseSpaceIsSlave, isSlave);
    return context.tracking->AddTrackingSystem(TrackingSystem_PhaseSpace, record);
}

EVRTrackingError InitLighthouse(const TrackingSetupContext& context, bool record)
{
    if (context.tracking == nullptr) {
        return VRTrackingError_Settings;
    }
    return context.tracking->AddTrackingSystem(TrackingSystem_Lighthouse, record);
}

EVRTrackingError InitYei(const TrackingSetupContext& context, const char* portName, uint32_t streamPeriod,
                         E_YEI_FILTER filter, bool record)
{
    if (context.tracking == nullptr || context.settings == nullptr) {
        return VRTrackingError_Settings;
    }
    // A null port name is stored as empty text before the Yei source is added.
    context.settings->SetString(kKeyYeiPortName, portName != nullptr ? portName : "");
    context.settings->SetInt32(kKeyYeiStreamPeriod, static_cast<int32_t>(streamPeriod));
    context.settings->SetInt32(kKeyYeiFilter, filter);
    return context.tracking->AddTrackingSystem(TrackingSystem_Yei, record);
}

EVRTrackingError InitIte(const TrackingSetupContext& context, E_ITE_FILTER filter, bool record)
{
    if (context.tracking == nullptr || context.settings == nullptr) {
        return VRTrackingError_Settings;
    }
    context.settings->SetInt32(kKeyIteFilter, filter);
    return context.tracking->AddTrackingSystem(TrackingSystem_Ite, record);
}

// Each tuning setter writes all of its keys first and calls UpdateSystemSettings last, ignoring
// that call's result; with no tracking service or no store it does nothing.
void YeiSettings(const TrackingSetupContext& context, float lowPassFactor, float madgwickGain, float mahonyKp,
                 float mahonyKi)
{
    if (context.tracking == nullptr || context.settings == nullptr) return;
    context.settings->SetFloat(kKeyYeiLowPassFactor, lowPassFactor);
    context.settings->SetFloat(kKeyYeiMadgwickGain, madgwickGain);
    context.settings->SetFloat(kKeyYeiMahonyKp, mahonyKp);
    context.settings->SetFloat(kKeyYeiMahonyKi, mahonyKi);
    context.tracking->UpdateSystemSettings(TrackingSystem_Yei);
}

void IteSettings(const TrackingSetupContext& context, float madgwickGain, float mahonyKp, float mahonyKi)
{
    if (context.tracking == nullptr || context.settings == nullptr) return;
    context.settings->SetFloat(kKeyIteMadgwickGain, madgwickGain);
    context.settings->SetFloat(kKeyIteMahonyKp, mahonyKp);
    context.settings->SetFloat(kKeyIteMahonyKi, mahonyKi);
    context.tracking->UpdateSystemSettings(TrackingSystem_Ite);
}

void PhaseSpaceSettings(const TrackingSetupContext& context, int frequency, uint32_t period,
                        E_PHASE_SPACE_FILTER filter, float posLowPassThresh, float rotLowPassFactor,
                        float rotLowPassThresh)
{
    if (context.tracking == nullptr || context.settings == nullptr) return;
    context.settings->SetInt32(kKeyPhaseSpaceFrequency, frequency);
    context.settings->SetInt32(kKeyPhaseSpacePeriod, static_cast<int32_t>(period));
    // The filter is stored as option text rather than a number; an unknown value stores the noop
    // text.
    context.settings->SetString(kKeyPhaseSpaceFilterOptions, PhaseSpaceFilterOptions(filter));
    context.settings->SetFloat(kKeyPhaseSpacePosLowPassThresh, posLowPassThresh);
    context.settings->SetFloat(kKeyPhaseSpaceRotLowPassFactor, rotLowPassFactor);
    context.settings->SetFloat(kKeyPhaseSpaceRotLowPassThresh, rotLowPassThresh);
    context.tracking->UpdateSystemSettings(TrackingSystem_PhaseSpace);
}

// Only stores the fusion keys; it needs no tracking service and triggers no update.
void ImuPhaseSpaceFusionSettings(const TrackingSetupContext& context, float minVel, float maxVel, float expGrowth,
                                 float minFilter, float maxFilter)
{
    if (context.settings == nullptr) return;
    context.settings->SetFloat(kKeyFusionMinVel, minVel);
    context.settings->SetFloat(kKeyFusionMaxVel, maxVel);
    context.settings->SetFloat(kKeyFusionExpGrowth, expGrowth);
    context.settings->SetFloat(kKeyFusionMinFilter, minFilter);
    context.settings->SetFloat(kKeyFusionMaxFilter, maxFilter);
}

// Adds a PhaseSpace or fused rigid body from a trackers file. The usage check runs even when fused
// is false, so invalid headset settings also reject a plain PhaseSpace body. AlreadyAdded counts
// as success, with rigidId left as AddRigidBody set it.
bool AddPhaseSpaceRigidBodyFromConfigFile(const TrackingSetupContext& context, const char* path,
                                          uint32_t& rigidId, bool fused)
{
    TrackingSystemsUsage usage;
    if (context.tracking == nullptr || Failed(GetHmdTrackingSystemsUsage(context, usage))) {
        return false;
    }
    RigidBodyMarker markers[kMaxRigidBodyMarkers];
    uint32_t count = 0;
    if (!MarkersFromTrackersFile(context.sdkDirectory, path, markers, count)) {
        return false;
    }
    EVRTrackingError result;
    if (fused) {
        if (usage.yei) {
            result = context.tracking->AddRigidBody(TrackingFusion_YeiPhaseSpace, markers, count, &rigidId);
        } else if (usage.ite) {
            result = context.tracking->AddRigidBody(TrackingFusion_ItePhaseSpace, markers, count, &rigidId);
        } else {
            return false;
        }
    } else {
        result = context.tracking->AddRigidBody(TrackingSystem_PhaseSpace, markers, count, &rigidId);
    }
    return result == VRTrackingError_None || result == VRTrackingError_AlreadyAdded;
}

// The Lighthouse rigid body has a single marker, named by the serial found in the JSON file. The
// whole file text then goes to SetRigidSettings, also when the body was already added, and the
// result of that call is ignored.
bool AddLighthouseRigidbodyFromConfigFile(const TrackingSetupContext& context, const char* path, uint32_t& rigidId)
{
    std::string text;
    RigidBodyMarker marker;
    if (context.tracking == nullptr || !OpenConfigFile(context.sdkDirectory, path, text) ||
        !SerialFromLighthouseJson(text.c_str(), marker.name)) {
        return false;
    }
    EVRTrackingError result = context.tracking->AddRigidBody(TrackingSystem_Lighthouse, &marker, 1, &rigidId);
    if (result != VRTrackingError_None && result != VRTrackingError_AlreadyAdded) {
        return false;
    }
    context.tracking->SetRigidSettings(rigidId, text.c_str());
    return true;
}

}  // namespace qarnix::setup
