// Hand-over of controller input from the tracking sources to the user-input service.
#include "input/publish_input.h"

namespace qarnix {

void PublishInput(uint32_t, const Pose&, const RawInput&) noexcept {}

void PublishLighthouseInput(const char*, const Pose&, const LighthouseButtons&) noexcept {}

}  // namespace qarnix
