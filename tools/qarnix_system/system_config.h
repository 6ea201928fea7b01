// What QarnixSystem serves: the simulated headset model, its displays and the reported status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system_link/system_message.h"

namespace qarnix::system {

// One point of the play-area polygon, in millimetres on the floor.
struct BoundsPoint {
    float x = 0;
    float z = 0;
};

struct SystemConfig {
    std::string hmdModel = "RazuduSim";
    uint8_t vrStatus = 1;  // ready
    HmdInfoRecord hmdInfo;
    // A 3 m square around the origin unless the configuration says otherwise.
    std::vector<BoundsPoint> bounds{{-1500, -1500}, {1500, -1500}, {1500, 1500}, {-1500, 1500}};
};

// The built-in description of a headset model; false for an unknown model.
bool ConfigForModel(const std::string& model, SystemConfig* config);

// Reads a JSON configuration file over `config` (keys it lacks keep their value).
bool LoadConfigFile(const std::string& path, SystemConfig* config, std::string* error);

// The names of the known headset models, comma separated (for --help).
std::string KnownModels();

}  // namespace qarnix::system
