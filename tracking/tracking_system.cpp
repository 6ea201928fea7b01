// Defaults of the source operations, the pose record file and the processing-time average.
#include "tracking/tracking_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/log.h"

namespace qarnix {

namespace {

// Category under which the open failure and the recording notice below are logged.
constexpr const char* kLogCategory = "Logger";
constexpr const char* kMsgOpenFailed = "Failed to open file: %s. (HRESULT: %lu)";
constexpr const char* kMsgRecording = "Now recording pose info to file: %s.";
constexpr mode_t kRecordFileMode = 0644;  // others may read the record while it grows
// Works as a wrap-around mask only because kProcessingTimeSlots is a power of two. With 64 slots
// it is 63, so index 63 plus 1 wraps to 0.
constexpr uint32_t kRingMask = kProcessingTimeSlots - 1;
// Has to stay equal to 1 / kProcessingTimeSlots, because GetAverageProcessingTime multiplies by it
// instead of dividing by the slot count.
constexpr float kInverseSlots = 0.015625f;  // 1 / 64
// Nine lines; every float printed at its widest still fits.
constexpr size_t kPoseBlockSize = 4096;

}  // namespace

// Releases the descriptor opened by StartRecording. Copying is deleted, so only one object ever
// closes it.
VRTrackingSystem::~VRTrackingSystem()
{
    if (recordFile_ >= 0) {
        close(recordFile_);
    }
}

// Defaults for sources that do not override them: adding and removing rigid bodies succeed without
// doing anything, and IsPoseValid reports no valid pose.
bool VRTrackingSystem::AddRigidBody(uint32_t, const std::vector<RigidBodyMarker>&) { return true; }
bool VRTrackingSystem::RemoveRigidBody(uint32_t) { return true; }
void VRTrackingSystem::Update() {}
void VRTrackingSystem::SetRigidBodyFilter(bool, const std::set<uint32_t>&) {}
bool VRTrackingSystem::IsPoseValid(uint32_t) { return false; }
void VRTrackingSystem::GetPoseHistory(uint32_t, std::vector<PoseSample>&) {}
void VRTrackingSystem::SetHmdFilterEnabled(bool) {}
void VRTrackingSystem::SetYawCorrection(float) {}
void VRTrackingSystem::SetPredictionTime(uint32_t) {}
bool VRTrackingSystem::SetRigidSettings(uint32_t, const char*) { return true; }

// Writes all four components under referenceMutex_, so ReferenceOrientation on a reader thread
// never sees half of an old quaternion and half of a new one.
void VRTrackingSystem::SetReferenceOrientation(const float& x, const float& y, const float& z, const float& w)
{
    std::lock_guard lock(referenceMutex_);
    referenceOrientation_[0] = x;
    referenceOrientation_[1] = y;
    referenceOrientation_[2] = z;
    referenceOrientation_[3] = w;
}

void VRTrackingSystem::ReferenceOrientation(float out[4]) const
{
    std::lock_guard lock(referenceMutex_);
    for (int i = 0; i < 4; ++i) {
        out[i] = referenceOrientation_[i];
    }
}

// Any earlier file is closed first, so a null or empty name simply stops recording.
void VRTrackingSystem::StartRecording(const char* fileName)
{
    if (recordFile_ >= 0) {
        close(recordFile_);
        recordFile_ = -1;
    }
    if (fileName == nullptr || fileName[0] == '\0') {
        return;
    }
    // O_APPEND keeps each block one atomic write at the end, across runs too.
    int fd = open(fileName, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kRecordFileMode);
    if (fd < 0) {
        // errno is cast to unsigned long to match the %lu in kMsgOpenFailed.
        SdkLog(kLogCategory, LogLevel_Error, kMsgOpenFailed, fileName, static_cast<unsigned long>(errno));
        return;
    }
    recordFile_ = fd;
    SdkLog(kLogCategory, LogLevel_Info, kMsgRecording, fileName);
}

// snprintf returns the length it wanted to write, which can exceed size. The result is clamped to
// the bytes actually stored: with size 4096 and n of 5000 it returns 4095, and with size 0 it
// returns 0.
size_t FormatPoseBlock(char* buffer, size_t size, uint32_t rigidId, const Pose& p, float timeToProcessMs)
{
    int n = std::snprintf(buffer, size,
        "Log Pose for rigid %u04:\n"
        "Time to process:      %4.2f ms\n"
        "Timestamp:            %llu\n"
        "Orientation:          [%+1.6f, %+1.6f, %+1.6f, %+1.6f]\n"
        "Position:             [%+5.4f, %+5.4f, %+5.4f]\n"
        "Velocity:             [%+5.4f, %+5.4f, %+5.4f]\n"
        "Acceleration:         [%+5.4f, %+5.4f, %+5.4f]\n"
        "Angular Velocity:     [%+2.4f, %+2.4f, %+2.4f]\n"
        "Angular Acceleration: [%+2.4f, %+2.4f, %+2.4f]\n",
        rigidId, static_cast<double>(timeToProcessMs), static_cast<unsigned long long>(p.timestamp),
        double(p.orientation[0]), double(p.orientation[1]), double(p.orientation[2]), double(p.orientation[3]),
        double(p.position[0]), double(p.position[1]), double(p.position[2]),
        double(p.velocity[0]), double(p.velocity[1]), double(p.velocity[2]),
        double(p.acceleration[0]), double(p.acceleration[1]), double(p.acceleration[2]),
        double(p.angularVelocity[0]), double(p.angularVelocity[1]), double(p.angularVelocity[2]),
        double(p.angularAcceleration[0]), double(p.angularAcceleration[1]), double(p.angularAcceleration[2]));
    // A negative result means a formatting error, so an empty block is reported.
    if (n < 0) {
        return 0;
    }
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : (size == 0 ? 0 : size - 1);
}

void VRTrackingSystem::LogPose(uint32_t rigidId, const Pose& pose, float timeToProcessMs)
{
    if (recordFile_ < 0) {
        return;
    }
    // A stack buffer; the clamp in FormatPoseBlock keeps length within it even if the text were
    // ever truncated.
    char block[kPoseBlockSize];
    size_t length = FormatPoseBlock(block, sizeof(block), rigidId, pose, timeToProcessMs);
    // A failed write is ignored: recording must never disturb tracking.
    ssize_t written = write(recordFile_, block, length);
    (void)written;
}

void VRTrackingSystem::AddProcessingTime(float milliseconds)
{
    // Keeps a running sum: the value about to be overwritten is subtracted and the new one added.
    // Example: sum 10.0, slot 2.0, new value 3.0 gives a sum of 11.0.
    processingTimeSum_ = processingTimeSum_ - processingTimes_[processingTimeIndex_] + milliseconds;
    processingTimes_[processingTimeIndex_] = milliseconds;
    processingTimeIndex_ = (processingTimeIndex_ + 1) & kRingMask;
}

float VRTrackingSystem::GetAverageProcessingTime() const
{
    // Always divides by 64, however many samples have arrived. A single sample of 6.4 ms gives an
    // average of 0.1.
    return processingTimeSum_ * kInverseSlots;
}

}  // namespace qarnix
