// IVRRendering: the rendering service (frame submission, fade, eye set-up).
#pragma once

#include <cstdint>

#include "qarnix/qarnix_api.h"
#include "qarnix/rendering_types.h"
#include "qarnix/shared_fence.h"

namespace qarnix {

class IVRRendering {
public:
    virtual ~IVRRendering() = default;
    // Fade control: losing tracking fades to black, regaining it fades back in.
    virtual void SetTrackingValid(bool valid) = 0;
    // Offset from the head's rotation centre to the eyes' centre, millimetres.
    virtual void SetNeckModel(float x, float y, float z) = 0;
};

}  // namespace qarnix
