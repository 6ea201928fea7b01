// The tracking sources and the fusion that ship with the library. Each source
// adds its one line here when it is built.
#include "tracking/tracking_system_factory.h"

#include "tracking/imu/imu_phase_space_fusion.h"
#include "tracking/imu/ite_target.h"
#include "tracking/imu/yei_target.h"
#include "tracking/lighthouse/lighthouse_system.h"
#include "tracking/optical/phase_space_system.h"

namespace qarnix {

TrackingSystemCreator BuiltInTrackingSystemCreator(ETrackingSystem system)
{
    switch (system) {
    case TrackingSystem_PhaseSpace:
        return [] { return std::make_unique<PhaseSpaceSystem>(); };
    case TrackingSystem_Yei:
        return [] { return std::make_unique<YeiTarget>(); };
    case TrackingSystem_Ite:
        return [] { return std::make_unique<IteTarget>(); };
    case TrackingSystem_Lighthouse:
        return [] { return std::make_unique<LighthouseSystem>(); };
    }
    return {};
}

TrackingFusionCreator BuiltInTrackingFusionCreator()
{
    return [](uint32_t rigidId, VRTrackingSystem* imu, VRTrackingSystem* phaseSpace, IVRSettings* settings) {
        return std::make_unique<ImuPhaseSpaceFusion>(rigidId, imu, phaseSpace, settings);
    };
}

}  // namespace qarnix
