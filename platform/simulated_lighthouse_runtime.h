// The built-in Lighthouse runtime: scripted devices on a clock, so that Lighthouse
// tracking runs without base stations. Safe to call from several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/lighthouse_runtime.h"
#include "platform/simulated_lighthouse_script.h"

namespace qarnix::platform {

class SimulatedLighthouseRuntime final : public LighthouseRuntime, private LighthouseDeviceSystem {
public:
    // The clock gives the script's time in seconds; by default the seconds since construction.
    explicit SimulatedLighthouseRuntime(SimulatedLighthouseScript script, std::function<double()> clockSeconds = {});

    uint32_t VR_InitInternal(int32_t* error, int32_t applicationType) override;
    void VR_ShutdownInternal() override;
    bool VR_IsInterfaceVersionValid(const char* version) override;
    void* VR_GetGenericInterface(const char* version, int32_t* error) override;

    // What the runtime has been asked, for tests and tools.
    struct Calls {
        int inits = 0;       // successful ones
        int shutdowns = 0;
        int32_t applicationType = -1;
        int poseRequests = 0;
        int32_t origin = -1;
        float predictionSeconds = 0.0f;
    };
    Calls Observed() const;

private:
    void GetDeviceToAbsoluteTrackingPose(int32_t origin, float predictionSeconds, LighthouseDevicePose* poses,
                                         uint32_t count) override;
    bool IsTrackedDeviceConnected(uint32_t index) override;
    int32_t GetTrackedDeviceClass(uint32_t index) override;
    uint32_t GetStringTrackedDeviceProperty(uint32_t index, int32_t property, char* value, uint32_t size,
                                            int32_t* error) override;
    bool GetControllerState(uint32_t index, LighthouseControllerState* state, uint32_t stateSize) override;

    // Present and connected at that time; the mutex is held.
    const SimulatedLighthouseDevice* ConnectedDevice(uint32_t index, double seconds) const;

    mutable std::mutex mutex_;
    const SimulatedLighthouseScript script_;
    std::function<double()> clock_;
    int activeInits_ = 0;
    uint32_t lastToken_ = 0;
    uint32_t packetNumber_ = 0;
    Calls calls_;
};

}  // namespace qarnix::platform
