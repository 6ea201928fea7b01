// Typed property values, property sets, and the process's sensor interface.
#include "platform/sensor_api.h"

#include <cstring>
#include <mutex>

#include "platform/simulated_ite_sensor.h"

namespace qarnix::platform::sensors {

namespace {

// The mutex guards both pointers. An installed interface takes precedence; the built-in one is
// created on first need and kept, so every caller without an installation shares one simulated
// instance.
struct InstalledApi {
    std::mutex mutex;
    std::shared_ptr<SensorApi> installed;
    std::shared_ptr<SensorApi> builtIn;
};

// The function-local static is constructed on first use, and that construction is thread-safe.
InstalledApi& Installed() {
    static InstalledApi api;
    return api;
}

}  // namespace

PropValue PropValue::UInt32(uint32_t v) {
    PropValue p;
    p.type_ = VarType::UInt32;
    p.bits_ = v;
    return p;
}

// Stores the two's-complement bits, e.g. -1 becomes 0xFFFFFFFF; AsUInt32 still refuses it because
// the type is Int32.
PropValue PropValue::Int32(int32_t v) {
    PropValue p;
    p.type_ = VarType::Int32;
    p.bits_ = uint32_t(v);
    return p;
}

// Copies the double's raw 8 bytes into bits_.
PropValue PropValue::Double(double v) {
    PropValue p;
    p.type_ = VarType::Double;
    std::memcpy(&p.bits_, &v, sizeof v);
    return p;
}

PropValue PropValue::Error(HResult v) {
    PropValue p;
    p.type_ = VarType::Error;
    p.bits_ = uint32_t(v);
    return p;
}

PropValue PropValue::Text(std::string v) {
    PropValue p;
    p.type_ = VarType::Text;
    p.text_ = std::move(v);
    return p;
}

PropValue PropValue::OfGuid(const Guid& v) {
    PropValue p;
    p.type_ = VarType::Guid;
    p.guid_ = v;
    return p;
}

// Fails, leaving *out untouched, when the held type differs or `out` is null.
bool PropValue::AsUInt32(uint32_t* out) const {
    if (type_ != VarType::UInt32 || !out) return false;
    *out = uint32_t(bits_);
    return true;
}

bool PropValue::AsError(HResult* out) const {
    if (type_ != VarType::Error || !out) return false;
    *out = HResult(uint32_t(bits_));
    return true;
}

bool PropValue::AsText(std::string* out) const {
    if (type_ != VarType::Text || !out) return false;
    *out = text_;
    return true;
}

bool PropValue::AsGuid(Guid* out) const {
    if (type_ != VarType::Guid || !out) return false;
    *out = guid_;
    return true;
}

// An existing key keeps its position and gets the new value; a new key is appended, so keys stay
// unique and in first-insertion order.
void PropertyValues::Set(const PropertyKey& key, PropValue value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

// The returned pointer points into entries_; a later Set that appends can invalidate it.
const PropValue* PropertyValues::Find(const PropertyKey& key) const {
    for (const auto& entry : entries_)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

// Returns a shared copy, so the caller keeps the interface alive even if another is installed
// afterwards.
std::shared_ptr<SensorApi> CurrentSensorApi() {
    InstalledApi& api = Installed();
    std::lock_guard lock(api.mutex);
    if (api.installed) return api.installed;
    if (!api.builtIn) api.builtIn = std::make_shared<SimulatedSensorApi>();
    return api.builtIn;
}

std::shared_ptr<SensorApi> InstallSensorApi(std::shared_ptr<SensorApi> next) {
    InstalledApi& api = Installed();
    std::lock_guard lock(api.mutex);
    // Hands back the previously installed interface, never the built-in one; installing null makes
    // the next CurrentSensorApi fall back to the built-in.
    std::swap(api.installed, next);
    return next;
}

}  // namespace qarnix::platform::sensors
