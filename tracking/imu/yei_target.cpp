// The YEI source: settings, port discovery, the reader's life and the pose answers.
#include "tracking/imu/yei_target.h"

#include "qarnix/settings.h"
#include "core/log.h"
#include "settings/library_stores.h"
#include "tracking/imu/imu_texts.h"
#include "tracking/imu/yei_protocol.h"

namespace qarnix {

namespace {

// Init refuses to start while the stream period still equals this after the settings are read, so
// a configured period of -1 is treated the same as none.
constexpr int32_t kStreamPeriodNotSet = -1;

}  // namespace

YeiTarget::YeiTarget() : ImuClient(imu::kYeiSettingsPrefix, imu::kFilterCount) {}

YeiTarget::~YeiTarget() {
    // The reader thread calls into this object: stop it before anything goes.
    if (reader_) reader_->Stop();
    reader_.reset();
}

// ReferenceOrientation fills four floats, which go into the Quat in the order they were written.
Quat YeiTarget::ImuReferenceOrientation() const {
    float r[4];
    ReferenceOrientation(r);
    return {r[0], r[1], r[2], r[3]};
}

std::string YeiTarget::PortName() const { return portName_; }

bool YeiTarget::Init(IVRSettings* settings) {
    if (!settings) return false;
    std::lock_guard<std::mutex> lock(imuMutex_);

    char port[kSettingsStringSize] = {};
    settings->GetString(imu::kKeyYeiPortName, port, sizeof port);
    portName_ = port;
    // A configured port name takes precedence; only an empty one triggers the search of
    // discoveryDirectory_ with the YEI id fragment, and an empty result ends Init with false.
    if (portName_.empty()) portName_ = platform::FindSerialDeviceById(imu::kYeiDeviceIdFragment, discoveryDirectory_);
    if (portName_.empty()) {
        SdkLog(imu::kLogCategoryYei, LogLevel_Error, "%s", imu::kLogYeiNotConnected);
        return false;
    }

    int32_t period = kStreamPeriodNotSet;
    settings->GetInt32(imu::kKeyYeiStreamPeriod, &period);
    if (period == kStreamPeriodNotSet) {
        SdkLog(imu::kLogCategoryYei, LogLevel_Error, "%s", imu::kLogYeiNoStreamPeriod);
        return false;
    }

    // filter_ is used twice: as an index into kYeiFilterNames for the log line and as the sensor
    // filter mode given to the reader.
    filter_ = LoadFilter(settings);
    SdkLog(imu::kLogCategoryYei, LogLevel_Info, imu::kLogYeiConnecting, portName_.c_str(), period,
           imu::kYeiFilterNames[filter_]);

    reader_ = std::make_unique<YeiSerialReader>(portName_, uint32_t(period), kReaderConstantByte,
                                                imu::YeiSensorFilterMode(filter_));
    // A reader that fails to start does not fail Init: it returns true with reading_ false, so
    // IsConnected reports false and GetPose refuses.
    if (reader_->Start()) {
        SdkLog(imu::kLogCategoryYei, LogLevel_Info, "%s", imu::kLogYeiStarted);
        reading_ = true;
        reader_->RequestTimestampReset();
        reader_->SetClient(this);
    } else {
        reading_ = false;
        reader_->SetClient(nullptr);
    }

    // The IMU settings are loaded whether or not the reader started.
    LoadImuSettings(settings, &HmdSettingsStore());
    return true;
}

bool YeiTarget::IsConnected() {
    std::lock_guard<std::mutex> lock(imuMutex_);
    return reading_;
}

void YeiTarget::UpdateSettings(IVRSettings* settings) {
    if (!settings) return;
    std::lock_guard<std::mutex> lock(imuMutex_);
    ReloadImuSettings(settings);
}

// The rigid id is ignored: the one sensor answers for every id.
bool YeiTarget::GetPose(uint32_t, Pose& pose) {
    std::lock_guard<std::mutex> lock(imuMutex_);
    if (!reading_) return false;
    return imu::FillPoseFromRings(pipeline_.rings, true, pose);
}

// Unlike GetPose, history is appended even while not reading.
void YeiTarget::GetPoseHistory(uint32_t, std::vector<PoseSample>& samples) {
    std::lock_guard<std::mutex> lock(imuMutex_);
    imu::AppendPoseHistory(pipeline_.rings, samples);
}

void YeiTarget::SetYawCorrection(float degrees) {
    std::lock_guard<std::mutex> lock(imuMutex_);
    pipeline_.yawCorrectionDeg = degrees;
}

}  // namespace qarnix
