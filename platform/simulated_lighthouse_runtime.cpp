// Scripted devices answering the Lighthouse runtime's calls.
#include "platform/simulated_lighthouse_runtime.h"

#include <algorithm>
#include <cstring>

#include "math/mat4.h"
#include "platform/clock.h"

namespace qarnix::platform {

namespace {

// An empty window list never matches.
bool InAnyWindow(const std::vector<TimeWindow>& windows, double seconds)
{
    return std::any_of(windows.begin(), windows.end(), [&](const TimeWindow& w) { return w.Contains(seconds); });
}

// Builds the rigid transform from the sample's orientation and position, then keeps its top three
// rows as the 3×4 float matrix the runtime's poses use.
LighthouseMatrix34 PoseMatrix(const DeviceMotionSample& s)
{
    const Quatd q{s.orientation[0], s.orientation[1], s.orientation[2], s.orientation[3]};
    const Mat4d r = RigidTransform(q, Vec3d{s.position[0], s.position[1], s.position[2]});
    LighthouseMatrix34 out{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) out.m[row][col] = float(r.m[row][col]);
    }
    return out;
}

}  // namespace

SimulatedLighthouseRuntime::SimulatedLighthouseRuntime(SimulatedLighthouseScript script,
                                                       std::function<double()> clockSeconds)
    : script_(std::move(script)), clock_(std::move(clockSeconds))
{
    // Without a clock, time counts from construction: an advance of kCounterFrequency counter
    // ticks reads as 1.0 s.
    if (!clock_) {
        const int64_t start = CounterNow();
        clock_ = [start] { return double(CounterNow() - start) / double(kCounterFrequency); };
    }
}

uint32_t SimulatedLighthouseRuntime::VR_InitInternal(int32_t* error, int32_t applicationType)
{
    std::lock_guard lock(mutex_);
    // The application type is recorded even when the scripted init fails. A failed init returns
    // token 0 and is not counted as active.
    calls_.applicationType = applicationType;
    if (script_.initError != kLighthouseInitNone) {
        if (error) *error = script_.initError;
        return 0;
    }
    if (error) *error = kLighthouseInitNone;
    ++activeInits_;
    ++calls_.inits;
    // Tokens count up from 1 across successful inits, so the second one returns 2.
    return ++lastToken_;
}

void SimulatedLighthouseRuntime::VR_ShutdownInternal()
{
    std::lock_guard lock(mutex_);
    ++calls_.shutdowns;
    // Every shutdown is counted, but the active count never drops below zero, so extra shutdowns
    // do not disable a later init.
    if (activeInits_ > 0) --activeInits_;
}

bool SimulatedLighthouseRuntime::VR_IsInterfaceVersionValid(const char* version)
{
    std::lock_guard lock(mutex_);
    return script_.interfaceVersionValid && version && std::strcmp(version, kLighthouseSystemInterfaceVersion) == 0;
}

void* SimulatedLighthouseRuntime::VR_GetGenericInterface(const char* version, int32_t* error)
{
    std::lock_guard lock(mutex_);
    // The interface is handed out only while at least one init is active and the exact version
    // string is asked for.
    if (activeInits_ == 0 || !script_.interfaceVersionValid || !version ||
        std::strcmp(version, kLighthouseSystemInterfaceVersion) != 0) {
        if (error) *error = kLighthouseInitInterfaceNotFound;
        return nullptr;
    }
    if (error) *error = kLighthouseInitNone;
    return static_cast<LighthouseDeviceSystem*>(this);
}

SimulatedLighthouseRuntime::Calls SimulatedLighthouseRuntime::Observed() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

// Takes no lock itself; each caller shown holds mutex_. A device with no connected windows is
// connected at all times. An invalid class or an index past kLighthouseMaxDevices counts as
// absent.
const SimulatedLighthouseDevice* SimulatedLighthouseRuntime::ConnectedDevice(uint32_t index, double seconds) const
{
    if (index >= kLighthouseMaxDevices) return nullptr;
    const SimulatedLighthouseDevice& device = script_.devices[index];
    if (device.deviceClass == kLighthouseDeviceClassInvalid) return nullptr;
    if (!device.connected.empty() && !InAnyWindow(device.connected, seconds)) return nullptr;
    return &device;
}

