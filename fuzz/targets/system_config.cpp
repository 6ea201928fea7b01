// QarnixSystem's configuration file (its --config): read from a real file as QarnixSystem
// reads it at start; a file it takes must give a configuration it can serve.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/input_file.h"
#include "tools/qarnix_system/system_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& directory = qarnix::fuzz::ScratchDirectory();
    const std::string path = directory + "/config.json";
    qarnix::fuzz::WriteInputFile(path, data, size);
    qarnix::system::SystemConfig config;
    std::string error;
    if (!qarnix::system::LoadConfigFile(path, &config, &error)) {
        if (error.empty()) std::abort();  // a refused file says why
        return 0;
    }
    if (!(config.displays.refreshHz > 0.0) || config.displays.refreshHz > config.displays.modelRefreshHz) std::abort();
    (void)qarnix::system::DriverDisplayIds(config);
    return 0;
}
