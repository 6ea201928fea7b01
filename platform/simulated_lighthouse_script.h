// The script of the simulated Lighthouse runtime: which devices exist in which slots,
// how they move, when they are connected, valid and pressed, and which failures the
// runtime reports.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/device_motion.h"
#include "platform/lighthouse_runtime.h"

namespace qarnix::platform {

// [from, until) in seconds of the runtime's clock.
struct TimeWindow {
    double from = 0.0;
    double until = 0.0;
    bool Contains(double seconds) const { return seconds >= from && seconds < until; }
};

struct ButtonPress {
    int bit = 0;  // 0 to 63 of the pressed-buttons word
    TimeWindow window;
};

struct SimulatedLighthouseDevice {
    int32_t deviceClass = kLighthouseDeviceClassInvalid;  // invalid: the slot is empty
    std::string serial;
    DeviceMotion motion;                 // empty: at rest at the origin
    std::vector<TimeWindow> connected;   // empty: always connected
    std::vector<TimeWindow> invalid;     // connected, but the pose is not valid
    std::vector<ButtonPress> presses;
    bool controllerStateReadable = true;
};

struct SimulatedLighthouseScript {
    std::array<SimulatedLighthouseDevice, kLighthouseMaxDevices> devices;
    int32_t initError = kLighthouseInitNone;  // reported by every init
    bool interfaceVersionValid = true;
};

// One statement per line, '#' starts a comment; positions in metres, times in seconds:
//   device <slot> <class> <serial>
//   still <slot> <x> <y> <z> [<qx> <qy> <qz> <qw>]
//   circle <slot> <centre x> <y> <z> <radius> <seconds per lap> <yaw degrees per second>
//          [<start qx> <qy> <qz> <qw>]
//   connected <slot> <from> <until>      (a device without these lines is always connected)
//   invalid <slot> <from> <until>
//   press <slot> <bit> <from> <until>
//   nostate <slot>                       (its controller state cannot be read)
//   fail init <error>  |  fail interface
// "-" as <until> means for ever. False with a message naming the line on a bad line.
bool ParseLighthouseScript(const std::string& text, SimulatedLighthouseScript& script, std::string& error);

// The script of the built-in runtime when none is named: a headset, a tracker with the
// serial of the SDK's example serial file, and a controller whose trigger bit goes down
// from 1 s to 2 s.
const char* DefaultLighthouseScriptText();

}  // namespace qarnix::platform
