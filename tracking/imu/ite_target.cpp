// The ITE source: settings, the reader's life and the pose answers.
#include "tracking/imu/ite_target.h"

#include "qarnix/settings.h"
#include "core/log.h"
#include "settings/library_stores.h"
#include "tracking/imu/imu_texts.h"
#include "tracking/imu/ite_reader.h"

namespace qarnix {

namespace {

// Passed to ImuClient as the number of filters this source offers.
constexpr int32_t kIteFilterCount = 2;  // Madgwick and Mahony

}  // namespace

// A null api is resolved at each Init, not here.
IteTarget::IteTarget(std::shared_ptr<platform::sensors::SensorApi> api)
    : ImuClient(imu::kIteSettingsPrefix, kIteFilterCount, imu::kLogCategoryIte), api_(std::move(api)) {}

IteTarget::~IteTarget() { ReleaseReader(); }

void IteTarget::ReleaseReader() {
    // The reader's threads call into this object: stop it before anything goes.
    if (!reader_) return;
    // Release drops the single reference this object holds, and the last Release deletes the
    // reader. The pointer must therefore not be used afterwards, which is why it is cleared.
    reader_->Stop();
    reader_->Release();
    reader_ = nullptr;
}

Quat IteTarget::ImuReferenceOrientation() const {
    float r[4];
    ReferenceOrientation(r);
    return {r[0], r[1], r[2], r[3]};
}

bool IteTarget::Init(IVRSettings* settings) {
    if (!settings) return false;
    // Outside the lock: a running reader's samples take it.
    ReleaseReader();
    std::lock_guard<std::mutex> lock(imuMutex_);

    // A fresh reader is made on every Init, since any earlier one was released above.
    reader_ = new IteReader(api_ ? api_ : platform::sensors::CurrentSensorApi());
    SdkLog(imu::kLogCategoryIte, LogLevel_Info, "%s", imu::kLogIteConnecting);
    // The defaults below stay in effect for any key the settings do not set.
    int32_t intervalMs = kDefaultReportIntervalMs;
    bool useEvents = false, intervalRateHack = false;
    settings->GetInt32(imu::kKeyIteEventsIntervalMs, &intervalMs);
    settings->GetBool(imu::kKeyIteComEvents, &useEvents);
    settings->GetBool(imu::kKeyIteIntervalRateHack, &intervalRateHack);
    reader_->Configure(uint32_t(intervalMs), useEvents, intervalRateHack);

    reading_ = reader_->Start();
    if (reading_) {
        SdkLog(imu::kLogCategoryIte, LogLevel_Info, "%s", imu::kLogIteStarted);
        // The reset is requested before the client is attached, so the first report only sets the
        // interval and restarts the timestamp, and the client sees no sample from it.
        reader_->RequestReset();
        reader_->SetClient(this);
    } else {
        SdkLog(imu::kLogCategoryIte, LogLevel_Error, "%s", imu::kLogIteFailed);
    }

    // The filter and IMU settings are loaded even when the reader failed to start, but Init still
    // reports that failure.
    LoadFilter(settings);
    LoadImuSettings(settings, &HmdSettingsStore());
    return reading_;
}

bool IteTarget::IsConnected() {
    std::lock_guard<std::mutex> lock(imuMutex_);
    return reading_;
}

void IteTarget::UpdateSettings(IVRSettings* settings) {
    if (!settings) return;
    std::lock_guard<std::mutex> lock(imuMutex_);
    ReloadImuSettings(settings);
}

bool IteTarget::GetPose(uint32_t, Pose& pose) {
    std::lock_guard<std::mutex> lock(imuMutex_);
    // rigidId is ignored. No pose is given while the reader is not running, even if the rings
    // still hold samples.
    if (!reading_) return false;
    return imu::FillPoseFromRings(pipeline_.rings, false, pose);
}

void IteTarget::GetPoseHistory(uint32_t, std::vector<PoseSample>& samples) {
    std::lock_guard<std::mutex> lock(imuMutex_);
    imu::AppendPoseHistory(pipeline_.rings, samples);
}

void IteTarget::SetYawCorrection(float degrees) {
    std::lock_guard<std::mutex> lock(imuMutex_);
    pipeline_.yawCorrectionDeg = degrees;
}

}  // namespace qarnix
