// What QarnixSystem serves: the simulated headset model, its displays and the reported status.
#pragma once

#include <cstdint>
#include <string>

#include "system_link/system_message.h"

namespace qarnix::system {

struct SystemConfig {
    std::string hmdModel = "RazuduSim";
    uint8_t vrStatus = 1;  // ready
    HmdInfoRecord hmdInfo;
};

// The built-in description of a headset model; false for an unknown model.
bool ConfigForModel(const std::string& model, SystemConfig* config);

// Reads a JSON configuration file over `config` (keys it lacks keep their value).
bool LoadConfigFile(const std::string& path, SystemConfig* config, std::string* error);

// The names of the known headset models, comma separated (for --help).
std::string KnownModels();

}  // namespace qarnix::system
