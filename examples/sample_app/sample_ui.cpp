// Overlays and hardware models come with the user interface service; a runtime without it
// leaves the application running without the panel.
#include "sample_ui.h"

#include <cstdio>

namespace sample {

bool PlaceInfoPanel(const TextImage& panel) {
    std::printf("overlay: this runtime has no user interface service; the %ux%u panel is not shown\n", panel.width,
                panel.height);
    return false;
}

bool LoadControllerModel() {
    std::printf("hardware model: this runtime has no user interface service\n");
    return false;
}

}  // namespace sample
