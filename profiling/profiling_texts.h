// The texts the profiler writes: log category, warnings, the profile's name and format.
#pragma once

namespace qarnix::profiling {

// The log category under which the profiler's messages are logged.
inline constexpr const char* kCategory = "Profiling";

// None of these warning and error texts below holds a printf field except kErrorProfileOpen, which
// takes the profile file's name as its one string.
inline constexpr const char* kWarnClientGpuMarker =
    "Client GPU timestamps should be passed by the client using the SetTimestamp function.";
inline constexpr const char* kWarnLateSchedulingMarker =
    "Late scheduling timings should be set from the IVrScheduler class, not recorded through the profiler.";
inline constexpr const char* kWarnVSyncMarker =
    "VSync times should be acquired with GetDirectModeStatus through the VRConfig, not recorded through the "
    "profiler.";
inline constexpr const char* kWarnLateSchedulingValue =
    "LateScheduling values should be overriden using SetLateSchedulingInterval instead of this function (to keep "
    "the highest precision).";
inline constexpr const char* kWarnCpuFrequency =
    "The CPU Clock Frequency hasn't been registered yet. You need to record at least one CPU performance var to "
    "properly retrieve this value.";
inline constexpr const char* kWarnGpuFrequency =
    "The GPU Clock Frequency hasn't been registered yet. You need to record at least one GPU performance var to "
    "properly retrieve this value.";
inline constexpr const char* kWarnNoFrameEnded =
    "(GetFrameData) No frame has ended yet; the frame data holds zeros.";
inline constexpr const char* kErrorProfileOpen = "(WriteProfile) Could not open the profile file %s.";

// strftime-free on purpose: fields are year, month 1-12, day, hour, minute, second.
inline constexpr const char* kProfileFileName = "ProfileData_%04i.%02i.%02i-%02i.%02i.%02i.csv";
// The eleven column names match the eleven fields of kProfileLine in order; FormatProfile starts
// every profile with this header, so a profile with no frames to write is this line alone.
inline constexpr const char* kProfileHeader =
    "Frame Index, Game Start (ms), Game Complete CPU (ms), Game Complete GPU (ms), Queue Ahead (ms), Runtime "
    "Sample (ms), Runtime Complete (ms), VSync (ms), App Miss, Warp Miss, ASW Status\n";
// Queue Ahead is the literal NA, so the line takes ten arguments: the frame index as int, six
// millisecond values as doubles, then App Miss, Warp Miss and ASW Status as ints, in the order
// FormatProfile passes them.
inline constexpr const char* kProfileLine = "%d,%.3f,%.3f,%.3f,NA,%.3f,%.3f,%.3f,%d,%d,%d\n";

}  // namespace qarnix::profiling
