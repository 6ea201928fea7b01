// The process-wide render parameters.
#include "rendering/render_parameters.h"

namespace qarnix {

RenderParameters& SharedRenderParameters() {
    static RenderParameters parameters = kDualProjectionDefaults;
    return parameters;
}

}  // namespace qarnix
