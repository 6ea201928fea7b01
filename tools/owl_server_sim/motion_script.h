// The simulator's motion script: how each rigid body moves, the cameras and the
// wireless input devices the simulated server reports.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "owl/item.h"

namespace qarnix::owlsim {

// A rigid body going round a horizontal circle while turning about the vertical axis
// (platform::CirclePath, in millimetres).
struct RigidMotion {
    float center[3] = {0.0f, 1600.0f, 0.0f};  // millimetres
    float radiusMm = 100.0f;
    float periodS = 4.0f;          // one lap
    float yawDegPerS = 45.0f;
    float cond = 10.0f;            // reported condition
};

struct SimCamera {
    OWL::Camera record;
    bool rfid = false;
};

struct MotionScript {
    float frequency = 960.0f;
    std::map<uint32_t, RigidMotion> rigids;  // by tracker id; others use the default motion
    RigidMotion defaultMotion;
    std::vector<SimCamera> cameras;
    std::vector<OWL::Input> inputs;

    OWL::Rigid RigidAt(uint32_t trackerId, int64_t timeMs) const;
};

// Lines: "rate <Hz>", "rigid <id> <cx> <cy> <cz> <radius> <period s> <yaw deg/s> [cond]",
// "camera <id> <x> <y> <z> <qw> <qx> <qy> <qz> [rfid]", "input <hw id> <hex bytes>";
// '#' starts a comment. False with a message naming the line on a malformed line.
bool ParseMotionScript(const std::string& text, MotionScript& script, std::string& error);

}  // namespace qarnix::owlsim