void SimulatedLighthouseRuntime::GetDeviceToAbsoluteTrackingPose(int32_t origin, float predictionSeconds,
                                                                 LighthouseDevicePose* poses, uint32_t count)
{
    std::lock_guard lock(mutex_);
    // The call and its arguments are recorded even when poses is null.
    ++calls_.poseRequests;
    calls_.origin = origin;
    calls_.predictionSeconds = predictionSeconds;
    if (!poses) return;
    const double now = clock_();
    for (uint32_t index = 0; index < count; ++index) {
        LighthouseDevicePose& pose = poses[index];
        // Each slot is cleared first, so absent devices and indices past the script read as not
        // connected.
        pose = LighthouseDevicePose{};
        const SimulatedLighthouseDevice* device = ConnectedDevice(index, now);
        if (!device) continue;
        // The runtime extrapolates to the time the caller asked for.
        const DeviceMotionSample sample = device->motion ? device->motion(now + predictionSeconds) : DeviceMotionSample{};
        pose.deviceToAbsoluteTracking = PoseMatrix(sample);
        for (int i = 0; i < 3; ++i) {
            pose.velocity[i] = float(sample.velocity[i]);
            pose.angularVelocity[i] = float(sample.angularVelocity[i]);
        }
        pose.deviceIsConnected = true;
        // Validity and connection are judged at the current time, while motion is sampled at now
        // plus the prediction: with now 3.0 and 0.02 s that is motion(3.02).
        pose.poseIsValid = !InAnyWindow(device->invalid, now);
        pose.trackingResult = pose.poseIsValid ? kLighthouseTrackingRunning : kLighthouseTrackingLost;
    }
}

bool SimulatedLighthouseRuntime::IsTrackedDeviceConnected(uint32_t index)
{
    std::lock_guard lock(mutex_);
    return ConnectedDevice(index, clock_()) != nullptr;
}

int32_t SimulatedLighthouseRuntime::GetTrackedDeviceClass(uint32_t index)
{
    std::lock_guard lock(mutex_);
    // The scripted class is reported whether or not the device is connected at this moment.
    return index < kLighthouseMaxDevices ? script_.devices[index].deviceClass : kLighthouseDeviceClassInvalid;
}

uint32_t SimulatedLighthouseRuntime::GetStringTrackedDeviceProperty(uint32_t index, int32_t property, char* value,
                                                                    uint32_t size, int32_t* error)
{
    std::lock_guard lock(mutex_);
    // The buffer is emptied first, so it holds an empty string on every failure path.
    if (value && size > 0) value[0] = '\0';
    if (index >= kLighthouseMaxDevices || script_.devices[index].deviceClass == kLighthouseDeviceClassInvalid) {
        if (error) *error = kLighthousePropertyUnknownDevice;
        return 0;
    }
    if (property != kLighthousePropertySerialNumber) {
        if (error) *error = kLighthousePropertyUnknownProperty;
        return 0;
    }
    const std::string& serial = script_.devices[index].serial;
    // An empty serial needs 0 bytes and succeeds without writing. "AB" needs 3, so with size 2 it
    // reports kLighthousePropertyBufferTooSmall and returns 3.
    const uint32_t needed = serial.empty() ? 0 : uint32_t(serial.size() + 1);
    // A value that does not fit is not written: the caller learns the length it needs.
    if (needed > size) {
        if (error) *error = kLighthousePropertyBufferTooSmall;
        return needed;
    }
    if (needed > 0) std::memcpy(value, serial.c_str(), needed);
    if (error) *error = kLighthousePropertySuccess;
    return needed;
}

bool SimulatedLighthouseRuntime::GetControllerState(uint32_t index, LighthouseControllerState* state,
                                                    uint32_t stateSize)
{
    std::lock_guard lock(mutex_);
    // A size that differs from this build's struct is refused.
    if (!state || stateSize != sizeof(LighthouseControllerState)) return false;
    const double now = clock_();
    const SimulatedLighthouseDevice* device = ConnectedDevice(index, now);
    if (!device || !device->controllerStateReadable) return false;
    *state = LighthouseControllerState{};
    // One packet counter is shared by all devices and rises only on successful reads.
    state->packetNumber = ++packetNumber_;
    for (const ButtonPress& press : device->presses) {
        // Each scripted press sets its bit while its window contains the current time; bits of
        // overlapping presses accumulate.
        if (press.window.Contains(now)) state->buttonPressed |= uint64_t{1} << press.bit;
    }
    return true;
}

}  // namespace qarnix::platform
