// Motion-to-photon latency of the simulated headset, end to end: the YEI sensor simulator on a
// pseudo-terminal turns the head, the YEI tracking source reads it, an application thread
// reads the head pose, renders and submits each frame with it, and a compositor shows the
// frames on the simulated displays. From the scan-out record: the time from the sensor sample
// whose pose an image was turned to, to the middle of that image's scan-out (of each band's,
// with beam racing), in four modes:
//   extended  desktop swap chains, composited on the application thread, no late latching
//   direct    the direct compositor's render thread, the render poses' constants
//   latched   the same with late latching
//   beam      beam racing: front buffers drawn in bands, a fresh head pose per chunk
// Prints median and 95th percentile in ms and in frame periods per mode, and ends with
//   m2p_frames extended=<m> direct=<m> latched=<m> beam=<m>
// (medians in frame periods). The panels are smaller than the headset's and the refresh rate
// lower, so that this machine's renderer keeps pace: latency in frame periods is what compares.
//
// Options: --hz RATE --width W --height H --frames N --slices S --chunks C
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/latency/desktop_displays_stand_in.h"
#include "framework/renderer.h"
#include "framework/simulated_display_driver.h"
#include "platform/clock.h"
#include "rendering/client_texture_interop.h"
#include "rendering/compositor/dd_dual_proj_compositor_beam_racing.h"
#include "rendering/compositor/dd_dual_proj_compositor_direct.h"
#include "rendering/compositor/dd_dual_proj_compositor_extended.h"
#include "rendering/distortion_mesh.h"
#include "rendering/frame_resources.h"
#include "rendering/render_parameters.h"
#include "rendering/vr_direct_configuration.h"
#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tools/yei_sim/yei_simulator.h"
#include "tracking/imu/yei_target.h"
#include "tracking/pose_math.h"

