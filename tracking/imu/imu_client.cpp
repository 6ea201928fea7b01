// Tuning loads of the IMU sources and the pose answers from the sample rings.
#include "tracking/imu/imu_client.h"

#include <algorithm>
#include <string>

#include "qarnix/settings.h"
#include "settings/settings_resolver.h"
#include "settings/vr_settings_impl.h"
#include "core/log.h"
#include "tracking/imu/imu_texts.h"

namespace qarnix {

namespace {

constexpr float kMillisecondsPerSecond = 1000.0f;
constexpr uint32_t kMicrosecondsPerMillisecond = 1000;
constexpr uint32_t kAveragedSamples = 4;
constexpr uint32_t kAverageAboveCount = 5;

std::string Key(const char* prefix, const char* name) { return std::string(prefix) + name; }

void ReadFloat(IVRSettings* s, const char* prefix, const char* name, float& value) {
    s->GetFloat(Key(prefix, name).c_str(), &value);
}

// Calibration of the sensor: the HMD settings file's value when it has one (looked up quietly:
// most headsets' files hold only some keys), else the main store's.
struct CalibrationReader {
    const VRSettingsImpl* hardware;
    IVRSettings* settings;
    const char* prefix;

    // A key counts as present in the hardware store only through its user layer.
    const nlohmann::json* Hardware(const std::string& key) const {
        return hardware ? FindSetting(hardware->UserLayer(), key) : nullptr;
    }
    void Float(const char* name, float& value) const {
        const std::string key = Key(prefix, name);
        const nlohmann::json* v = Hardware(key);
        // A hardware value that is not a number is ignored and the main store is read instead.
        if (v && v->is_number()) value = v->get<float>();
        else settings->GetFloat(key.c_str(), &value);
    }
    void Vec(const char* const names[3], Vec3& v) const {
        Float(names[0], v.x);
        Float(names[1], v.y);
        Float(names[2], v.z);
    }
    void String(const char* name, char* value, uint32_t size) const {
        const std::string key = Key(prefix, name);
        const nlohmann::json* v = Hardware(key);
        // The copy is cut to size-1 characters and terminated; with size 4, a hardware "zyxw"
        // becomes "zyx".
        if (v && v->is_string() && size > 0) {
            const std::string text = v->get<std::string>();
            const size_t n = std::min<size_t>(text.size(), size - 1);
            text.copy(value, n);
            value[n] = '\0';
        } else {
            settings->GetString(key.c_str(), value, size);
        }
    }
};

}  // namespace

ImuClient::ImuClient(const char* settingsPrefix, int32_t filterCount, const char* logCategory)
    : prefix_(settingsPrefix), filterCount_(filterCount), logCategory_(logCategory) {}

// The reference orientation is fetched before imuMutex_ is taken, so the lock covers only the
// pipeline step on the shared rings and filter state.
void ImuClient::HandleImuSample(const imu::ImuSample& sample) {
    const Quat reference = ImuReferenceOrientation();
    std::lock_guard<std::mutex> lock(imuMutex_);
    imu::ProcessImuSample(pipeline_, sample, reference);
}

// The filter index starts as Madgwick, so that value stands if the settings read leaves it
// untouched.
int32_t ImuClient::LoadFilter(IVRSettings* settings) {
    int32_t filter = imu::kFilterMadgwick;
    settings->GetInt32(Key(prefix_, imu::kKeyFilter).c_str(), &filter);
    // Any value outside 0..filterCount_-1 falls back to Madgwick; with filterCount_ 3, a stored 3
    // or -1 both become Madgwick.
    if (filter < 0 || filter >= filterCount_) filter = imu::kFilterMadgwick;
    pipeline_.tuning.filter = filter;
    return filter;
}

void ImuClient::ReadTuningGains(IVRSettings* s) {
    imu::ImuTuning& t = pipeline_.tuning;
    s->GetBool(Key(prefix_, imu::kKeyUseMagnetometer).c_str(), &t.useMagnetometer);
    ReadFloat(s, prefix_, imu::kKeyLowPassFactor, t.lowPassFactor);
    ReadFloat(s, prefix_, imu::kKeyMadgwickGain, t.madgwickGain);
    ReadFloat(s, prefix_, imu::kKeyMahonyTwoKp, t.mahonyTwoKp);
    ReadFloat(s, prefix_, imu::kKeyMahonyTwoKi, t.mahonyTwoKi);
    ReadFloat(s, prefix_, imu::kKeyBiasThresholdFactor, t.biasThresholdFactor);
    // The gains are capped after reading, so a stored value above kMahonyGainLimit is silently
    // replaced by the limit.
    t.mahonyTwoKp = std::min(t.mahonyTwoKp, imu::kMahonyGainLimit);
    t.mahonyTwoKi = std::min(t.mahonyTwoKi, imu::kMahonyGainLimit);
}

void ImuClient::LoadImuSettings(IVRSettings* s, const VRSettingsImpl* hardware) {
    imu::ImuTuning& t = pipeline_.tuning;
    // A null hardware store makes every calibration read go straight to the settings store.
    const CalibrationReader calibration{hardware, s, prefix_};
    calibration.Vec(imu::kKeysGyroBias, t.gyroBias);
    calibration.Vec(imu::kKeysAccelBias, t.accelBias);
    calibration.Vec(imu::kKeysMagnBias, t.magnBias);
    calibration.Vec(imu::kKeysMagnScale, t.magnScale);
    calibration.Float(imu::kKeyComDist, t.comDistMm);
    SdkLog(logCategory_, LogLevel_Info, imu::kLogComDist, double(t.comDistMm));
    ReadTuningGains(s);

    // The mounting rotation is built only on the first load; later loads and reloads keep it even
    // when the offset keys change.
    if (!mountingComputed_) {
        Vec3 offsets;
        calibration.Vec(imu::kKeysOffset, offsets);
        char order[kSettingsStringSize] = "xyz";
        calibration.String(imu::kKeyOffsetOrder, order, sizeof order);
        bool valid = true;
        t.mounting = imu::MountingRotation(offsets, order, &valid);
        if (!valid) SdkLog(imu::kLogCategoryYei, LogLevel_Error, "%s", imu::kLogInvalidOffsetOrder);
        mountingComputed_ = true;
    }
    // Every load restarts both filter gains at the warm-up value, whatever gains were just read.
    pipeline_.filter.beta = imu::kWarmUpGain;
    pipeline_.filter.twoKp = imu::kWarmUpGain;
}

void ImuClient::ReloadImuSettings(IVRSettings* s) {
    // A reload drops all stored samples and re-reads only the gains and switches; calibration,
    // filter choice and mounting stay as loaded.
    pipeline_.rings.Clear();
    ReadTuningGains(s);
}

namespace imu {

bool FillPoseFromRings(const ImuRings& r, bool averageAngularAcceleration, Pose& pose) {
    // With no stored sample the pose is left untouched.
    if (r.count == 0) return false;
    pose = Pose{};
    const uint32_t i = r.Newest();
    const Quat& q = r.orientation[i];
    pose.orientation[0] = q.x;
    pose.orientation[1] = q.y;
    pose.orientation[2] = q.z;
    pose.orientation[3] = q.w;
    // The rings hold per-second rates; multiplying by 1/1000 gives per-millisecond values.
    const Vec3 w = r.angularVelocity[i] * (1.0f / kMillisecondsPerSecond);
    pose.angularVelocity[0] = w.x;
    pose.angularVelocity[1] = w.y;
    pose.angularVelocity[2] = w.z;
    Vec3 alpha = r.angularChange[i];
    // Averaging needs more than five stored samples, so every averaged entry holds a real sample.
    if (averageAngularAcceleration && r.count > kAverageAboveCount) {
        alpha = {};
        for (uint32_t k = 0; k < kAveragedSamples; ++k)
            alpha = alpha + r.angularChange[(i + kImuRingSize - k) % kImuRingSize];
        alpha = alpha * (1.0f / float(kAveragedSamples));
    }
    // The per-millisecond scaling applies to both the single and the averaged value.
    alpha = alpha * (1.0f / kMillisecondsPerSecond);
    pose.angularAcceleration[0] = alpha.x;
    pose.angularAcceleration[1] = alpha.y;
    pose.angularAcceleration[2] = alpha.z;
    // Integer division truncates: 12345678 µs becomes 12345 ms.
    pose.timestamp = r.timestampUs[i] / kMicrosecondsPerMillisecond;
    return true;
}

void AppendPoseHistory(const ImuRings& r, std::vector<PoseSample>& samples) {
    if (r.count == 0) return;
    // All slots are appended even when fewer samples are stored, so unfilled slots join the
    // history.
    samples.reserve(samples.size() + kImuRingSize);
    for (uint32_t i = 0; i < kImuRingSize; ++i) {
        PoseSample s;
        s.timestamp = r.timestampUs[i] / kMicrosecondsPerMillisecond;
        s.orientation[0] = r.orientation[i].x;
        s.orientation[1] = r.orientation[i].y;
        s.orientation[2] = r.orientation[i].z;
        s.orientation[3] = r.orientation[i].w;
        const Vec3 w = r.angularVelocity[i] * (1.0f / kMillisecondsPerSecond);
        const Vec3 a = r.angularChange[i] * (1.0f / kMillisecondsPerSecond);
        s.angularVelocity[0] = w.x;
        s.angularVelocity[1] = w.y;
        s.angularVelocity[2] = w.z;
        s.angularAcceleration[0] = a.x;
        s.angularAcceleration[1] = a.y;
        s.angularAcceleration[2] = a.z;
        samples.push_back(s);
    }
    // The sort covers samples already in the vector; stable_sort keeps entries with equal
    // timestamps in their appended order.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const PoseSample& a, const PoseSample& b) { return a.timestamp < b.timestamp; });
}

}  // namespace imu
}  // namespace qarnix
