// The headset step: QarnixSystem with displays slow enough for a software rasteriser, the
// tracking simulators turning the head, the sample application rendering, and an observer in
// front of the displays. Everything it writes lands in one folder.
#include "headset_step.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "demo_housekeeping.h"
#include "headset_observer.h"
#include "headset_outputs.h"
#include "headset_summary.h"
#include "headset_trackers.h"
#include "owl_simulator_process.h"
#include "qarnix/qarnix.h"
#include "sample_app/sample_app.h"
#include "tools/yei_sim/yei_simulator.h"

namespace demo {

namespace {

namespace fs = std::filesystem;

// Composing two 1440 × 2560 panels takes llvmpipe about half a second of processor time: the
// demo's headset refreshes slowly enough for a software rasteriser on two cores to keep pace
// and leave time for the application's own rendering.
constexpr double kRefreshHz = 2.0;
constexpr uint32_t kLeftDisplayId = 1, kRightDisplayId = 2;
constexpr int kFrames = 8;
constexpr int kCaptureFrame = 4;
// The first frames fade in from black.
const std::vector<int> kPictureFrames = {3, 5, 8};

// The head turns at this rate, seen alike by the inertial sensor and the optical server; it
// starts facing half way round from the server's axis, as the PhaseSpace source turns it.
constexpr double kYawDegPerS = 12.0;
constexpr double kStartYawDeg = 180.0;
constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;
constexpr int kTrackerId = 3;
constexpr int kControllerTrackerId = 4;
constexpr int32_t kStreamPeriodUs = 4000;  // 250 Hz: the reader keeps up on a busy machine
// The direct compositors predict the head this far ahead when they late-latch (frame periods).
constexpr double kLatchHorizonPeriods = 1.25;

constexpr const char* kMissedFrameLine = "!!Client missed frame!!";
constexpr const char* kMissedVSyncsLine = "!!Missed ";  // "!!Missed %d VSyncs!! ..."
std::atomic<int> g_missedClientFrames{0};

// The compositor's reports of missed application frames and vertical blanks are counted (the
// latter from the scan-out record) rather than shown one by one.
void CountMissedFrames(const char* line) {
    if (std::strstr(line, kMissedFrameLine)) {
        ++g_missedClientFrames;
        return;
    }
    if (std::strstr(line, kMissedVSyncsLine)) return;
    std::printf("  | %s", line);
}

std::unique_ptr<qarnix::yeisim::MotionScript> TurningHead() {
    std::vector<qarnix::yeisim::Keyframe> keyframes;
    // A keyframe a second: each step is well below the half turn interpolation would cut short.
    for (int second = 0; second <= 120; ++second) {
        const double yawDeg = kStartYawDeg + kYawDegPerS * second;
        keyframes.push_back({double(second), qarnix::AxisAngle({0, 1, 0}, yawDeg * kRadPerDeg)});
    }
    return qarnix::yeisim::MakeKeyframeMotion(std::move(keyframes));
}

class TempFiles {
public:
    TempFiles() : dir_(fs::temp_directory_path() / ("qarnix_demo_headset_" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
    }
    ~TempFiles() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Write(const char* name, const std::string& text) const {
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }
    fs::path Dir() const { return dir_; }

private:
    fs::path dir_;
};

// The headset step's own settings folder: its background process writes the headset's settings
// file there, for the model below, whatever headset the user's settings name. Set while no other
// thread runs; the demo's earlier steps have shut the runtime down.
class PrivateSettingsFolder {
public:
    explicit PrivateSettingsFolder(const fs::path& folder) {
        if (const char* previous = std::getenv(kVariable)) previous_ = previous;
        setenv(kVariable, folder.c_str(), 1);
    }
    ~PrivateSettingsFolder() {
        if (previous_) setenv(kVariable, previous_->c_str(), 1);
        else unsetenv(kVariable);
    }

private:
    static constexpr const char* kVariable = "APPDATA";
    std::optional<std::string> previous_;
};

// A panel headset whose side projection planes look out to the sides (the simulator model's
// planes coincide with the front ones), so that the displays show both.
std::string HeadsetConfig() {
    return R"({"HmdModel": "Rev1", "DirectMode": true, "LeftDisplayId": 1, "RightDisplayId": 2, )"
           R"("DisplayRefreshHz": )" +
           std::to_string(kRefreshHz) + "}";
}

// What the application reads from its settings file: fused tracking from the two simulators,
// and the compositor's report of missed application frames.
std::string SettingsDocument(const std::string& yeiPort, const std::string& owlAddress) {
    return R"({"HmdTrackingType": "Fusion", "Rendering": {"VerboseLog": 1}, "Tracking": {"HmdImu": "Yei", )"
           R"("Yei": {"PortName": ")" +
           yeiPort + R"(", "ImuStreamPeriod": )" + std::to_string(kStreamPeriodUs) +
           R"(, "UseMagnetometer": false}, "PhaseSpace": {"IpAddress": ")" + owlAddress + R"("}}})";
}

// The head, and the hand controller held low in front of where the head starts facing, swinging
// in a small circle. The server's frame is the headset's turned half way round about Y.
std::string OwlScript() {
    char text[256];
    std::snprintf(text, sizeof text, "rate 960\nrigid %d 0 %.0f 0 100 10 %.1f\nrigid %d 150 1400 650 40 3 40\n",
                  kTrackerId, 1650.0, kYawDegPerS, kControllerTrackerId);
    return text;
}

class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::string& configFile) {
        if (BackgroundProcessId() > 0) {
            std::printf("a background process is already running: the headset runs at its own refresh rate\n");
            return;
        }
        pid_ = StartBackgroundProcess(configFile);
    }
    ~BackgroundProcess() {
        if (pid_ <= 0) return;
        StopBackgroundProcess(pid_);
        waitpid(pid_, nullptr, 0);
    }
    bool Running() const { return BackgroundProcessId() > 0; }

