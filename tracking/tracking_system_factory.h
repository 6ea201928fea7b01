// Creation of tracking sources per ETrackingSystem and of fusion objects: the
// built-in creators, and the installable ones that take precedence (tests install
// scripted sources through them).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "qarnix/tracking.h"
#include "tracking/tracking_system.h"
#include "tracking/tracking_systems_fusion.h"

namespace qarnix {

class IVRSettings;

using TrackingSystemCreator = std::function<std::unique_ptr<VRTrackingSystem>()>;
using TrackingFusionCreator = std::function<std::unique_ptr<VRTrackingSystemsFusion>(
    uint32_t rigidId, VRTrackingSystem* imu, VRTrackingSystem* phaseSpace, IVRSettings* settings)>;

// The installed creator when there is one, else the built-in one; null when the
// system is unknown or has no creator.
std::unique_ptr<VRTrackingSystem> CreateTrackingSystem(ETrackingSystem system);
std::unique_ptr<VRTrackingSystemsFusion> CreateTrackingFusion(uint32_t rigidId, VRTrackingSystem* imu,
                                                              VRTrackingSystem* phaseSpace, IVRSettings* settings);
bool HasTrackingFusionCreator();

// Installs a creator for one system (an empty one restores the built-in); returns the previous one.
TrackingSystemCreator InstallTrackingSystemCreator(ETrackingSystem system, TrackingSystemCreator creator);
TrackingFusionCreator InstallTrackingFusionCreator(TrackingFusionCreator creator);

// The sources that ship with the library, one entry per ETrackingSystem value
// (tracking/built_in_tracking_systems.cpp); empty where a source is not built in.
TrackingSystemCreator BuiltInTrackingSystemCreator(ETrackingSystem system);
TrackingFusionCreator BuiltInTrackingFusionCreator();

// Pose record file of each source: "record_phasespace.txt" and the like.
const char* TrackingSystemRecordFile(ETrackingSystem system);
// "PhaseSpace", "YEI", "ITE", "Lighthouse" as the service's log lines name them.
const char* TrackingSystemName(ETrackingSystem system);

}  // namespace qarnix
