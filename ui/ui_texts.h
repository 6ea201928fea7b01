// Texts of the user interface service and its layers: log category and messages.
#pragma once

namespace qarnix {

// Category that the service's SdkLog and Guarded calls use.
inline constexpr const char* kUserInterfaceCategory = "UserInterface";
inline constexpr const char* kDeviceUtilsCategory = "DeviceUtils";

// Logged by CreateOverlay before InitUserInterface has succeeded; the call then returns
// NotInitialized.
inline constexpr const char* kMsgOverlayBeforeInit =
    "Attempting to create overlay before user interface system was initialized!";
// Logged by SetOverlayTexture, which returns NotFound in that case.
inline constexpr const char* kMsgUiRendererNotInitialized = "Renderer not initialized.";
inline constexpr const char* kMsgOverlayNotFound = "Overlay not found.";
inline constexpr const char* kMsgVrRendererNotInitialized = "The VR renderer has not been initialized.";
inline constexpr const char* kMsgRendererInitFailed = "Failed to initialize the renderer.";
inline constexpr const char* kMsgUiNotInitialized = "User Interface not initialized.";
// A warning from RefreshBounds, which then leaves the bounds unchanged.
inline constexpr const char* kMsgBoundsLayerMissing = "Bounds compositor layer is not initialized.";
// The first %s is the operation's name, the second the model name.
inline constexpr const char* kMsgModelLoadFailed = "(%s) Could not load the hardware model \"%s\".";
// The second %s is "HUD" or "bounds", whichever layer failed.
inline constexpr const char* kMsgLayerSetupFailed = "(%s) Could not create the resources of the %s layer.";
inline constexpr const char* kMsgRiPathTooLong = "Given directory is too long to use for DeviceRenderInfo.";
inline constexpr const char* kMsgRiMalformed = "\"%s\" is not a usable device render info file: %s.";

// Settings the service reads at initialisation.
inline constexpr const char* kKeyForceDrawBounds = "Rendering/ForceDrawBounds";
// The distance is applied only when the force key reads true.
inline constexpr const char* kKeyForcedBoundsFadeDistance = "Rendering/ForcedBoundsFadeDistance";

// Below the SDK directory.
inline constexpr const char* kHardwareModelDirectory = "SDK_Assets/Hardware/";

}  // namespace qarnix
