// Reading the simulated Lighthouse runtime's script.
#include "platform/simulated_lighthouse_script.h"

#include <limits>
#include <sstream>

namespace qarnix::platform {

namespace {

// Parsed like any other script text: three devices in slots 0 to 2. Slot 0 stands still, slot 1
// circles with an explicit start orientation, and slot 2 circles with a press of bit 2 from 1 s
// until 2 s.
constexpr const char* kDefaultScript = R"(# The built-in simulated Lighthouse runtime.
device 0 1 LHR-HMD00001
still 0 0 1.7 0
# The tracker stands +90 degrees about X: upright as the Lighthouse source sees it.
device 1 3 LHR-0A1B2C3D
circle 1 0 1.65 0 0.15 6 30 0.70710678 0 0 0.70710678
device 2 2 LHR-C0A7E011
circle 2 0.3 1.1 -0.3 0.05 2 0
press 2 2 1 2
)";

bool ReadSlot(std::istream& in, size_t& slot)
{
    int value = -1;
    // Read as an int, so a negative slot is rejected rather than wrapped; valid slots run from 0
    // to kLighthouseMaxDevices - 1.
    if (!(in >> value) || value < 0 || value >= int(kLighthouseMaxDevices)) return false;
    slot = size_t(value);
    return true;
}

// An until of "-" gives an open window; otherwise the whole word must be a number no smaller than
// from, so "2s" fails. An until equal to from is accepted, but Contains then matches no time.
bool ReadWindow(std::istream& in, TimeWindow& window)
{
    std::string until;
    if (!(in >> window.from >> until)) return false;
    if (until == "-") {
        window.until = std::numeric_limits<double>::infinity();
        return true;
    }
    std::istringstream number(until);
    return bool(number >> window.until) && number.eof() && window.until >= window.from;
}

// Four more numbers, or none at all.
bool ReadOptionalOrientation(std::istream& in, double orientation[4])
{
    // A missing first number keeps the caller's default orientation but leaves the stream failed,
    // which ParseLighthouseScript clears; once one number is read, the other three are required.
    if (!(in >> orientation[0])) return true;
    return bool(in >> orientation[1] >> orientation[2] >> orientation[3]);
}

// fail takes no slot; every other word reads its slot first, so an unknown word fails. Repeated
// device, still or circle lines overwrite the earlier ones, while connected, invalid and press
// lines accumulate.
bool ReadStatement(const std::string& word, std::istream& in, SimulatedLighthouseScript& script)
{
    if (word == "fail") {
        std::string what;
        if (!(in >> what)) return false;
        if (what == "interface") {
            script.interfaceVersionValid = false;
            return true;
        }
        return what == "init" && bool(in >> script.initError) && script.initError != kLighthouseInitNone;
    }
    size_t slot = 0;
    if (!ReadSlot(in, slot)) return false;
    SimulatedLighthouseDevice& device = script.devices[slot];
    if (word == "device") {
        return bool(in >> device.deviceClass >> device.serial);
    }
    if (word == "still") {
        double position[3] = {};
        double orientation[4] = {0.0, 0.0, 0.0, 1.0};
        if (!(in >> position[0] >> position[1] >> position[2]) || !ReadOptionalOrientation(in, orientation)) {
            return false;
        }
        device.motion = StillMotion(position, orientation);
        return true;
    }
    if (word == "circle") {
        CirclePath path;
        if (!(in >> path.centre[0] >> path.centre[1] >> path.centre[2] >> path.radius >> path.periodS >>
              path.yawDegPerS) ||
            !ReadOptionalOrientation(in, path.start)) {
            return false;
        }
        device.motion = CircleMotion(path);
        return true;
    }
    if (word == "connected" || word == "invalid") {
        TimeWindow window;
        if (!ReadWindow(in, window)) return false;
        (word == "connected" ? device.connected : device.invalid).push_back(window);
        return true;
    }
    if (word == "press") {
        ButtonPress press;
        if (!(in >> press.bit) || press.bit < 0 || press.bit > 63 || !ReadWindow(in, press.window)) return false;
        device.presses.push_back(press);
        return true;
    }
    if (word == "nostate") {
        device.controllerStateReadable = false;
        return true;
    }
    return false;
}

}  // namespace

bool ParseLighthouseScript(const std::string& text, SimulatedLighthouseScript& script, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Everything from '#' on is dropped, so a comment may follow a statement; blank lines are
        // skipped but still counted.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string word, rest;
        if (!(in >> word)) continue;
        // Clearing before the leftover check keeps a failbit from an omitted orientation from
        // hiding extra words. Statements read before a bad line stay in script.
        if (!ReadStatement(word, in, script) || (in.clear(), in >> rest)) {
            error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

const char* DefaultLighthouseScriptText() { return kDefaultScript; }

}  // namespace qarnix::platform
