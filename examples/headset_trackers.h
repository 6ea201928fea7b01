// The headset's optical markers as a PhaseSpace trackers file (positions in millimetres).
#pragma once

#include <string>

namespace demo {

inline std::string HeadsetTrackersDocument(int trackerId) {
    return R"({"trackers": [{"id": )" + std::to_string(trackerId) + R"(, "markers": [
        {"id": 0, "name": "front", "options": "pos=0,30,-90"},
        {"id": 1, "name": "left", "options": "pos=-80,20,-40"},
        {"id": 2, "name": "right", "options": "pos=80,20,-40"},
        {"id": 3, "name": "top", "options": "pos=0,95,0"}]}]})";
}

}  // namespace demo
