// The operating system's sensor interface, as far as the inertial sources use it: a sensor
// manager that lists sensors by category; sensors with typed properties, a report interval,
// an event sink and data reports fetched on demand. Result codes, identifiers and value types
// keep the system's own values, so the sources read like they would on the original platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qarnix::platform::sensors {

using HResult = int32_t;

inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;  // success, but not everything was done (a property failed)
inline constexpr HResult kNoInterface = HResult(0x80004002);
inline constexpr HResult kPointer = HResult(0x80004003);
inline constexpr HResult kFail = HResult(0x80004005);
inline constexpr HResult kAccessDenied = HResult(0x80070005);
inline constexpr HResult kInvalidArg = HResult(0x80070057);
inline constexpr HResult kNotFound = HResult(0x80070490);
inline constexpr HResult kAccessDisabledByPolicy = HResult(0x800704EC);
inline constexpr HResult kNoData = HResult(0x800700E8);

inline bool Failed(HResult result) { return result < 0; }

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0, data3 = 0;
    uint8_t data4[8] = {};
    friend bool operator==(const Guid&, const Guid&) = default;
};

struct PropertyKey {
    Guid formatId;
    uint32_t pid = 0;
    friend bool operator==(const PropertyKey&, const PropertyKey&) = default;
};

// Value types, numbered like the system's variant types.
enum class VarType : uint16_t {
    Empty = 0,
    Int32 = 3,
    Double = 5,
    Error = 10,  // an HResult: the per-property result of a property change
    UInt32 = 19,
    Text = 31,
    Guid = 72,
};

// One typed value. Reading it as another type than it holds fails.
class PropValue {
public:
    PropValue() = default;
    static PropValue UInt32(uint32_t v);
    static PropValue Int32(int32_t v);
    static PropValue Double(double v);
    static PropValue Error(HResult v);
    static PropValue Text(std::string v);
    static PropValue OfGuid(const Guid& v);

    VarType Type() const { return type_; }
    bool AsUInt32(uint32_t* out) const;
    bool AsError(HResult* out) const;
    bool AsText(std::string* out) const;
    bool AsGuid(Guid* out) const;

private:
    VarType type_ = VarType::Empty;
    uint64_t bits_ = 0;  // the numeric types and the error code
    std::string text_;
    Guid guid_;
};

// A set of property values keyed by property key (a property change and its per-key results).
class PropertyValues {
public:
    void Set(const PropertyKey& key, PropValue value);
    // Null when the key is not in the set.
    const PropValue* Find(const PropertyKey& key) const;
    const std::vector<std::pair<PropertyKey, PropValue>>& Entries() const { return entries_; }

private:
    std::vector<std::pair<PropertyKey, PropValue>> entries_;
};

class DataReport {
public:
    virtual ~DataReport() = default;
    // kNotFound when the report has no value for the key.
    virtual HResult GetSensorValue(const PropertyKey& key, PropValue* value) const = 0;
};

enum class SensorState : uint32_t { Ready = 0, NotAvailable, NoData, Initializing, AccessDenied, Error };

class Sensor;

// What a sensor calls when it has news. Reference counted; a sensor holds a reference on its
// sink while the sink is set. The first three operations are the system's object basics.
class SensorEvents {
public:
    virtual HResult QueryInterface(const Guid& interfaceId, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual HResult OnStateChanged(Sensor* sensor, SensorState state) = 0;
    virtual HResult OnDataUpdated(Sensor* sensor, DataReport* report) = 0;
    virtual HResult OnEvent(Sensor* sensor, const Guid& eventId, const PropertyValues* eventData) = 0;
    virtual HResult OnLeave(const Guid& sensorId) = 0;

protected:
    ~SensorEvents() = default;  // objects go with their last Release
};

class Sensor {
public:
    virtual ~Sensor() = default;
    // kNotFound when the sensor has no such property.
    virtual HResult GetProperty(const PropertyKey& key, PropValue* value) = 0;
    // Applies the values; *results receives one entry per key, an Error value for each key that
    // failed (the call then returns kFalse).
    virtual HResult SetProperties(const PropertyValues& values, PropertyValues* results) = 0;
    // Null clears the sink. When it returns, the old sink gets no further calls.
    virtual HResult SetEventSink(SensorEvents* sink) = 0;
    // The sensor's current data. Fails (kNoData) when the sensor has none to give within a
    // short bounded wait.
    virtual HResult GetData(std::unique_ptr<DataReport>* report) = 0;
};

class SensorManager {
public:
    virtual ~SensorManager() = default;
    // kNotFound (and an empty list) when no sensor of the category is present.
    virtual HResult GetSensorsByCategory(const Guid& category, std::vector<std::shared_ptr<Sensor>>* sensors) = 0;
};

class SensorApi {
public:
    virtual ~SensorApi() = default;
    // Per-thread set-up and tear-down of the interface (balanced calls).
    virtual HResult Initialize() = 0;
    virtual void Uninitialize() = 0;
    // kAccessDisabledByPolicy when the system's policy refuses sensor access.
    virtual HResult CreateSensorManager(std::unique_ptr<SensorManager>* manager) = 0;
};

// The process's sensor interface: the installed one, else the built-in simulated sensor.
std::shared_ptr<SensorApi> CurrentSensorApi();
// Installs an interface (null restores the built-in one); returns the previous installed one.
std::shared_ptr<SensorApi> InstallSensorApi(std::shared_ptr<SensorApi> api);

// Identifiers of the system's object model and of the standard sensor properties.
inline constexpr Guid kUnknownInterfaceId{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid kSensorEventsInterfaceId{0x5D8DCC91, 0x4641, 0x47E7, {0xB7, 0xC3, 0xB7, 0x4F, 0x48, 0xA6, 0xC3, 0x91}};
inline constexpr Guid kSensorCategoryAll{0xC317C286, 0xC468, 0x4288, {0x99, 0x75, 0xD4, 0xC4, 0x58, 0x7C, 0x44, 0x2C}};
inline constexpr Guid kSensorPropertyFormat{0x7F8383EC, 0xD3EC, 0x495C, {0xA8, 0xCF, 0xB8, 0xBB, 0xE8, 0x5C, 0x29, 0x20}};
inline constexpr PropertyKey kPropertyType{kSensorPropertyFormat, 2};
inline constexpr PropertyKey kPropertyManufacturer{kSensorPropertyFormat, 6};
inline constexpr PropertyKey kPropertyModel{kSensorPropertyFormat, 7};
inline constexpr PropertyKey kPropertyMinReportInterval{kSensorPropertyFormat, 12};
inline constexpr PropertyKey kPropertyCurrentReportInterval{kSensorPropertyFormat, 13};

}  // namespace qarnix::platform::sensors
