// PhaseSpaceConnection: the one connection of the process to a PhaseSpace server.
// Owns the OWL context, the reader thread that drains the server's events, the
// tracker-to-rigid table, the per-rigid histories and the latest filtered poses.
// One mutex guards every table and every context call.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "input/publish_input.h"
#include "owl/context.h"
#include "qarnix/tracking.h"
#include "tracking/optical/phase_space_math.h"

namespace qarnix {

class IVRSettings;

// A camera as the tracking service sees it.
struct PhaseSpaceCamera {
    Pose pose;
    bool hasRfid = false;
};

class PhaseSpaceConnection {
public:
    static constexpr size_t kHistorySize = 16;

    struct Options {
        OWL::Context::DeviceFactory deviceFactory;  // empty: sockets
        bool readerThread = true;                   // false: the owner calls Poll itself
    };

    PhaseSpaceConnection();
    explicit PhaseSpaceConnection(Options options);
    ~PhaseSpaceConnection();
    PhaseSpaceConnection(const PhaseSpaceConnection&) = delete;
    PhaseSpaceConnection& operator=(const PhaseSpaceConnection&) = delete;

    // The process-wide connection the PhaseSpace source uses.
    static PhaseSpaceConnection& Instance();

    bool Connect(const std::string& ip, bool isSlave, IVRSettings* settings, const std::string& profile);
    void Shutdown();
    bool AddRigid(uint32_t rigidId, const std::vector<RigidBodyMarker>& markers);
    bool RemoveRigid(uint32_t rigidId);
    // One pass of the reader thread.
    void Poll();
    std::vector<std::string> FindServers();

    // What the source's operations need, each under the lock.
    bool IsOpen();
    void UpdateSettings(IVRSettings* settings);
    // The latest pose (a default one is made for an unknown rigid); false when the
    // context is closed or not streaming.
    bool LatestPose(uint32_t rigidId, Pose& pose);
    // History oldest first and the latest pose; false when closed or not streaming.
    bool History(uint32_t rigidId, std::deque<PoseSample>& history, Pose& latest);
    bool IsPoseValid(uint32_t rigidId);
    void SetHmdFilterEnabled(bool enabled);
    // Hands every wireless input device to the user-input service.
    void PublishInputs();
    // The cameras from the last camera list and device information.
    std::vector<PhaseSpaceCamera> Cameras();

    // CPU time the reader thread has used so far (0 without a reader thread).
    int64_t ReaderCpuNs();

    // Latest button state of a wireless input device; false when none was received.
    bool InputState(uint32_t deviceId, RawInput& raw, int64_t& time);

private:
    struct InputRecord {
        RawInput raw{};
        int64_t time = 0;
    };

    void ReaderLoop();
    void PollLocked();
    void HandleRigids(const std::vector<OWL::Rigid>& rigids);
    void HandleInputs(const std::vector<OWL::Input>& inputs);
    void UpdateRigid(uint32_t rigidId, size_t newSamples);
    // Reads the filter tuning and the HMD rigid id; called on application threads only,
    // so that the reader thread never reads the settings store while it may be written.
    void RefreshTuning();
    void ClearTables();

    Options options_;
    OWL::Context context_;
    std::map<uint32_t, std::deque<PoseSample>> history_;
    std::map<uint32_t, bool> valid_;
    std::vector<OWL::DeviceInfo> deviceInfos_;
    std::vector<OWL::Camera> cameras_;
    std::map<uint32_t, uint32_t> trackerMap_;
    std::unordered_map<uint32_t, InputRecord> inputs_;
    std::unordered_map<uint32_t, Pose> latest_;
    std::unordered_map<uint32_t, size_t> updated_;  // rigids with new samples in the current poll, and how many
    std::atomic<int32_t> running_{0};
    std::mutex mutex_;
    std::thread reader_;
    bool hmdFilter_ = false;
    float minRigidCond_ = 0.0f;
    float origin_[3] = {0.0f, 0.0f, 0.0f};
    IVRSettings* settings_ = nullptr;
    phasespace::LowPassSettings lowPass_;
    int32_t hmdRigidId_ = -1;
};

}  // namespace qarnix
