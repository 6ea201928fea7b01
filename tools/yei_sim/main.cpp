// qarnix_yei_sim: runs a simulated YEI 3-Space sensor on a pseudo-terminal (or on a given
// terminal) until interrupted, so that the runtime can track without the hardware.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/yei_sim/yei_simulator.h"

namespace {

// The only state shared with the signal handler; its sig_atomic_t type lets the handler write it
// while main reads it.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr const char* kUsage =
    "usage: qarnix_yei_sim [options]\n"
    "  --motion SPEC       still | yaw:<degrees per second> | file:<keyframes file>  (default still)\n"
    "                      keyframes file: lines \"seconds qx qy qz qw\", # comments\n"
    "  --attach PATH       speak on this terminal instead of creating a pseudo-terminal\n"
    "  --link PATH         also make PATH a symbolic link to the terminal\n"
    "  --unpaced           stream as fast as the terminal takes packets\n"
    "  --gyro-bias X,Y,Z   gyroscope bias, radians per second\n"
    "  --gyro-noise S      gyroscope noise standard deviation, radians per second\n"
    "  --accel-noise S     accelerometer noise standard deviation, g\n"
    "  --magn-noise S      magnetometer noise standard deviation, gauss\n"
    "  --seed N            noise seed\n"
    "  --quiet             do not print the commands received\n";

// Succeeds only when all three comma-separated numbers convert, so "0.01,0,0" fills v and "1,2"
// returns false.
bool ParseVec(const char* text, qarnix::Vec3d& v) {
    return std::sscanf(text, "%lf,%lf,%lf", &v.x, &v.y, &v.z) == 3;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qarnix::yeisim;
    std::string motionSpec = "still", attach, link;
    SensorNoise noise;
    bool paced = true, quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null when the option is the last argument; the two flag options are tested before this,
        // so they still work in last position.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Each option that takes a value consumes it with ++i, so the loop skips the value on its
        // next pass.
        if (arg == "--unpaced") paced = false;
        else if (arg == "--quiet") quiet = true;
        else if (!value) ok = false;
        else if (arg == "--motion") motionSpec = argv[++i];
        else if (arg == "--attach") attach = argv[++i];
        else if (arg == "--link") link = argv[++i];
        else if (arg == "--gyro-bias") ok = ParseVec(argv[++i], noise.gyroBias);
        else if (arg == "--gyro-noise") noise.gyroSigma = std::atof(argv[++i]);
        else if (arg == "--accel-noise") noise.accelSigma = std::atof(argv[++i]);
        else if (arg == "--magn-noise") noise.magnSigma = std::atof(argv[++i]);
        else if (arg == "--seed") noise.seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else ok = false;
        // An unknown option, a missing value or a malformed --gyro-bias prints the usage to stderr
        // and exits with status 2.
        if (!ok) {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    std::string error;
    // A bad motion spec also exits with 2, while terminal open or link failures below exit with 1.
    auto motion = ParseMotionSpec(motionSpec, &error);
    if (!motion) {
        std::fprintf(stderr, "qarnix_yei_sim: %s\n", error.c_str());
        return 2;
    }
    YeiSimulator sim(std::move(motion), noise);
    // A pseudo-terminal is created unless --attach names an existing terminal.
    if (attach.empty() ? !sim.OpenPty(&error) : !sim.Attach(attach, &error)) {
        std::fprintf(stderr, "qarnix_yei_sim: %s\n", error.c_str());
        return 1;
    }
    if (!link.empty()) {
        // Removing PATH first lets an existing link be replaced, because symlink fails when the
        // name already exists.
        unlink(link.c_str());
        if (symlink(sim.TerminalPath().c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "qarnix_yei_sim: cannot link %s: %s\n", link.c_str(), std::strerror(errno));
            return 1;
        }
    }
    sim.SetPaced(paced);
    if (!quiet) sim.SetCommandLog(stderr);

    // The handlers go in only after the terminal is ready. The path is flushed to stdout before
    // streaming, so a process reading stdout learns it at once.
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    std::printf("YEI 3-Space simulator on %s\n", sim.TerminalPath().c_str());
    std::fflush(stdout);
    sim.Start();
    // The simulator runs on its own thread; main only checks the flag every 100 ms. Stop joins
    // that thread before the link is removed.
    constexpr useconds_t kStopCheckUs = 100000;
    while (!g_stop) usleep(kStopCheckUs);
    sim.Stop();
    if (!link.empty()) unlink(link.c_str());
    return 0;
}
