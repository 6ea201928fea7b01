// The tracking set-up functions over explicit services; the exported functions
// call them with the library's singletons.
#pragma once

#include <cstdint>
#include <string>

#include "qarnix/tracking.h"
#include "qarnix/tracking_setup.h"

namespace qarnix {

class IVRSettings;

struct TrackingSetupContext {
    IVRTracking* tracking = nullptr;
    IVRSettings* settings = nullptr;
    // The HMD settings store; "Tracking/HmdImu" is looked up there when the main
    // store lacks it. May be null.
    IVRSettings* hmdSettings = nullptr;
    std::string sdkDirectory;      // prefix of relative configuration paths
    std::string devicesDirectory;  // home of the HMD settings file, ends in '/'
};

namespace setup {

EVRTrackingError GetHmdTrackingSystemsUsage(const TrackingSetupContext& context, TrackingSystemsUsage& usage);
EVRTrackingError InitTrackingSystems(const TrackingSetupContext& context, const TrackingSystemsUsage& usage,
                                     bool record);
EVRTrackingError InitHmdTracking(const TrackingSetupContext& context, const char* markersFile, bool record);
EVRTrackingError InitPhaseSpace(const TrackingSetupContext& context, const char* ipAddress, bool isSlave,
                                bool record);
EVRTrackingError InitLighthouse(const TrackingSetupContext& context, bool record);
EVRTrackingError InitYei(const TrackingSetupContext& context, const char* portName, uint32_t streamPeriod,
                         E_YEI_FILTER filter, bool record);
EVRTrackingError InitIte(const TrackingSetupContext& context, E_ITE_FILTER filter, bool record);
void YeiSettings(const TrackingSetupContext& context, float lowPassFactor, float madgwickGain, float mahonyKp,
                 float mahonyKi);
void IteSettings(const TrackingSetupContext& context, float madgwickGain, float mahonyKp, float mahonyKi);
void PhaseSpaceSettings(const TrackingSetupContext& context, int frequency, uint32_t period,
                        E_PHASE_SPACE_FILTER filter, float posLowPassThresh, float rotLowPassFactor,
                        float rotLowPassThresh);
void ImuPhaseSpaceFusionSettings(const TrackingSetupContext& context, float minVel, float maxVel, float expGrowth,
                                 float minFilter, float maxFilter);
bool AddPhaseSpaceRigidBodyFromConfigFile(const TrackingSetupContext& context, const char* path,
                                          uint32_t& rigidId, bool fused);
bool AddLighthouseRigidbodyFromConfigFile(const TrackingSetupContext& context, const char* path,
                                          uint32_t& rigidId);

// The text "Tracking/PhaseSpace/FilterOptions" holds for a filter value.
const char* PhaseSpaceFilterOptions(E_PHASE_SPACE_FILTER filter);

}  // namespace setup
}  // namespace qarnix
