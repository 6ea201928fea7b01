// LighthouseClient: the Lighthouse source's link to the runtime. Binds rigid bodies to
// device serial numbers and refreshes the device poses on demand.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/lighthouse_runtime.h"
#include "qarnix/tracking.h"

namespace qarnix {

class LighthouseClient {
public:
    // Starts the runtime as a background application; without success the client has
    // no system interface and stays so.
    explicit LighthouseClient(platform::LighthouseRuntime& runtime);
    // Shuts the runtime down when this client started it.
    ~LighthouseClient();
    LighthouseClient(const LighthouseClient&) = delete;
    LighthouseClient& operator=(const LighthouseClient&) = delete;

    bool HasSystem() const { return system_ != nullptr; }

    bool AddRigid(uint32_t rigidId, const std::string& serial);
    bool RemoveRigid(uint32_t rigidId);
    // Refreshes the devices, then the device pose of the rigid's serial with its rates zeroed.
    bool GetDevicePose(uint32_t rigidId, Pose& pose);
    // The validity last stored for the rigid's serial; does not refresh.
    bool IsDevicePoseValid(uint32_t rigidId);
    void RefreshDevices();

    void SetPredictionTime(float seconds) { predictionSeconds_.store(seconds); }

private:
    struct DeviceState {
        Pose pose;
        uint8_t valid = 0;
    };

    void Start();
    // The serial of a connected controller or tracker whose state can be read; empty otherwise.
    std::string UsableDeviceSerial(uint32_t index, uint64_t& pressedButtons);

    platform::LighthouseRuntime& runtime_;
    platform::LighthouseDeviceSystem* system_ = nullptr;
    platform::LighthouseDevicePose devicePoses_[platform::kLighthouseMaxDevices] = {};
    std::unordered_map<uint32_t, std::string> rigids_;
    std::unordered_map<std::string, DeviceState> devices_;
    std::mutex bindingsLock_;               // guards rigids_; taken before devicesLock_
    std::recursive_mutex devicesLock_;      // guards devices_, devicePoses_, seenSerials_
    std::atomic<float> predictionSeconds_{0.0f};
    bool started_ = false;                  // the runtime's init succeeded: shut it down at the end
    // The serial stored from each device index, so that a device that goes away stops
    // counting as valid.
    std::string seenSerials_[platform::kLighthouseMaxDevices];
};

}  // namespace qarnix