private:
    pid_t pid_ = -1;
};

}  // namespace

bool RunHeadsetStep(const std::string& outputDir) {
    std::printf("== The sample application on the simulated headset (direct mode, %.0f Hz, late latching)\n",
                kRefreshHz);
    const fs::path out = fs::absolute(outputDir);
    if (!PrepareOutputFolder(out)) return false;
    TempFiles temp;
    PrivateSettingsFolder settingsFolder(temp.Dir() / "settings");
    BackgroundProcess background(temp.Write("headset.json", HeadsetConfig()));
    if (!background.Running()) {
        std::printf("QarnixSystem did not start\n");
        return false;
    }

    OwlSimulatorProcess server;
    if (!server.Start(temp.Write("motion.txt", OwlScript()))) {
        std::printf("could not start qarnix_owl_sim\n");
        return false;
    }
    qarnix::yeisim::YeiSimulator sensor(TurningHead());
    std::string error;
    if (!sensor.OpenPty(&error) || !sensor.Start()) {
        std::printf("simulator: %s\n", error.c_str());
        return false;
    }
    std::printf("head turning at %.0f deg/s: YEI sensor on %s, OWL server on %s\n", kYawDegPerS,
                sensor.TerminalPath().c_str(), server.Address().c_str());

    sample::SampleAppOptions options;
    options.settingsFile = temp.Write("settings.json", SettingsDocument(sensor.TerminalPath(), server.Address()));
    options.markersFile = temp.Write("trackers.json", HeadsetTrackersDocument(kTrackerId));
    options.controllerMarkersFile = temp.Write("controller.json", ControllerTrackersDocument(kControllerTrackerId));
    options.frames = kFrames;
    options.screenCaptureFrame = kCaptureFrame;
    options.screenCapturePrefix = (out / kScreenCapturePrefix).string();
    options.profile = true;
    HeadsetObserver observer({kLeftDisplayId, kRightDisplayId}, kPictureFrames);
    if (!observer.Start()) std::printf("the displays are not the simulated headset's: no pictures\n");
    options.afterPresent = [&observer](int frame) { observer.AfterPresent(frame); };
    g_missedClientFrames = 0;
    qarnix::VRLogger()->SetLineCallback(CountMissedFrames);
    const fs::path workingDir = fs::current_path();
    fs::current_path(out);  // the profile is written into the working directory
    sample::SampleAppResult result;
    const auto started = std::chrono::steady_clock::now();
    const bool ran = sample::RunSampleApp(options, &result);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    fs::current_path(workingDir);
    observer.Stop();
    PoseClock poseClock;
    poseClock.latchHorizonMs = uint64_t(kLatchHorizonPeriods * 1000.0 / kRefreshHz);
    const bool streamed = sensor.StreamOrigin(&poseClock.originHostUs, &poseClock.originSensorUs);
    sensor.Stop();

    HeadsetRunSummary summary;
    summary.seconds = seconds;
    summary.refreshHz = kRefreshHz;
    summary.framesPresented = result.framesPresented;
    summary.missedClientFrames = g_missedClientFrames;
    summary.overlayPlaced = result.overlayPlaced;
    summary.hardwareModelLoaded = result.hardwareModelLoaded;
    for (uint32_t id : {kLeftDisplayId, kRightDisplayId}) {
        const VBlankCount count = CountVBlanks(observer.Record(id));
        summary.vblanks.total += count.total;
        summary.vblanks.missed += count.missed;
    }
    if (streamed)
        summary.motionToPhotonPeriods = MedianMotionToPhotonPeriods(observer.Record(kLeftDisplayId), kRefreshHz, poseClock);

    WriteOutputs(out, observer.TakePictures(), {{kLeftDisplayId, "left"}, {kRightDisplayId, "right"}}, summary);
    return ran;
}

}  // namespace demo
