// VRTrackingSystemsFusion: a rigid body whose pose is computed from two sources together.
#pragma once

#include "qarnix/tracking.h"

namespace qarnix {

class VRTrackingSystemsFusion {
public:
    virtual ~VRTrackingSystemsFusion() = default;
    virtual bool GetPose(Pose& pose) = 0;
};

}  // namespace qarnix
