// The runtime that delivers Lighthouse trackers and controllers: its entry points
// and its system interface, reduced to the calls the Lighthouse source makes.
// Records keep the layout the source reads (80-byte poses, 64-byte controller states).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qarnix::platform {

inline constexpr const char* kLighthouseSystemInterfaceVersion = "IVRSystem_015";
inline constexpr uint32_t kLighthouseMaxDevices = 16;

inline constexpr int32_t kLighthouseApplicationBackground = 3;
inline constexpr int32_t kLighthouseOriginRawAndUncalibrated = 2;

inline constexpr int32_t kLighthouseDeviceClassInvalid = 0;
inline constexpr int32_t kLighthouseDeviceClassHmd = 1;
inline constexpr int32_t kLighthouseDeviceClassController = 2;
inline constexpr int32_t kLighthouseDeviceClassTracker = 3;

inline constexpr int32_t kLighthousePropertySerialNumber = 1002;
inline constexpr int32_t kLighthousePropertySuccess = 0;
inline constexpr int32_t kLighthousePropertyUnknownDevice = 1;
inline constexpr int32_t kLighthousePropertyUnknownProperty = 2;
inline constexpr int32_t kLighthousePropertyBufferTooSmall = 3;

inline constexpr int32_t kLighthouseInitNone = 0;
inline constexpr int32_t kLighthouseInitNoRuntime = 1;  // no usable runtime (for example a bad script)
inline constexpr int32_t kLighthouseInitInterfaceNotFound = 105;

inline constexpr int32_t kLighthouseTrackingUninitialized = 0;
inline constexpr int32_t kLighthouseTrackingRunning = 1;
inline constexpr int32_t kLighthouseTrackingLost = 2;

// Rotation in the left 3 × 3, translation (metres) in the fourth column, row-major.
struct LighthouseMatrix34 {
    float m[3][4];
};

struct LighthouseDevicePose {
    LighthouseMatrix34 deviceToAbsoluteTracking;
    float velocity[3];         // metres per second
    float angularVelocity[3];  // radians per second
    int32_t trackingResult;
    bool poseIsValid;
    bool deviceIsConnected;
};
static_assert(sizeof(LighthouseDevicePose) == 80);

struct LighthouseControllerAxis {
    float x;
    float y;
};

struct LighthouseControllerState {
    uint32_t packetNumber;
    uint64_t buttonPressed;  // one bit per button
    uint64_t buttonTouched;
    LighthouseControllerAxis axes[5];
};
static_assert(sizeof(LighthouseControllerState) == 64);
static_assert(offsetof(LighthouseControllerState, buttonPressed) == 8);

// The system interface ("IVRSystem_015").
class LighthouseDeviceSystem {
public:
    virtual ~LighthouseDeviceSystem() = default;
    // Fills `count` poses, the device pose predicted `predictionSeconds` ahead.
    virtual void GetDeviceToAbsoluteTrackingPose(int32_t origin, float predictionSeconds, LighthouseDevicePose* poses,
                                                 uint32_t count) = 0;
    virtual bool IsTrackedDeviceConnected(uint32_t index) = 0;
    virtual int32_t GetTrackedDeviceClass(uint32_t index) = 0;
    // Writes the value with its terminator when it fits in `size` bytes (else an empty text);
    // returns the length the whole value needs, terminator included, or 0 when there is none.
    virtual uint32_t GetStringTrackedDeviceProperty(uint32_t index, int32_t property, char* value, uint32_t size,
                                                    int32_t* error) = 0;
    virtual bool GetControllerState(uint32_t index, LighthouseControllerState* state, uint32_t stateSize) = 0;
};

// The runtime's entry points.
class LighthouseRuntime {
public:
    virtual ~LighthouseRuntime() = default;
    // A non-zero token and kLighthouseInitNone on success; every init is matched by a shut-down.
    virtual uint32_t VR_InitInternal(int32_t* error, int32_t applicationType) = 0;
    virtual void VR_ShutdownInternal() = 0;
    virtual bool VR_IsInterfaceVersionValid(const char* version) = 0;
    // The interface of that version, or null with *error set.
    virtual void* VR_GetGenericInterface(const char* version, int32_t* error) = 0;
};

// The runtime the Lighthouse source talks to: the installed one, else the built-in
// simulated runtime (its script from the file named by QARNIX_LIGHTHOUSE_SCRIPT, or
// the built-in default script).
LighthouseRuntime& LighthouseRuntimeInUse();

// Installs a runtime (null restores the built-in one); returns the previous installed one.
// The caller keeps ownership and keeps it alive while installed.
LighthouseRuntime* InstallLighthouseRuntime(LighthouseRuntime* runtime);

// Names the file the built-in simulated runtime reads its script from.
inline constexpr const char* kLighthouseScriptVariable = "QARNIX_LIGHTHOUSE_SCRIPT";

}  // namespace qarnix::platform
