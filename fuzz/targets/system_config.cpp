// QarnixSystem's configuration file (its --config): read from a real file as QarnixSystem
// reads it at start; a file it takes must give a configuration it can serve.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/qarnix_system/system_config.h"

namespace {

std::string g_directory;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/qarnix_fuzz_XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root == nullptr) std::abort();
    g_directory = root;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = g_directory + "/config.json";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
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
