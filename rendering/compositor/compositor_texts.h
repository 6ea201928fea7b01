// Log categories and texts of the compositors.
#pragma once

namespace qarnix {

// Log category names of the direct compositors.
inline constexpr const char* kCategoryDualProjection = "DD_DualProj_Compositor";
inline constexpr const char* kCategorySingleProjection = "DD_SingleProj_Compositor";
inline constexpr const char* kCategoryOneSurface = "TD_DualProj_Compositor";

inline constexpr const char* kMsgNotDirectMode =
    "Trying to run direct mode compositor in a non-direct mode VR configuration!";
inline constexpr const char* kMsgLateLatcherFailed = "Failed to initialize the late latcher!";
// The master and synchronizer texts take the two vote counts, left then right, as ints.
inline constexpr const char* kMsgLeftMaster = "Using left display as master (%i %i)";
inline constexpr const char* kMsgRightMaster = "Using right display as master (%i %i)";
inline constexpr const char* kMsgLeftSynchronizer = "Using left display as synchronizer (%i %i)";
inline constexpr const char* kMsgRightSynchronizer = "Using right display as synchronizer (%i %i)";
// Filled with the configured slice and chunk numbers. The beam-racing constructor logs it when
// either is below 1.
inline constexpr const char* kMsgNoScanBands =
    "Beam racing needs at least one slice and one chunk (Rendering/ScanSliceNum %i, Rendering/ScanChunkNum %i).";
// Takes the missed count as an int, then the measured interval and the frame period in
// milliseconds as doubles.
inline constexpr const char* kMsgMissedVSyncs = "!!Missed %i VSyncs!! (%.3f delta > %.3f freq)";

}  // namespace qarnix
