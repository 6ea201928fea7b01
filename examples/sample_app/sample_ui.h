// The sample application's use of the user interface service: an information panel as an
// overlay in front of the viewer, and the model of a tracked controller.
#pragma once

#include <cstdint>

#include "qarnix/qarnix.h"
#include "text_image.h"

namespace sample {

// Shows `panel` about a metre in front of a head at `head` (tracking space; its heading only:
// the panel stands upright at eye height, facing the viewer). False when it could not be shown.
bool PlaceInfoPanel(const TextImage& panel, const qarnix::Pose& head);
// Shows the controller's hardware model wherever the rigid body `rigidId` is tracked.
bool ShowControllerModel(uint32_t rigidId);

}  // namespace sample
