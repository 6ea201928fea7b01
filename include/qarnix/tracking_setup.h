// Tracking set-up from the settings and from configuration files: one call for a
// tracked headset (InitHmdTracking), or the steps one by one.
#pragma once

#include <cstdint>

#include "qarnix/qarnix_api.h"
#include "qarnix/tracking.h"

namespace qarnix {

// Most markers a PhaseSpace trackers file may hold; marker arrays passed to the
// loader must have room for this many.
inline constexpr uint32_t kMaxRigidBodyMarkers = 64;
// Size of the serial buffers of the Lighthouse functions, terminator included.
inline constexpr uint32_t kLighthouseSerialSize = kMarkerNameSize;

QARNIX_API EVRTrackingError GetHmdTrackingSystemsUsage(TrackingSystemsUsage& usage);
QARNIX_API EVRTrackingError InitTrackingSystems(const TrackingSystemsUsage& usage, bool record);
// markersFile: PhaseSpace trackers file of the headset; null uses the HMD settings file.
QARNIX_API EVRTrackingError InitHmdTracking(const char* markersFile, bool record);
QARNIX_API EVRTrackingError InitPhaseSpace(const char* ipAddress, bool isSlave, bool record);
QARNIX_API EVRTrackingError InitLighthouse(bool record);
QARNIX_API EVRTrackingError InitYei(const char* portName, uint32_t streamPeriod, E_YEI_FILTER filter, bool record);
QARNIX_API EVRTrackingError InitIte(E_ITE_FILTER filter, bool record);
QARNIX_API void YeiSettings(float lowPassFactor, float madgwickGain, float mahonyKp, float mahonyKi);
QARNIX_API void IteSettings(float madgwickGain, float mahonyKp, float mahonyKi);
QARNIX_API void PhaseSpaceSettings(int frequency, uint32_t period, E_PHASE_SPACE_FILTER filter,
                                   float posLowPassThresh, float rotLowPassFactor, float rotLowPassThresh);
QARNIX_API void ImuPhaseSpaceFusionSettings(float minVel, float maxVel, float expGrowth, float minFilter,
                                            float maxFilter);
// `markers` must have room for kMaxRigidBodyMarkers entries.
QARNIX_API bool PhaseSpaceRigidBodyMarkersFromConfigFile(const char* path, RigidBodyMarker* markers,
                                                         uint32_t& count);
QARNIX_API bool AddPhaseSpaceRigidBodyFromConfigFile(const char* path, uint32_t& rigidId, bool fused);
// `serial` must hold kLighthouseSerialSize bytes.
QARNIX_API bool LighthouseSerialFromJson(const char* jsonText, char* serial);
QARNIX_API bool LighthouseSerialFromConfigFile(const char* path, char* serial);
QARNIX_API bool AddLighthouseRigidbodyFromConfigFile(const char* path, uint32_t& rigidId);

}  // namespace qarnix
