// The error texts of the OWL context.
#pragma once

namespace OWL::Text {

// Each text begins with its severity, "error: " or "fatal: ". Only the invalid-device text is
// fatal.
inline constexpr const char* kClosedContext = "error: Closed context";
inline constexpr const char* kBusy = "error: busy";
inline constexpr const char* kInvalidDevice = "fatal: invalid device";
inline constexpr const char* kConnectionTimedOut = "error: Connection timed out";
inline constexpr const char* kTimedOut = "error: timed out";
inline constexpr const char* kPermissionDenied = "error: permission denied";
// Unlike the other texts, this one ends in ": ", ready for more text to follow.
inline constexpr const char* kInvalidCommandId = "error: invalid command id: ";
inline constexpr const char* kLocalFilterUnavailable = "error: local filters are not available";
inline constexpr const char* kEmptyMarkerList = "error: no markers to assign";

}  // namespace OWL::Text
