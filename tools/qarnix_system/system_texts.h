// Log texts of QarnixSystem.
#pragma once

namespace qarnix::system {

// Category name for the log lines, passed as a plain string with no format fields.
inline constexpr const char* kCategorySystem = "QarnixSystem";
// File names as plain strings with no format fields; any directory they are placed in comes from
// the caller.
inline constexpr const char* kLogFileName = "QarnixSystem.log";
inline constexpr const char* kLockFileName = "QarnixSystem.lock";

// Format fields, in order: three strings, the last being what the service runs on.
inline constexpr const char* kLogStarting = "Starting %s for headset model \"%s\" on %s.";
inline constexpr const char* kLogLibraryInit = "Library initialisation returned %i (%s).";
inline constexpr const char* kLogServing = "Serving requests.";
// One integer field for the signal number.
inline constexpr const char* kLogStopping = "Stopping on signal %i.";
inline constexpr const char* kLogPipeRemoved = "The pipe socket was removed; stopping.";
inline constexpr const char* kLogStopped = "Stopped.";
inline constexpr const char* kLogForeignUser = "Refused a client of user %u (pid %i).";
// The first field is a signed pid and the second an unsigned pid, so the two values may come from
// different sources.
inline constexpr const char* kLogConnectPidMismatch = "Refused connect from pid %i naming pid %u.";
inline constexpr const char* kLogConnected = "Client %u connected (pid %i).";
inline constexpr const char* kLogNoClientIds = "No client id left for pid %i.";
inline constexpr const char* kLogDisconnected = "Client %u disconnected (pid %i).";
// Fields in order: an unsigned message number, a signed pid, then an unsigned client number.
inline constexpr const char* kLogUnknownClient = "Message %u from pid %i names client %u, which is not its own.";
inline constexpr const char* kLogClientRejoined = "Client %u (pid %i) is known again from its tracking state.";
inline constexpr const char* kLogTrackingState = "Client %u: headset tracking %s.";
// Fields in order: message number, header value, pid.
inline constexpr const char* kLogBadRequest = "Refused message %u with header %u from pid %i.";
inline constexpr const char* kLogRequest = "Message %u from pid %i, client byte %u.";
inline constexpr const char* kLogNoRequest = "A client (pid %i) sent no complete message.";
inline constexpr const char* kLogSdkFromExecutable = "QARNIX_SDK not set; using %s.";

// Three unsigned fields in order: bytes of settings, segment size, then bounds point count.
inline constexpr const char* kLogSegmentsPublished =
    "Published %u bytes of settings in a segment of %u bytes, and %u bounds points.";
inline constexpr const char* kLogSettingsReloaded = "Took the committed settings (result %i).";
inline constexpr const char* kLogSettingsNotSaved = "Could not save the committed settings to %s.";
inline constexpr const char* kLogBoundsNotPublished = "Could not publish the bounds.";
inline constexpr const char* kLogHmdFileWritten = "Wrote the HMD settings file of the simulated headset: %s.";
inline constexpr const char* kLogHmdFileNotWritten = "Could not write the HMD settings file %s.";
// Fields in order: an unsigned display count, a rate printed with three decimals, and a string.
inline constexpr const char* kLogDisplaysPublished = "Plugged in %u simulated displays at %.3f Hz: %s.";
inline constexpr const char* kLogDisplaysNotPublished = "Could not describe the simulated displays: %s.";

}  // namespace qarnix::system
