// The sample application's use of the user interface service: an information panel as an
// overlay in front of the viewer, and the model of a tracked controller.
#pragma once

#include "text_image.h"

namespace sample {

// Shows `panel` about a metre in front of the viewer's starting position; false when the
// runtime offers no user interface service.
bool PlaceInfoPanel(const TextImage& panel);
// Loads the hardware model of the headset's controller; false when it could not be loaded.
bool LoadControllerModel();

}  // namespace sample
