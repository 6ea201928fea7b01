// PhaseSpaceCameraList: the optical source's cameras as the tracking service reads them.
#pragma once

#include <cstdint>

#include "qarnix/tracking.h"

namespace qarnix {

// Implemented by the PhaseSpace source next to VRTrackingSystem; the tracking
// service finds it on the source with dynamic_cast.
class PhaseSpaceCameraList {
public:
    virtual ~PhaseSpaceCameraList() = default;
    virtual uint32_t GetCameraCount() = 0;
    // False when index is not below the count; else copies the camera's pose and RFID flag.
    virtual bool GetCamera(uint32_t index, Pose& pose, bool& hasRfid) = 0;
};

}  // namespace qarnix
