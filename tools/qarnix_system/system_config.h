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

// The simulated display hardware this QarnixSystem plugs in (what the display driver of every
// application process enumerates).
struct SimulatedDisplays {
    uint32_t width = 1440;
    uint32_t height = 2560;
    double modelRefreshHz = 60.0;  // the headset model's rate
    double refreshHz = 60.0;       // may be lowered, so that a software rasteriser keeps pace
    uint32_t phaseOffsetUs = 200;  // each further display's vertical blank lags the previous one
    // The driver's display identifiers; empty means those of the HMD information.
    std::vector<uint32_t> driverDisplayIds;
    bool driverDisplayIdsSet = false;
};

struct SystemConfig {
    std::string hmdModel = "RazuduSim";
    uint8_t vrStatus = 1;  // ready
    HmdInfoRecord hmdInfo;
    SimulatedDisplays displays;
    // A 3 m square around the origin unless the configuration says otherwise.
    std::vector<BoundsPoint> bounds{{-1500, -1500}, {1500, -1500}, {1500, 1500}, {-1500, 1500}};
};

// The built-in description of a headset model; false for an unknown model.
bool ConfigForModel(const std::string& model, SystemConfig* config);

// Reads a JSON configuration file over `config` (keys it lacks keep their value). With
// modelChosen (a model named on the command line) the file's "HmdModel" is checked but
// does not replace the model.
bool LoadConfigFile(const std::string& path, SystemConfig* config, std::string* error, bool modelChosen = false);

// The identifiers the simulated display driver has: DriverDisplayIds, else the HMD information's.
std::vector<uint32_t> DriverDisplayIds(const SystemConfig& config);

// The names of the known headset models, comma separated (for --help).
std::string KnownModels();

}  // namespace qarnix::system
