// Settings keys and log texts of the rendering service, each in one place.
#pragma once

namespace qarnix {

// Settings keys under "Rendering/": the interpupillary distance, fading on tracking loss, logging,
// front-buffer rendering and the scan slice and chunk counts.
inline constexpr const char* kKeyIpd = "Rendering/IPD";
inline constexpr const char* kKeyFadeOnTrackingLoss = "Rendering/FadeOnTrackingLoss";
inline constexpr const char* kKeyFadeOutDuration = "Rendering/FadeOutDuration";
inline constexpr const char* kKeyFadeInWait = "Rendering/FadeInWait";
inline constexpr const char* kKeyVerboseLog = "Rendering/VerboseLog";
inline constexpr const char* kKeyFrontBufferRendering = "Rendering/IsFrontBufferRendering";
inline constexpr const char* kKeyScanSliceNum = "Rendering/ScanSliceNum";
inline constexpr const char* kKeyScanChunkNum = "Rendering/ScanChunkNum";
inline constexpr const char* kKeyScanChunkInterval = "Rendering/ScanChunkInterval";
// Unlike the keys above, this one is outside the "Rendering/" group.
inline constexpr const char* kKeyMainWindowVisible = "Qarnix/IsMainWindowVisible";
inline constexpr const char* kKeyHmdName = "Name";  // of the HMD settings

inline constexpr const char* kMsgHmdNameMissing = "The HMD name is not specified.";
// Takes the HMD name as its one argument.
inline constexpr const char* kMsgUnknownHmd = "Unknown HMD spec found for \"%s\" defined in the HMD settings file.";
inline constexpr const char* kMsgSetupFailed =
    "Failed to setup the VR renderer for the current HMD's configuration settings.";
inline constexpr const char* kMsgInitFailed = "Failed to initialize the VR renderer.  Internal error occurred.";
// Takes the mesh file name.
inline constexpr const char* kMsgMeshLoadFailed = "Failed to load distortion mesh \"%s\".";
inline constexpr const char* kMsgCaptureTargetFailed = "Failed to create screen capture RT.";
inline constexpr const char* kMsgNoCompositorChoice = "Selected compositor is not implented";
// The log category used for kMsgNoCompositorChoice.
inline constexpr const char* kCompositorChoiceCategory = "VRRendering";
// Logged by ValidView and ValidGeometry for any bad view index.
inline constexpr const char* kMsgBadView = "Current compositor doesn't support this eye.";
inline constexpr const char* kMsgUnknownConvention = "Unknown matrix convention.";
// Logged when GetRecommendedRenderTargetSize falls back to the 0xFFFFFFFF sentinel.
inline constexpr const char* kMsgRendererNotInitialized = "VR Renderer not initialized.";
inline constexpr const char* kMsgNoRenderer = "Renderer not initialized.";
// Logged by GetDisplaySpecs at info level.
inline constexpr const char* kMsgNoSpecs = "Could not detect the HMD specs!";
inline constexpr const char* kMsgNoCompositor = "Compositor not initialized!";
// A printf format: its %.3f needs a double argument.
inline constexpr const char* kMsgUpdatedIpd = "Updated IPD to %.3f";
// Takes three doubles, which SetNeckModel passes as converted floats.
inline constexpr const char* kMsgNeckModel = "Setting neck model to [%.3f, %.3f, %.3f]";
inline constexpr const char* kMsgCapturePathTooLong = "Screen capture path \"%s\" is too long.";
inline constexpr const char* kMsgCaptureWriteFailed = "Could not write the screen capture to \"%s\".";
// Takes two strings.
inline constexpr const char* kMsgUnexpected = "(%s) Unexpected failure: %s";

}  // namespace qarnix
