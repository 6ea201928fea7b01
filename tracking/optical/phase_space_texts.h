// Settings keys and log texts of the PhaseSpace source.
#pragma once

namespace qarnix::phasespace {

// Passed as the category of every SdkLog call the PhaseSpace source makes.
inline constexpr const char* kLogCategory = "PhaseSpace";

// Init reads this address and the IsSlave flag before connecting; a missing setting leaves the
// address empty.
inline constexpr const char* kKeyIpAddress = "Tracking/PhaseSpace/IpAddress";
inline constexpr const char* kKeyIsSlave = "Tracking/PhaseSpace/IsSlave";
inline constexpr const char* kKeyOriginX = "Tracking/PhaseSpace/Origin_X";
inline constexpr const char* kKeyOriginY = "Tracking/PhaseSpace/Origin_Y";
inline constexpr const char* kKeyOriginZ = "Tracking/PhaseSpace/Origin_Z";
// The PhaseSpace keys all share the Tracking/PhaseSpace prefix; the HMD rigid id key below sits
// one level up, under Tracking, next to the other tracking settings.
inline constexpr const char* kKeyMinRigidCond = "Tracking/PhaseSpace/MinRigidCond";
inline constexpr const char* kKeyFrequency = "Tracking/PhaseSpace/Frequency";
inline constexpr const char* kKeyPeriod = "Tracking/PhaseSpace/Period";
inline constexpr const char* kKeyFilterOptions = "Tracking/PhaseSpace/FilterOptions";
// These three keys match the fields of LowPassSettings: a squared-distance threshold, an easing
// factor and a rotation threshold in degrees².
inline constexpr const char* kKeyPosLowPassThresh = "Tracking/PhaseSpace/PosLowPassThresh";
inline constexpr const char* kKeyRotLowPassFactor = "Tracking/PhaseSpace/RotLowPassFactor";
inline constexpr const char* kKeyRotLowPassThresh = "Tracking/PhaseSpace/RotLowPassThresh";
inline constexpr const char* kKeyHmdRigidId = "Tracking/HmdRigidId";

// The %i here expects an int, which is why the rigid id is cast to int before logging.
inline constexpr const char* kLogRemovingRigid = "Removing Rigid Body with id: %i.";
inline constexpr const char* kLogAutoDetect = "Missing ip address setting or ip address is wrong, try to auto-detect.";
inline constexpr const char* kLogConnectedTo = "Connected to OWL server at ip address \"%s\".";
inline constexpr const char* kLogRetryAsMaster = "PhaseSpace cannot initialize:  trying again as master.";
inline constexpr const char* kLogStarted = "PhaseSpace started.";
inline constexpr const char* kLogContextNotOpen = "Failed to open a context to Phasespace server";
inline constexpr const char* kLogCannotInitialize =
    "PhaseSpace cannot initialize:  failed to start OWL or/and cannot reach server.";
inline constexpr const char* kLogScanning = "Scanning for IP address.";
inline constexpr const char* kLogFoundServer = "Found OWL Server at \"%s\".";
// %zu expects a size_t count; passing any other integer type to it is undefined behaviour.
inline constexpr const char* kLogFoundServers = "Found %zu OWL Servers.";
// Takes two C strings, in the order of the two %s.
inline constexpr const char* kLogServerError = "Error: %s: %s";
// GetPose logs this text and GetPoseHistory logs the shorter one after it, both through a "%s"
// format, so any percent sign in them is printed as is.
inline constexpr const char* kLogPoseClosed = "PhaseSpace:  OWL context closed, cannot reach server.";
inline constexpr const char* kLogHistoryClosed = "OWL context closed, cannot reach server.";
inline constexpr const char* kLogFrequency = "Frequency is set to %i.";
inline constexpr const char* kLogPeriod = "Period is set to %i.";
inline constexpr const char* kLogNoFilter = "Could not set filter.";
inline constexpr const char* kLogNoFrequency = "Could not set frequency.";
inline constexpr const char* kLogAddClosed = "Failed to add rigid. PhaseSpace connection is closed.";
inline constexpr const char* kLogAddNoMarkers = "Failed to add rigid. No markers given.";
inline constexpr const char* kLogAddSameTracker =
    "Failed to add rigid. A rigid body was already added with the same tracker id (%i).";
inline constexpr const char* kLogAddNoTracker = "Failed to add rigid.  PhaseSpace failed to create new tracker.";
inline constexpr const char* kLogAdding = "Adding PhaseSpace rigid body with id: %i.";
// The arguments must come in the order of the format: a size_t marker count, then an int tracker
// id.
inline constexpr const char* kLogAddingMarkers = "Rigid Body has %zu markers and has tracker id %i.";
inline constexpr const char* kLogAddMultipleTrackers =
    "Failed to add rigid. Tracking a rigid with multiple trackers isn't yet supported.";
inline constexpr const char* kLogAssignFailed = "Failed to Assign markers.";
// The %s receives the camera device's name as a C string.
inline constexpr const char* kLogCameraName = "Camera device \"%s\" has no decimal number as its name; skipped.";

// Texts sent to the server.
inline constexpr const char* kScanMessage = "Broadcast";
// Unlike the log texts, these strings go to the server, so changing one changes what the server
// receives and not only what is logged.
inline constexpr const char* kDefaultFilterName = "default_filter";
inline constexpr const char* kTrackerTypeRigid = "rigid";
inline constexpr const char* kCameraDeviceType = "camera";
inline constexpr const char* kRfidStatusWord = "rfid=";

}  // namespace qarnix::phasespace
