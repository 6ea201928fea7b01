// The table of installed creators in front of the built-in ones.
#include "tracking/tracking_system_factory.h"

#include <mutex>

namespace qarnix {

namespace {

// Creators installed at run time. An empty std::function in a slot means the built-in creator is
// used instead. One mutex guards every slot and the fusion creator.
struct CreatorTable {
    std::mutex mutex;
    TrackingSystemCreator systems[kTrackingSystemCount];
    TrackingFusionCreator fusion;
};

CreatorTable& Installed()
{
    // A function-local static, built on first use, so it exists even when a creator is installed
    // during another object's static initialisation.
    static CreatorTable table;
    return table;
}

// Guards every index into systems and kSystemTexts; an out-of-range enum value would read past
// those arrays.
bool IsKnown(ETrackingSystem system) { return system >= 0 && system < kTrackingSystemCount; }

struct SystemTexts {
    const char* name;
    const char* recordFile;
};

// Indexed by ETrackingSystem value, so the entries must follow the enum's order.
constexpr SystemTexts kSystemTexts[kTrackingSystemCount] = {
    {"PhaseSpace", "record_phasespace.txt"},
    {"YEI", "record_yei.txt"},
    {"ITE", "record_ite.txt"},
    {"Lighthouse", "record_lighthouse.txt"},
};

// Expects a system that has passed IsKnown. It returns a copy of the creator, so the caller runs
// it after the lock is released, and a creator that itself creates or installs does not deadlock.
TrackingSystemCreator CreatorFor(ETrackingSystem system)
{
    {
        std::lock_guard lock(Installed().mutex);
        if (Installed().systems[system]) {
            return Installed().systems[system];
        }
    }
    return BuiltInTrackingSystemCreator(system);
}

TrackingFusionCreator FusionCreator()
{
    {
        std::lock_guard lock(Installed().mutex);
        if (Installed().fusion) {
            return Installed().fusion;
        }
    }
    return BuiltInTrackingFusionCreator();
}

}  // namespace

std::unique_ptr<VRTrackingSystem> CreateTrackingSystem(ETrackingSystem system)
{
    if (!IsKnown(system)) {
        return nullptr;
    }
    TrackingSystemCreator creator = CreatorFor(system);
    // An empty creator, installed or built-in, yields null instead of a call.
    return creator ? creator() : nullptr;
}

std::unique_ptr<VRTrackingSystemsFusion> CreateTrackingFusion(uint32_t rigidId, VRTrackingSystem* imu,
                                                              VRTrackingSystem* phaseSpace, IVRSettings* settings)
{
    TrackingFusionCreator creator = FusionCreator();
    return creator ? creator(rigidId, imu, phaseSpace, settings) : nullptr;
}

bool HasTrackingFusionCreator() { return static_cast<bool>(FusionCreator()); }

TrackingSystemCreator InstallTrackingSystemCreator(ETrackingSystem system, TrackingSystemCreator creator)
{
    if (!IsKnown(system)) {
        return {};
    }
    std::lock_guard lock(Installed().mutex);
    // The swap leaves the previous creator in the parameter, which is then returned. Installing an
    // empty creator clears the slot, so CreatorFor falls back to the built-in one.
    std::swap(Installed().systems[system], creator);
    return creator;
}

TrackingFusionCreator InstallTrackingFusionCreator(TrackingFusionCreator creator)
{
    std::lock_guard lock(Installed().mutex);
    std::swap(Installed().fusion, creator);
    return creator;
}

const char* TrackingSystemRecordFile(ETrackingSystem system)
{
    return IsKnown(system) ? kSystemTexts[system].recordFile : nullptr;
}

const char* TrackingSystemName(ETrackingSystem system)
{
    return IsKnown(system) ? kSystemTexts[system].name : nullptr;
}

}  // namespace qarnix
