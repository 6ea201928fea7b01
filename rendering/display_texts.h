// The texts the renderer application and the display configurations report.
#pragma once

namespace qarnix::display_texts {

// Renderer application.
inline constexpr const char* kNoMode = "The VR renderer has no display mode; call Setup first.";
// This takes three unsigned arguments, one per display identifier, so the caller must pass all
// three.
inline constexpr const char* kSetupMixedIdentifiers =
    "A single-surface display cannot be combined with left and right displays (%u, %u, %u).";
inline constexpr const char* kCreateDevice = "Couldn't create the OpenGL device";
// The on and off texts come in pairs: the low-latency hint here, and the VR-process declaration in
// the next two lines.
inline constexpr const char* kLowLatencyOn = "NVAPI: Failed to turn on low latency device hint.";
inline constexpr const char* kLowLatencyOff = "NVAPI: Failed to turn off low latency device hint.";
inline constexpr const char* kDeclareVr = "NVAPI: Failed to declare the application as a VR process.";
inline constexpr const char* kUndeclareVr = "NVAPI: Failed to undeclare the application as a VR process.";
// This takes one unsigned argument, like kCreateSwapChain below it.
inline constexpr const char* kCreateWindow = "Couldn't create window %ul";
inline constexpr const char* kCreateSwapChain = "Couldn't create swap chain %ul";
inline constexpr const char* kConfigurationInvalid = "The display configuration could not be set up.";
// Displays 0, 1 and 2 here are kDisplayIndexLeft, kDisplayIndexRight and
// kDisplayIndexSingleSurface. A configuration needs either the first two or the third.
inline constexpr const char* kMissingSurfaces =
    "The display configuration has no surfaces for displays 0 and 1, or for display 2.";
inline constexpr const char* kDisplaysNotReleased = "The display driver did not release the displays in time.";

// Direct mode.
inline constexpr const char* kEnumerate = "Couldn't enumerate or detect the direct mode displays.";
inline constexpr const char* kDisplayHandle = "Couldn't get direct mode display handle";
// The NVerror value is printed in hexadecimal; kPrivateSurface and kSetMode take their argument
// the same way.
inline constexpr const char* kAcquire = "Failed to acquire display access with NVerror=0x%x.";
inline constexpr const char* kPrivateSurface = "Failed to create private surface with NVerror=0x%x.";
inline constexpr const char* kSetMode = "Failed to set mode with NVerror=0x%x.";
// The text itself announces the vsync-event attempt; kVsyncWaitable is the text for that attempt
// failing as well, with its status in hexadecimal.
inline constexpr const char* kPresentWaitable = "Failed to get present waitable object. Attempting using vsync event...";
inline constexpr const char* kVsyncWaitable = "Failed to get vsync waitable object with status=0x%x.";
inline constexpr const char* kNotificationsUnsupported = "Periodic frame notifications are not supported.";
inline constexpr const char* kCreateNotification = "Failed to create periodic frame notifications.";
inline constexpr const char* kAddBackbuffer = "Failed to add direct mode backbuffer texture to the renderer.";
// This ends in a newline, as kNotificationTimeout and kUpdateNotification do, and it names its
// method in the text.
inline constexpr const char* kPresentTimeout = "VrDirectConfiguration::WaitForEvent: Timeout waiting for Present event.\n";
inline constexpr const char* kNotificationTimeout =
    "VrDirectConfiguration::WaitForEvent: Timeout waiting for periodic frame notification event.\n";
// The present error is printed in hexadecimal.
inline constexpr const char* kPresentFailed = "Failed to present surface, with error=0x%x.";
inline constexpr const char* kUpdateNotification =
    "VrDirectConfiguration::UpdatePeriodicFrameNotification: Failed to update periodic frame notification.\n";
inline constexpr const char* kCreateLateLatch = "Failed to create late latch object.";

// Extended mode.
inline constexpr const char* kNoDesktopDisplay =
    "No desktop display %u of %ux%u found for the headset; extended mode needs it.";

}  // namespace qarnix::display_texts
