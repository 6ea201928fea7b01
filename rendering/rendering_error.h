// The rendering result codes and the log categories of the rendering service and its interop.
#pragma once

#include "qarnix/rendering_types.h"

namespace qarnix {

inline constexpr const char* kRenderingCategory = "Rendering";
inline constexpr const char* kInteropCategory = "VR Interop";
inline constexpr const char* kFrameResourcesCategory = "Frame Resources";

}  // namespace qarnix
