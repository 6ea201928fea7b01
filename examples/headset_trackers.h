// The optical markers of the headset and of a hand controller as PhaseSpace trackers files
// (positions in millimetres).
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

inline std::string ControllerTrackersDocument(int trackerId) {
    return R"({"trackers": [{"id": )" + std::to_string(trackerId) + R"(, "markers": [
        {"id": 0, "name": "ring front", "options": "pos=0,20,-50"},
        {"id": 1, "name": "ring left", "options": "pos=-50,20,0"},
        {"id": 2, "name": "ring right", "options": "pos=50,20,0"}]}]})";
}

}  // namespace demo
