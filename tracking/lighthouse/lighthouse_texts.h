// Settings keys and log texts of the Lighthouse source.
#pragma once

namespace qarnix::lighthouse {

// The client category tags LighthouseClient's messages and the system category LighthouseSystem's.
inline constexpr const char* kLogCategoryClient = "Lighthouse Tracking";
inline constexpr const char* kLogCategorySystem = "Lighthouse System";

inline constexpr const char* kLogNotSingleSerial =
    "Insufficient/Incorrect information given when attempting to add rigid body. Expected a single serial number.";
inline constexpr const char* kLogRigidExists = "Attempting to add a rigid that already exists.";
inline constexpr const char* kLogNoSerial = "Attempting to add rigid body without a serial number is not allowed.";
// Each %d in these texts receives an int, as the callers cast their unsigned ids.
inline constexpr const char* kLogSerialTaken =
    "Attempting to add a tracker whose serial number is already \t\t\t\t\t\t\t\tassociated with a rigid body %d";
inline constexpr const char* kLogAddFailed = "Unknown error occurred when adding rigid body %d";
inline constexpr const char* kLogRemoveUntracked = "Attempting to remove rigid that is not tracked.";
inline constexpr const char* kLogPoseUntracked = "Attempting to get pose for rigid with id %d, which is not tracked";
// This text takes no arguments and is passed through a "%s" format.
inline constexpr const char* kLogNoPoseYet =
    "Attempting to fetch pose for rigid, but tracking system has yet to report pose.";
inline constexpr const char* kLogInvalidPose = "Invalid pose found for rigid %d";
inline constexpr const char* kLogValidityUntracked =
    "Attempting to check pose validity of rigid %d, which is not tracked";
inline constexpr const char* kLogValidityNoPoseYet =
    "Attempting to check validity of pose for rigid %d, which has yet to receive pose from Lighthouse";
// %s receives the key prefix of the offending rotation and %d the rigid id; the message is logged
// on each read that finds a degenerate offset.
inline constexpr const char* kLogZeroRotation =
    "Rotation offset %s of rigid %d has zero length; using no rotation offset.";

// Index i of each key array fills component i, X, Y, Z and then W, in ReadVector and ReadRotation.
inline constexpr const char* kKeyPositionOffset[3] = {"Tracking/Lighthouse/PositionOffsetX",
                                                      "Tracking/Lighthouse/PositionOffsetY",
                                                      "Tracking/Lighthouse/PositionOffsetZ"};
// Position and rotation offsets are read from the program's settings store and so apply to every
// rigid alike.
inline constexpr const char* kKeyRotationOffset[4] = {
    "Tracking/Lighthouse/RotationOffsetX", "Tracking/Lighthouse/RotationOffsetY",
    "Tracking/Lighthouse/RotationOffsetZ", "Tracking/Lighthouse/RotationOffsetW"};
// Mount keys are read from the JSON given per rigid to SetRigidSettings.
inline constexpr const char* kKeyMountPositionOffset[3] = {"Tracking/Lighthouse/MountPositionOffsetX",
                                                           "Tracking/Lighthouse/MountPositionOffsetY",
                                                           "Tracking/Lighthouse/MountPositionOffsetZ"};
inline constexpr const char* kKeyMountRotation[4] = {
    "Tracking/Lighthouse/MountRotationX", "Tracking/Lighthouse/MountRotationY", "Tracking/Lighthouse/MountRotationZ",
    "Tracking/Lighthouse/MountRotationW"};

}  // namespace qarnix::lighthouse
