// The application's hands: the input devices the runtime registers (QARNIX_OPENXR_INPUT_DEVICES,
// the first the left hand) and the tracked body that carries each. A Lighthouse controller is
// its own tracker: its description's name is the serial number a Lighthouse rigid body is bound
// by. Other devices (a PhaseSpace wand) are carried by the body of the tracking configuration
// file QARNIX_OPENXR_HAND_BODIES names for their hand.
#pragma once
#include <array>
#include <cstdint>

#include <openxr/openxr.h>

#include "openxr/interaction_profile.h"

namespace qarnix::openxr {

struct HandBody {
    bool linked = false;
    uint32_t rigidId = 0;  // the tracking service's rigid body
};

using HandBodies = std::array<HandBody, kHands>;

// Registers the hands' input devices and adds the rigid bodies that carry them; needs the
// library started and its tracking set up.
HandBodies RegisterHands();

// The hand's body in the stage frame (OpenXR axes, metres) predicted `predictionMs` ahead;
// false when the hand has no body or its body is not tracked now.
bool LocateHand(const HandBody& hand, uint32_t predictionMs, XrPosef* pose);

}  // namespace qarnix::openxr
