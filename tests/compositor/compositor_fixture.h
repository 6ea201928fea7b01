// What the compositor tests share: the log lines, a profiler that counts, a display
// configuration whose surfaces are plain render targets (for the extended classes and the
// mode check), frame resources filled with known images, and the compositor context.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/logger_impl.h"
#include "rendering/compositor/compositor_context.h"
#include "rendering/compositor/compositor_profiler.h"
#include "rendering/frame_resources.h"
#include "rendering/client_texture_interop.h"
#include "rendering/vr_configuration.h"
#include "tests/compositor/gl_fixture.h"

namespace qarnix::testing {

// Lines logged by the library, from any thread.
class LogLines {
public:
    LogLines() {
        Instance() = this;
        logger_.SetLineCallback(&OnLine);
    }
    ~LogLines() { Instance() = nullptr; }
    bool Has(const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_)
            if (line.find(text) != std::string::npos) return true;
        return false;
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

}  // namespace qarnix::testing