namespace {

using namespace qarnix;
using framework::ScanoutEntry;
using framework::ScanoutEventKind;

constexpr float kIpdMm = 63.5f;
constexpr uint32_t kLeftId = 1, kRightId = 2;
constexpr int64_t kRightLagNs = 2'000'000;
constexpr double kYawDegPerSecond = 90.0;
constexpr uint32_t kSensorPeriodUs = 4000;  // 250 Hz: a reader on a busy machine keeps up
constexpr int kWarmUpFrames = 8;        // frames left out while the pipeline fills
constexpr double kLatchHorizonPeriods = 1.25;  // the direct compositors' latch horizon
constexpr double kNsPerMs = 1e6;

struct Options {
    // What this shared two-core machine's software renderer sustains, with margin.
    double hz = 15.0;
    uint32_t width = 180;
    uint32_t height = 320;
    int frames = 40;
    int slices = 4;
    int chunks = 2;
};

enum class Mode { Extended, Direct, Latched, Beam };
const char* Name(Mode mode) {
    switch (mode) {
    case Mode::Extended: return "extended";
    case Mode::Direct: return "direct";
    case Mode::Latched: return "latched";
    case Mode::Beam: return "beam";
    }
    return "";
}

// The headset's sensor: the simulator on a pseudo-terminal and the tracking source reading it.
class HeadSensor {
public:
    bool Start(std::string* error) {
        simulator_ = std::make_unique<yeisim::YeiSimulator>(yeisim::MakeConstantYawMotion(kYawDegPerSecond));
        if (!simulator_->OpenPty(error)) return false;
        simulator_->SetPaced(true);
        if (!simulator_->Start()) return Fail(error, "the sensor simulator did not start");
        settings_.LoadDefaults(kDefaultSettingsDocument);
        settings_.SetString("Tracking/Yei/PortName", simulator_->TerminalPath().c_str());
        settings_.SetInt32("Tracking/Yei/ImuStreamPeriod", kSensorPeriodUs);
        if (!target_.Init(&settings_) || !target_.IsConnected()) return Fail(error, "the YEI source did not connect");
        Pose pose;
        for (int i = 0; i < 5000 && !(target_.GetPose(0, pose) && simulator_->StreamOrigin(&originHostUs_, &originSensorUs_)); ++i)
            platform::SleepMs(1);
        return target_.GetPose(0, pose) ? true : Fail(error, "no head pose from the sensor");
    }
    // As the tracking service answers for an IMU: predicted, its time stamp moved on as far.
    bool Read(Pose* pose, uint32_t predictionMs) {
        if (!target_.GetPose(0, *pose)) return false;
        if (predictionMs != 0) {
            PredictPose(*pose, predictionMs);
            pose->timestamp += predictionMs;
        }
        return true;
    }
    // The counter ticks at which the sample behind a pose time stamp (ms, truncated from the
    // sensor's µs) was taken: the middle of that millisecond.
    double SampleTicks(uint64_t stampMs) const {
        const double sensorUs = static_cast<double>(stampMs) * 1000.0 + 500.0 - originSensorUs_;
        return (static_cast<double>(originHostUs_) + sensorUs) * 1000.0;
    }

private:
    static bool Fail(std::string* error, const char* text) {
        *error = text;
        return false;
    }
    std::unique_ptr<yeisim::YeiSimulator> simulator_;
    VRSettingsImpl settings_;
    YeiTarget target_;
    uint64_t originHostUs_ = 0;
    uint32_t originSensorUs_ = 0;
};

std::string SdkDirectory() {
    const char* sdk = std::getenv("QARNIX_SDK");
    std::string directory = sdk && *sdk ? sdk : QARNIX_SDK_DIR;
    if (directory.back() != '/') directory += '/';
    return directory;
}

RenderPose RenderPoseOf(const Pose& pose) {
    RenderPose render;
    std::copy(std::begin(pose.orientation), std::end(pose.orientation), render.orientation);
    render.timestamp = static_cast<double>(pose.timestamp);
    return render;
}

// One mode's run: the latencies of every image (every band with beam racing), in ms.
struct ModeResult {
    std::vector<double> latenciesMs;  // of every image (every band with beam racing)
    int bandsInTime = 0;              // beam racing: bands drawn before the scan-out reached them
    int bands = 0;
    std::vector<double> poseAgesMs;   // the application's poses: sample to read
};

bool RunMode(Mode mode, const Options& options, framework::Renderer& renderer, HeadSensor& sensor,
             ModeResult* result) {
    std::vector<double>* latenciesMs = &result->latenciesMs;
    const double periodMs = 1000.0 / options.hz;
    std::vector<framework::SimulatedDisplaySpec> specs = {
        {kLeftId, options.width, options.height, options.hz, 0},
        {kRightId, options.width, options.height, options.hz, kRightLagNs}};
    framework::SimulatedDisplayDriver driver(specs);
    const uint32_t bands = static_cast<uint32_t>(options.slices * options.chunks);
    driver.SetScanBands(bands);
    const DisplayConfiguration displays{options.width, options.height, static_cast<uint32_t>(options.hz), kLeftId,
                                        kRightId, 0};
    std::unique_ptr<VrConfiguration> configuration;
    bench::DesktopDisplaysStandIn* desktop = nullptr;
    if (mode == Mode::Extended) {
        auto standIn = std::make_unique<bench::DesktopDisplaysStandIn>(renderer, displays, driver);
        desktop = standIn.get();
        configuration = std::move(standIn);
    } else {
        configuration = std::make_unique<VrDirectConfiguration>(renderer, displays, driver);
    }
    if (!configuration->IsValid()) return false;

    RenderParameters parameters = kDualProjectionDefaults;
    CompositorContext context;
    context.renderer = &renderer;
    context.configuration = configuration.get();
    context.displaySpecs = {options.width, options.height, static_cast<uint32_t>(options.hz)};
    context.renderParameters = &parameters;
    if (mode == Mode::Latched || mode == Mode::Beam)
        context.headPose = [&sensor](Pose* pose, uint32_t predictionMs) { return sensor.Read(pose, predictionMs); };
    std::unique_ptr<VRRenderingCompositor> compositor;
    switch (mode) {
    case Mode::Extended: compositor = std::make_unique<DD_DualProjCompositorExtended>(context, kIpdMm); break;
    case Mode::Direct:
    case Mode::Latched: {
        auto direct = std::make_unique<DD_DualProjCompositorDirect>(context, kIpdMm);
        direct->SetLateLatching(mode == Mode::Latched);
        compositor = std::move(direct);
        break;
    }
    case Mode::Beam:
        compositor = std::make_unique<DD_DualProjCompositorBeamRacing>(
            context, kIpdMm, BeamRacingSettings{options.slices, options.chunks, 0});
        break;
    }
    if (!compositor->IsOperational()) return false;

    ProjectionQuad quads[kMaxViews];
    std::copy_n(compositor->ProjectionQuads(), kMaxViews, quads);
    DistortionMesh mesh(renderer, quads, &parameters, SdkDirectory());
    if (!mesh.Load("rev1", kIpdMm)) return false;
    const DistortionMeshBuffers buffers = mesh.GetMeshForIpd(kIpdMm);
    ClientTextureInterop interop(&renderer, nullptr);
    FrameResources frames(&renderer, interop);
    FrameLayout layout;
    compositor->GetRecommendedRenderTargetSize(0, &layout.frontWidth, &layout.frontHeight);
    compositor->GetRecommendedRenderTargetSize(2, &layout.sideWidth, &layout.sideHeight);
    layout.planesPerEye = 2;
    if (!frames.Reset(layout)) return false;
    {
        std::lock_guard lock(compositor->Mutex());
        compositor->SetFrameResources(&frames);
        compositor->SetMeshBuffers(&buffers);
    }
    // The application's own eye image: its drawing is what it costs the GPU each frame.
    framework::TextureDesc eyeDesc;
    eyeDesc.width = layout.frontWidth;
    eyeDesc.height = layout.frontHeight;
    eyeDesc.renderTarget = true;
    const uint32_t eyeImage = renderer.CreateTexture(eyeDesc);

    for (int frame = 0; frame < options.frames; ++frame) {
        Pose pose;
        if (!sensor.Read(&pose, 0)) return false;
        result->poseAgesMs.push_back((static_cast<double>(platform::CounterNow()) - sensor.SampleTicks(pose.timestamp)) /
                                     kNsPerMs);
        {
            std::lock_guard<framework::RendererMutex> lock(renderer.Mutex());
            const float shade = static_cast<float>(frame % 8) / 8.0f;
            const float color[4] = {shade, 0.5f, 1.0f - shade, 1.0f};
            renderer.ClearRenderTarget(eyeImage, color);
        }
        FrameSubmission submission;  // the runtime's images stay; the render poses are new
        submission.poseA = RenderPoseOf(pose);
        submission.poseB = submission.poseA;
        frames.SubmitEyeTextures(submission);
        if (desktop) desktop->SetFrameStamp(pose.timestamp);
        compositor->RunFrame();
    }
    compositor.reset();
    {
        std::lock_guard<framework::RendererMutex> lock(renderer.Mutex());
        renderer.RemoveTexture(eyeImage);
    }

    // The latched constants' stamps are predicted by the latch horizon: back to the sample.
    const uint64_t horizonMs = mode == Mode::Latched ? static_cast<uint64_t>(kLatchHorizonPeriods * periodMs) : 0;
    const double periodNs = periodMs * kNsPerMs;
    for (uint32_t identifier : {kLeftId, kRightId}) {
        int shown = 0;
        for (const ScanoutEntry& entry : driver.ScanoutRecord(identifier)) {
            if (entry.kind == ScanoutEventKind::VBlank && entry.presentSequence > 0) ++shown;
            if (shown <= kWarmUpFrames || entry.latchedPoseStamp <= horizonMs) continue;
            double middle = 0.0;
            if (mode == Mode::Beam && entry.kind == ScanoutEventKind::ScanBand) {
                middle = static_cast<double>(entry.timeTicks) + periodNs / bands / 2.0;
                ++result->bands;
                result->bandsInTime += entry.bandDrawn ? 1 : 0;
            } else if (mode != Mode::Beam && entry.kind == ScanoutEventKind::VBlank) {
                middle = static_cast<double>(entry.timeTicks) + periodNs / 2.0;
            } else {
                continue;
            }
            latenciesMs->push_back((middle - sensor.SampleTicks(entry.latchedPoseStamp - horizonMs)) / kNsPerMs);
        }
    }
    return !latenciesMs->empty();
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    return values[index];
}

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* value = argv[i + 1];
        if (std::strcmp(argv[i], "--hz") == 0) options->hz = std::atof(value);
        else if (std::strcmp(argv[i], "--width") == 0) options->width = static_cast<uint32_t>(std::atoi(value));
        else if (std::strcmp(argv[i], "--height") == 0) options->height = static_cast<uint32_t>(std::atoi(value));
        else if (std::strcmp(argv[i], "--frames") == 0) options->frames = std::atoi(value);
        else if (std::strcmp(argv[i], "--slices") == 0) options->slices = std::atoi(value);
        else if (std::strcmp(argv[i], "--chunks") == 0) options->chunks = std::atoi(value);
        else return false;
    }
    return argc % 2 == 1 && options->hz > 0.0 && options->width > 0 && options->height > 0 &&
           options->frames > kWarmUpFrames && options->slices > 0 && options->chunks > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: %s [--hz RATE] [--width W] [--height H] [--frames N] [--slices S] [--chunks C]\n",
                     argv[0]);
        return 2;
    }
    auto renderer = framework::Renderer::Create();
    if (!renderer) {
        std::fprintf(stderr, "bench_latency: no OpenGL renderer\n");
        return 1;
    }
    HeadSensor sensor;
    std::string error;
    if (!sensor.Start(&error)) {
        std::fprintf(stderr, "bench_latency: %s\n", error.c_str());
        return 1;
    }
    const double periodMs = 1000.0 / options.hz;
    std::printf("motion-to-photon, %ux%u panels at %.1f Hz (P = %.2f ms), %d frames per mode, beam racing %d x %d bands\n",
                options.width, options.height, options.hz, periodMs, options.frames, options.slices, options.chunks);
    std::string summary = "m2p_frames";
    for (Mode mode : {Mode::Extended, Mode::Direct, Mode::Latched, Mode::Beam}) {
        ModeResult result;
        const std::vector<double>& latencies = result.latenciesMs;
        if (!RunMode(mode, options, *renderer, sensor, &result)) {
            std::fprintf(stderr, "bench_latency: the %s run failed\n", Name(mode));
            return 1;
        }
        const double median = Percentile(latencies, 0.5), p95 = Percentile(latencies, 0.95);
        std::printf("%-8s median %6.2f ms (%.2f P)  p95 %6.2f ms (%.2f P)  over %zu %s\n", Name(mode), median,
                    median / periodMs, p95, p95 / periodMs, latencies.size(), mode == Mode::Beam ? "bands" : "scan-outs");
        std::printf("         the application's poses were %.2f ms old when read (median)\n",
                    Percentile(result.poseAgesMs, 0.5));
        if (mode == Mode::Beam)
            std::printf("         %d of %d bands drawn before the scan-out reached them\n", result.bandsInTime, result.bands);
        char field[64];
        std::snprintf(field, sizeof field, " %s=%.2f", Name(mode), median / periodMs);
        summary += field;
    }
    std::printf("%s\n", summary.c_str());
    return 0;
}
