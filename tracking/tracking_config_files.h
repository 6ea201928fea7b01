// The tracking configuration files: PhaseSpace trackers files (the markers of an
// optical rigid body) and Lighthouse serial files.
#pragma once

#include <cstdint>
#include <string>

#include "qarnix/tracking.h"

namespace qarnix {

// Reads a whole configuration file; a relative path is taken below sdkDirectory.
// A missing file logs a warning and yields false.
bool OpenConfigFile(const std::string& sdkDirectory, const char* path, std::string& text);

// "pos=x,y,z" with exactly three numbers; anything else yields false.
bool ParseMarkerOptions(const std::string& options, float position[3]);

// Fills at most kMaxRigidBodyMarkers markers from a trackers file's text; count
// becomes the number of markers in the file (never above the room in `markers`).
bool MarkersFromTrackersJson(const std::string& text, RigidBodyMarker* markers, uint32_t& count);
bool MarkersFromTrackersFile(const std::string& sdkDirectory, const char* path, RigidBodyMarker* markers,
                             uint32_t& count);

// The serial number at "Tracking" → "Lighthouse" → "SerialNumber", copied into a
// buffer of kLighthouseSerialSize bytes.
bool SerialFromLighthouseJson(const char* jsonText, char* serial);

}  // namespace qarnix
