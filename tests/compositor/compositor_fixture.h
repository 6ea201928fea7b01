// What the compositor tests share: the small headset panels they draw, the log lines, a
// profiler that counts, a display configuration whose surfaces are plain render targets (for
// the extended classes and the mode check), frame resources filled with known images, the
// compositor context, what the simulated displays showed, and the reference of a display.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/logger_impl.h"
#include "framework/simulated_display_driver.h"
#include "rendering/compositor/compositor_context.h"
#include "rendering/compositor/compositor_profiler.h"
#include "rendering/frame_resources.h"
#include "rendering/client_texture_interop.h"
#include "rendering/vr_configuration.h"
#include "rendering/vr_direct_configuration.h"
#include "rendering/vr_rendering_compositor.h"
#include "tests/compositor/gl_fixture.h"

namespace qarnix::testing {

// A tenth of the headset's panels, at a rate llvmpipe keeps pace with on a busy machine.
inline constexpr uint32_t kPanelWidth = 144;
inline constexpr uint32_t kPanelHeight = 256;
inline constexpr double kRefreshHz = 30.0;
inline constexpr uint32_t kEyeWidth = 160;
inline constexpr uint32_t kEyeHeight = 176;
inline constexpr uint32_t kLeft = 5, kRight = 6, kOneSurface = 7;  // display identifiers
inline const DisplayConfiguration kPanels{kPanelWidth, kPanelHeight, 30, kLeft, kRight, 0};
inline const DisplayConfiguration kOneSurfacePanel{2 * kPanelWidth, kPanelHeight, 30, 0, 0, kOneSurface};

// Two panels, the right one's vertical blanks rightLagNs after the left one's.
inline std::vector<framework::SimulatedDisplaySpec> TwoPanels(int64_t rightLagNs = 3'000'000) {
    return {{kLeft, kPanelWidth, kPanelHeight, kRefreshHz, 0}, {kRight, kPanelWidth, kPanelHeight, kRefreshHz, rightLagNs}};
}
inline std::vector<framework::SimulatedDisplaySpec> OneSurfaceSpec() {
    return {{kOneSurface, 2 * kPanelWidth, kPanelHeight, kRefreshHz, 0}};
}

// Lines logged by the library, from any thread.
class LogLines {
public:
    LogLines() {
        Instance() = this;
        logger_.SetLineCallback(&OnLine);
    }
    ~LogLines() { Instance() = nullptr; }
    bool Has(const std::string& text) const { return Count(text) > 0; }
    size_t Count(const std::string& text) const {
        std::lock_guard lock(mutex_);
        size_t count = 0;
        for (const auto& line : lines_)
            if (line.find(text) != std::string::npos) ++count;
        return count;
    }
    std::string All() const {
        std::lock_guard lock(mutex_);
        std::string all;
        for (const auto& line : lines_) all += line;
        return all;
    }

private:
    static LogLines*& Instance() {
        static LogLines* instance = nullptr;
        return instance;
    }
    static void OnLine(const char* line) {
        if (LogLines* self = Instance()) {
            std::lock_guard lock(self->mutex_);
            self->lines_.emplace_back(line);
        }
    }
    VRLoggerImpl logger_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class CountingProfiler : public CompositorProfiler {
public:
    void BeginCompositorFrame() override { ++begun; }
    void RecordCompositorTimestamp(uint32_t marker) override {
        std::lock_guard lock(mutex);
        markers.push_back(marker);
    }
    void SetCompositorValue(uint32_t, uint64_t) override {}
    void SetWarpMiss(uint32_t missed) override { missedVBlanks += missed; }
    void SetLateSchedulingInterval(double) override { ++waits; }
    void SetAppMiss(int32_t missed) override { appMisses += missed; }
    void SetFrameInterval(double periodMs) override { intervalMs = periodMs; }
    void EndCompositorFrame() override { ++ended; }

    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
    std::atomic<uint32_t> missedVBlanks{0};
    std::atomic<int> waits{0};
    std::atomic<int> appMisses{0};
    std::atomic<double> intervalMs{0.0};
    std::mutex mutex;
    std::vector<uint32_t> markers;
};

// Surfaces that are render targets of the test's own; presents are counted. Stands for the
// desktop windows of extended mode, or for a configuration of the wrong mode.
class TargetConfiguration : public VrConfiguration {
public:
    TargetConfiguration(framework::Renderer& renderer, const DisplayConfiguration& displays, uint32_t mode)
        : VrConfiguration(renderer, displays, mode) {
        for (uint32_t index = 0; index < kDisplayIndexCount; ++index) {
            if (displays.Identifier(index) == 0) continue;
            Surface& surface = surfaces_[index];
            surface.identifier = displays.Identifier(index);
            surface.renderTargets[0] = MakeTarget(displays.displayWidth, displays.displayHeight);
            surface.bufferCount = 1;
        }
        valid_ = true;
    }
    ~TargetConfiguration() override {
        for (auto& [index, surface] : surfaces_) renderer_.RemoveTexture(surface.renderTargets[0]);
    }
    bool WaitForEvent(uint32_t, uint32_t, uint32_t) override { return true; }
    void Present(uint32_t displayIndex, uint32_t, uint32_t) override {
        std::lock_guard lock(mutex);
        presents.push_back(displayIndex);
    }
    std::mutex mutex;
    std::vector<uint32_t> presents;
};

// The render parameters of one compositor (instead of the process-wide ones).
struct LayoutRecords {
    RenderParameters parameters = kDualProjectionDefaults;
};

inline CompositorContext ContextFor(VrConfiguration* configuration, LayoutRecords& records,
                                    CompositorProfiler* profiler, DisplaySpecs specs = {1440, 2560, 60}) {
    CompositorContext context;
    context.renderer = Gl().renderer.get();
    context.configuration = configuration;
    context.displaySpecs = specs;
    context.renderParameters = &records.parameters;
    context.profiler = profiler;
    return context;
}

// Two simulated panels (the right one lagging) in direct mode, and the context a compositor on
// them is given; the compositor is the test's own.
struct DirectPanels {
    explicit DirectPanels(uint32_t retainedScanouts = 4, uint32_t scanBands = 0) : driver(TwoPanels()) {
        driver.SetRetainedScanouts(retainedScanouts);
        if (scanBands > 0) driver.SetScanBands(scanBands);
        configuration = std::make_unique<VrDirectConfiguration>(*Gl().renderer, kPanels, driver);
        EXPECT_TRUE(configuration->IsValid());
        context = ContextFor(configuration.get(), records, &profiler);
    }

