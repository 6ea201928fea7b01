// The extended classes' frame: composited and presented on the application's thread, with
// distortion constants straight from the projection quads (no late latching).
#include "rendering/compositor/compositor_profiler.h"
#include "rendering/compositor/vr_rendering_compositor.h"
#include "rendering/frame_resources.h"
#include "rendering/vr_configuration.h"

namespace qarnix {

namespace {
constexpr uint32_t kNoVSync = 0;
constexpr uint32_t kVSync = 1;
}  // namespace

void VRRenderingCompositor::CompositeAndPresent() {
    if (!operational_) return;
    CompositorProfiler* profiler = context_.profiler;
    if (profiler) profiler->BeginCompositorFrame();
    Mark(kMarkerCompositorFrameStart);
    FrameResources* frames = nullptr;
    {
        std::lock_guard lock(mutex_);
        frames = mesh_ ? frames_ : nullptr;
    }
    if (frames) {
        FrameRecord frame;
        uint32_t index = 0;
        frames->AcquireLatest(&frame, &index);
        {
            std::lock_guard<framework::RendererMutex> rendererLock(context_.renderer->Mutex());
            std::lock_guard lock(mutex_);
            Mark(kMarkerOverlaysBegin);
            HandOffOverlays(frame);
            Mark(kMarkerOverlaysEnd);
            const std::vector<uint32_t> displays = Displays();
            const ConstantsRange inverseView = WriteInverseView(frame.poseA.orientation);
            for (size_t i = 0; i < displays.size(); ++i) {
                const uint32_t display = displays[i];
                DrawDisplay(display, context_.configuration->RenderTarget(display, 0), frame,
                            WriteUnrotatedConstants(display), inverseView);
                Mark(i == 0 ? kMarkerFirstDisplayDrawn : kMarkerSecondDisplayDrawn);
            }
            // One wait for the vertical blank per frame: the last present paces the application.
            for (size_t i = 0; i < displays.size(); ++i)
                context_.configuration->Present(displays[i], i + 1 == displays.size() ? kVSync : kNoVSync, 0);
        }
        frames->Release();
    }
    Mark(kMarkerCompositorFrameDone);
    if (profiler) profiler->EndCompositorFrame();
}

}  // namespace qarnix
