// Motion script parsing and evaluation.
#include "tools/owl_server_sim/motion_script.h"

#include <cstdlib>
#include <sstream>

#include "platform/device_motion.h"

namespace qarnix::owlsim {

namespace {

// Copies the motion into a platform CirclePath and samples it at timeMs / 1000 seconds, so rigid
// poses depend only on the time.
OWL::Rigid MotionAt(const RigidMotion& m, uint32_t id, int64_t timeMs) {
    platform::CirclePath path;
    for (int i = 0; i < 3; ++i) path.centre[i] = m.center[i];
    path.radius = m.radiusMm;
    path.periodS = m.periodS;
    path.yawDegPerS = m.yawDegPerS;
    const platform::DeviceMotionSample s = platform::CircleAt(path, double(timeMs) / 1000.0);
    OWL::Rigid r;
    r.id = id;
    r.time = timeMs;
    for (int i = 0; i < 3; ++i) r.pose[i] = float(s.position[i]);
    // The sample stores the quaternion with w at index 3, while the OWL pose wants w first.
    r.pose[3] = float(s.orientation[3]);  // w, then x, y, z
    r.pose[4] = float(s.orientation[0]);
    r.pose[5] = float(s.orientation[1]);
    r.pose[6] = float(s.orientation[2]);
    r.cond = m.cond;
    return r;
}

}  // namespace

// Tracker ids without their own rigid line move with defaultMotion.
OWL::Rigid MotionScript::RigidAt(uint32_t trackerId, int64_t timeMs) const {
    auto it = rigids.find(trackerId);
    return MotionAt(it == rigids.end() ? defaultMotion : it->second, trackerId, timeMs);
}

namespace {

// Reads pairs of hex digits and appends to out without clearing it. Odd length is rejected, and an
// empty string succeeds with no bytes.
bool ParseHex(const std::string& hex, std::vector<uint8_t>& out) {
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        std::string byte = hex.substr(i, 2);
        unsigned long v = std::strtoul(byte.c_str(), &end, 16);
        // Rejects a pair whose second character is not a hex digit, such as "1g".
        if (*end) return false;
        out.push_back(uint8_t(v));
    }
    return true;
}

}  // namespace

bool ParseMotionScript(const std::string& text, MotionScript& script, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    // number counts lines from 1 for the error message.
    for (int number = 1; std::getline(lines, line); ++number) {
        // Everything from '#' on is dropped before tokenising, and blank or comment-only lines are
        // skipped.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        bool ok = false;
        if (word == "rate") {
            // A zero or negative rate fails the line.
            ok = bool(in >> script.frequency) && script.frequency > 0;
        } else if (word == "rigid") {
            uint32_t id = 0;
            RigidMotion m;
            ok = bool(in >> id >> m.center[0] >> m.center[1] >> m.center[2] >> m.radiusMm >> m.periodS >> m.yawDegPerS);
            // The condition is optional; when it is missing, the default condition is used. A
            // repeated rigid id replaces the earlier entry.
            if (ok && !(in >> m.cond)) m.cond = RigidMotion{}.cond;
            if (ok) script.rigids[id] = m;
        } else if (word == "camera") {
            SimCamera c;
            auto& p = c.record.pose;
            ok = bool(in >> c.record.id >> p[0] >> p[1] >> p[2] >> p[3] >> p[4] >> p[5] >> p[6]);
            std::string flag;
            // Any trailing word other than "rfid" leaves rfid false. Camera conditions are always
            // set to 1.
            if (ok && in >> flag) c.rfid = flag == "rfid";
            c.record.cond = 1.0f;
            if (ok) script.cameras.push_back(c);
        } else if (word == "input") {
            std::string hw, hex;
            OWL::Input input;
            ok = bool(in >> hw >> hex) && ParseHex(hex, input.data);
            if (ok) {
                // Base 0 accepts decimal, 0x-prefixed hex or 0-prefixed octal hardware ids.
                input.hwId = std::strtoull(hw.c_str(), nullptr, 0);
                script.inputs.push_back(input);
            }
        }
        // An unknown keyword fails too, because ok stays false. Lines before the failing one have
        // already been applied to script.
        if (!ok) {
            error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace qarnix::owlsim