    LogLines log;
    CountingProfiler profiler;
    LayoutRecords records;
    framework::SimulatedDisplayDriver driver;
    std::unique_ptr<VrDirectConfiguration> configuration;
    CompositorContext context;
};

// The service's hand-over: under the compositor's mutex.
inline void HandOver(VRRenderingCompositor& compositor, FrameResources* frames, const DistortionMeshBuffers* mesh) {
    std::lock_guard lock(compositor.Mutex());
    compositor.SetFrameResources(frames);
    compositor.SetMeshBuffers(mesh);
}

// Frame resources whose slots hold known images (no client copies): every view's texture
// of both slots holds GridImage(view).
struct KnownFrames {
    explicit KnownFrames(const RenderParameters& parameters, uint32_t eyeWidth, uint32_t eyeHeight)
        : interop(Gl().renderer.get(), nullptr), frames(Gl().renderer.get(), interop) {
        FrameLayout layout{eyeWidth, eyeHeight, eyeWidth, eyeHeight, parameters.projectionPlanesPerEye};
        EXPECT_TRUE(frames.Reset(layout));
        for (uint32_t view = 0; view < kMaxViews; ++view) images[view] = GridImage(eyeWidth, eyeHeight, view);
        // Without submissions the latest slot stays the first one: the one the compositor draws.
        FrameRecord record;
        uint32_t index = 0;
        frames.CopyLatest(&record, &index);
        for (uint32_t view = 0; view < 2 * parameters.projectionPlanesPerEye; ++view)
            Gl().renderer->UpdateTexture(record.views[view].textureId, images[view].texels.data());
    }
    ClientTextureInterop interop;
    FrameResources frames;
    CpuImage images[kMaxViews];
};

// The latest vertical blank that showed a presented frame; null if none did.
inline const framework::ScanoutEntry* LastShownEntry(const std::vector<framework::ScanoutEntry>& record) {
    const framework::ScanoutEntry* last = nullptr;
    for (const framework::ScanoutEntry& entry : record)
        if (entry.kind == framework::ScanoutEventKind::VBlank && entry.presentSequence > 0) last = &entry;
    return last;
}

// The image a display showed after a vertical blank, as stored (row 0 at clip y = −1); empty
// if it is not retained.
inline std::vector<uint8_t> ShownAt(framework::SimulatedDisplayDriver& driver, uint32_t identifier, uint32_t counter) {
    framework::Image image;
    if (!driver.ReadScanoutImage(identifier, counter, &image)) return {};
    return Flipped(CpuImage{image.width, image.height, image.pixels}).texels;
}

// The image a display showed last; empty if none.
inline std::vector<uint8_t> LastShown(framework::SimulatedDisplayDriver& driver, uint32_t identifier) {
    const auto record = driver.ScanoutRecord(identifier);
    const framework::ScanoutEntry* last = LastShownEntry(record);
    return last ? ShownAt(driver, identifier, last->vblankCounter) : std::vector<uint8_t>{};
}

// The reference of one display of the shared mesh: views' quads and images (and overlays,
// when given) as arrays indexed by view.
inline ReferenceSetup ReferenceFor(const ProjectionQuad* quads, const CpuImage* images, uint32_t width, bool dual,
                                   bool oneSurface, uint32_t eye, const CpuImage* overlays = nullptr) {
    ReferenceSetup setup;
    setup.vertices = &Gl().vertices;
    setup.indices = &Gl().indices;
    setup.width = width;
    setup.height = kPanelHeight;
    setup.oneSurface = oneSurface;
    setup.dual = dual;
    setup.eye = eye;
    for (uint32_t view = 0; view < kMaxViews; ++view) {
        ReferencePlane& plane = setup.eyes[view % 2].planes[view / 2];
        plane.quad = &quads[view];
        plane.image = &images[view];
        plane.overlay = overlays ? &overlays[view] : nullptr;
    }
    return setup;
}

}  // namespace qarnix::testing
