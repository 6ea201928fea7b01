// ImuClient: the second base of the IMU sources. It holds the sample pipeline behind the
// source's one mutex, loads its tuning from the settings, and answers poses from the rings.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "qarnix/tracking.h"
#include "tracking/imu/imu_pipeline.h"
#include "tracking/imu/imu_texts.h"

namespace qarnix {

class IVRSettings;
class VRSettingsImpl;

class ImuClient {
public:
    virtual ~ImuClient() = default;

    // The sample entry: readers hand every decoded sample here (any thread).
    virtual void HandleImuSample(const imu::ImuSample& sample);

protected:
    // settingsPrefix like "Tracking/Yei/"; filterCount the number of valid filter values;
    // logCategory the source's category for the tuning log lines.
    ImuClient(const char* settingsPrefix, int32_t filterCount, const char* logCategory = imu::kLogCategoryYei);

    // The source's reference orientation (x, y, z, w), read outside the mutex.
    virtual Quat ImuReferenceOrientation() const = 0;

    // Caller holds imuMutex_. Reads the filter choice ("Filter", values outside the valid
    // range become 0).
    int32_t LoadFilter(IVRSettings* settings);
    // Caller holds imuMutex_. Every tuning key, the mounting rotation (computed once), and the
    // warm-up start values. The sensor's calibration (offsets, biases, scales, ComDist) comes
    // from hardware (the HMD settings store) when it holds the key, else from settings.
    void LoadImuSettings(IVRSettings* settings, const VRSettingsImpl* hardware = nullptr);
    // Caller holds imuMutex_. The run-time reload: rings emptied, gains and switches re-read.
    void ReloadImuSettings(IVRSettings* settings);

    std::mutex imuMutex_;  // the source's one mutex: pipeline, rings, yaw correction
    imu::ImuPipeline pipeline_;

private:
    void ReadTuningGains(IVRSettings* settings);
    const char* prefix_;
    int32_t filterCount_;
    const char* logCategory_;
    bool mountingComputed_ = false;
};

namespace imu {

// The newest ring entry as a pose: orientation, angular velocity and acceleration per
// millisecond, timestamp in milliseconds. With averageAngularAcceleration and more than five
// samples stored, the angular acceleration is the mean of the newest four entries.
// False when no sample is stored.
bool FillPoseFromRings(const ImuRings& rings, bool averageAngularAcceleration, Pose& pose);

// Appends all 16 ring slots in storage order (when at least one sample is stored), then sorts
// the whole vector by timestamp.
void AppendPoseHistory(const ImuRings& rings, std::vector<PoseSample>& samples);

}  // namespace imu
}  // namespace qarnix
