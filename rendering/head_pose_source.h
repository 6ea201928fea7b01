// Where the compositors and the late latcher read the newest head pose: the tracking
// service's in the product, a scripted head in tests and benchmarks.
#pragma once

#include <cstdint>
#include <functional>

#include "qarnix/tracking.h"

namespace qarnix {

// The newest head pose predicted by predictionMs; false when there is none.
using HeadPoseSource = std::function<bool(Pose* pose, uint32_t predictionMs)>;

}  // namespace qarnix
