// Command-line parsing and help text of QarnixSystem.
#include "tools/qarnix_system/options.h"

#include <cstdio>
#include <cstring>

#include "tools/qarnix_system/system_config.h"

namespace qarnix::system {

namespace {
// This is a printf format with two %s, filled by the program name and then the model list. A
// literal percent sign added to the text must be written as %%.
constexpr const char* kUsage =
    "Usage: %s [options]\n"
    "\n"
    "The Qarnix background process: owns the (simulated) headset and answers the\n"
    "runtime library of every VR application over the QarnixPipe socket in the IPC\n"
    "directory ($XDG_RUNTIME_DIR, else /tmp/qarnix-<uid>). Started without options\n"
    "by the library when an application initialises and none is running.\n"
    "\n"
    "Options:\n"
    "  -c, --config FILE    JSON configuration: {\"HmdModel\": \"RazuduSim\", \"VrStatus\": 1,\n"
    "                       \"DirectMode\": true, \"LeftDisplayId\": 1, \"RightDisplayId\": 2,\n"
    "                       \"SingleSurfaceDisplayId\": 0, \"Bounds\": [[x, z], ...] (play area\n"
    "                       in millimetres)} (every key optional)\n"
    "                       Simulated displays (the display driver of every application\n"
    "                       enumerates them, from QarnixDisplays.json in the IPC directory):\n"
    "                       \"DisplayRefreshHz\": lowers the vertical-blank rate below the\n"
    "                       model's (60), so that a software rasteriser can keep pace;\n"
    "                       \"DisplayPhaseOffsetUs\": how far each further display's vertical\n"
    "                       blank lags the previous one (default 200);\n"
    "                       \"DriverDisplayIds\": [ids] the driver has, when they should differ\n"
    "                       from the identifiers above (default: the same)\n"
    "  -m, --hmd MODEL      simulated headset model: %s (default RazuduSim;\n"
    "                       replaces the configuration's \"HmdModel\", not its other keys)\n"
    "  -l, --log-file PATH  log file (default QarnixSystem.log in the IPC directory)\n"
    "  -f, --foreground     also write the log to standard error\n"
    "  -v, --verbose        log every request\n"
    "  -h, --help           show this help\n"
    "\n"
    "SIGTERM or SIGINT stops it cleanly; the socket and lock file are removed.\n";

// Only whole-word matches count. Combined flags such as -fv and the --config=FILE form are unknown
// options.
bool Is(const char* arg, const char* shortName, const char* longName) {
    return std::strcmp(arg, shortName) == 0 || std::strcmp(arg, longName) == 0;
}
}  // namespace

// Parsing starts after the program name, and a later occurrence of an option overwrites an earlier
// one. With "-m Rev1 -m Rev3", hmdModel ends as Rev3. Fields never named keep the caller's values.
// --help does not stop the scan, so "-h --bogus" still fails.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Takes the next argument as the value and advances i, so the loop skips it. Anything is
        // accepted as a value: "-c -v" reads "-v" as the file name.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *error = std::string("missing value after ") + arg;
                return false;
            }
            *out = argv[++i];
            return true;
        };
        if (Is(arg, "-h", "--help")) {
            options->help = true;
        } else if (Is(arg, "-f", "--foreground")) {
            options->foreground = true;
        } else if (Is(arg, "-v", "--verbose")) {
            options->verbose = true;
        } else if (Is(arg, "-c", "--config")) {
            if (!value(&options->configFile)) return false;
        } else if (Is(arg, "-m", "--hmd")) {
            if (!value(&options->hmdModel)) return false;
        } else if (Is(arg, "-l", "--log-file")) {
            if (!value(&options->logFile)) return false;
        } else {
            *error = std::string("unknown option ") + arg;
            return false;
        }
    }
    return true;
}

// The model names fill the second %s of kUsage.
void PrintUsage(const char* program) { std::printf(kUsage, program, KnownModels().c_str()); }

}  // namespace qarnix::system
