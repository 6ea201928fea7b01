// qarnix_compositor_pictures [--out DIRECTORY] [--scale N]
//
// Writes <class>.png for each of the eight compositor classes: what its displays show for a
// frame of test cards, through the SDK's rev1 distortion mesh. Direct classes run on the
// simulated headset displays and the picture is the image they scanned out; extended classes
// draw into offscreen surfaces. Two-display classes put the left and the right display side
// by side. --scale divides the panel size (default 2: 720 × 1280 per panel).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/image.h"
#include "framework/renderer.h"
#include "framework/simulated_display_driver.h"
#include "rendering/client_texture_interop.h"
#include "rendering/compositor/dd_dual_proj_compositor_direct.h"
#include "rendering/compositor/dd_dual_proj_compositor_extended.h"
#include "rendering/compositor/dd_single_proj_compositor_direct.h"
#include "rendering/compositor/dd_single_proj_compositor_extended.h"
#include "rendering/compositor/td_dual_proj_compositor_direct.h"
#include "rendering/compositor/td_dual_proj_compositor_extended.h"
#include "rendering/compositor/td_single_proj_compositor_direct.h"
#include "rendering/compositor/td_single_proj_compositor_extended.h"
#include "rendering/distortion_mesh.h"
#include "rendering/frame_resources.h"
#include "rendering/vr_direct_configuration.h"
#include "tools/compositor_pictures/offscreen_configuration.h"
#include "tools/compositor_pictures/test_card.h"

namespace {

using namespace qarnix;

constexpr uint32_t kPanelWidth = 1440, kPanelHeight = 2560;
constexpr double kRefreshHz = 30.0;
constexpr float kIpdMm = 63.5f;
constexpr int kFrames = 2;

// `direct` picks the simulated display driver over offscreen targets. `oneSurface` gives one
// surface, twice the panel width, under display id 3 in place of ids 1 and 2.
struct ClassEntry {
    const char* name;
    bool direct;
    bool oneSurface;
    std::function<std::unique_ptr<VRRenderingCompositor>(const CompositorContext&)> make;
};

// Every compositor is built with kIpdMm, the same IPD the distortion mesh is loaded and sampled
// with, so the mesh and compositor agree.
template <typename T>
std::function<std::unique_ptr<VRRenderingCompositor>(const CompositorContext&)> Maker() {
    return [](const CompositorContext& context) { return std::make_unique<T>(context, kIpdMm); };
}

// Both panels side by side, top row first, as a picture file expects.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    // Copies each image row into the picture starting at column x0. Only the row count is clipped
    // to the picture's height, so the caller must keep x0 + image.width within width.
    void Place(const framework::Image& image, uint32_t x0) {
        for (uint32_t y = 0; y < image.height && y < height; ++y)
            std::memcpy(&pixels[(size_t(y) * width + x0) * 4], &image.pixels[size_t(y) * image.width * 4],
                        size_t(image.width) * 4);
    }
};

class PictureRun {
public:
    PictureRun(framework::Renderer& renderer, uint32_t panelWidth, uint32_t panelHeight)
        : renderer_(renderer), panelWidth_(panelWidth), panelHeight_(panelHeight) {}

    // Builds displays, configuration, compositor, mesh and frame textures in that order, then runs
    // frames and reads the result back. It returns false at the first step that fails, and the PNG
    // is not written then.
    bool Write(const ClassEntry& entry, const std::string& path) {
        // With --scale 2 a one-surface class gets a 1440 × 1280 surface, and a two-display class
        // gets two 720 × 1280 ones.
        const uint32_t surfaceWidth = entry.oneSurface ? 2 * panelWidth_ : panelWidth_;
        DisplayConfiguration displays{surfaceWidth, panelHeight_, uint32_t(kRefreshHz), 0, 0, 0};
        if (entry.oneSurface) displays.singleSurfaceDisplayId = 3;
        else displays.leftDisplayId = 1, displays.rightDisplayId = 2;

        std::unique_ptr<framework::SimulatedDisplayDriver> driver;
        std::unique_ptr<VrConfiguration> configuration;
        // Direct classes get one simulated display per nonzero identifier, each with the surface's
        // size. The driver is declared before the configuration, so it is destroyed after it.
        if (entry.direct) {
            std::vector<framework::SimulatedDisplaySpec> specs;
            for (uint32_t index = 0; index < kDisplayIndexCount; ++index)
                if (displays.Identifier(index) != 0)
                    specs.push_back({displays.Identifier(index), surfaceWidth, panelHeight_, kRefreshHz, 0});
            driver = std::make_unique<framework::SimulatedDisplayDriver>(specs);
            driver->SetRetainedScanouts(2);
            configuration = std::make_unique<VrDirectConfiguration>(renderer_, displays, *driver);
        } else {
            configuration = std::make_unique<tools::OffscreenConfiguration>(renderer_, displays);
        }
        if (!configuration->IsValid()) return false;

        RenderParameters parameters{};
        // The context carries the unscaled 1440 × 2560 at 60 Hz, while the surfaces above are
        // scaled and use kRefreshHz.
        CompositorContext context{&renderer_, configuration.get(), {kPanelWidth, kPanelHeight, 60}, &parameters, nullptr, {}};
        auto compositor = entry.make(context);
        if (!compositor->IsOperational()) return false;

        // The quads are copied from the compositor so that the mesh is built for this class's own
        // projection layout.
        ProjectionQuad quads[kMaxViews];
        std::copy_n(compositor->ProjectionQuads(), kMaxViews, quads);
        DistortionMesh mesh(renderer_, quads, &parameters, SdkDirectory());
        if (!mesh.Load("rev1", kIpdMm)) return false;
        const DistortionMeshBuffers buffers = mesh.GetMeshForIpd(kIpdMm);
        ClientTextureInterop interop(&renderer_, nullptr);
        FrameResources frames(&renderer_, interop);
        // View 0 gives the front plane's size and view 2 the side plane's, and both go into Reset
        // with the planes per eye.
        uint32_t front[2], side[2];
        compositor->GetRecommendedRenderTargetSize(0, &front[0], &front[1]);
        compositor->GetRecommendedRenderTargetSize(2, &side[0], &side[1]);
        if (!frames.Reset({front[0], front[1], side[0], side[1], parameters.projectionPlanesPerEye})) return false;
        FrameRecord record;
        uint32_t index = 0;
        frames.CopyLatest(&record, &index);
        // With one plane per eye only views 0 and 1 (front size) are filled; with two, views 2 and
        // 3 take the side size. The view number shifts each card's cell colours.
        for (uint32_t view = 0; view < 2 * parameters.projectionPlanesPerEye; ++view) {
            const uint32_t* size = view < 2 ? front : side;
            renderer_.UpdateTexture(record.views[view].textureId, tools::TestCard(size[0], size[1], view).data());
        }
        {
            // The frame resources and mesh buffers are handed over under the compositor's own
            // mutex.
            std::lock_guard lock(compositor->Mutex());
            compositor->SetFrameResources(&frames);
            compositor->SetMeshBuffers(&buffers);
        }
        for (int i = 0; i < kFrames; ++i) compositor->RunFrame();
        compositor.reset();

        // Both cases give a width of 2 × panelWidth_, for example 1440 × 1280 at scale 2.
        Picture picture{entry.oneSurface ? surfaceWidth : 2 * panelWidth_, panelHeight_, {}};
        picture.pixels.assign(size_t(picture.width) * picture.height * 4, 0);
        uint32_t x0 = 0;
        // Index 2 is read for the single surface, and indices 0 and 1 for left and right. x0
        // advances by each image's width, so the right display starts at panelWidth_.
        for (uint32_t display : entry.oneSurface ? std::vector<uint32_t>{2} : std::vector<uint32_t>{0, 1}) {
            framework::Image image;
            if (!Shown(entry, *configuration, driver.get(), display, surfaceWidth, &image)) return false;
            picture.Place(image, x0);
            x0 += image.width;
        }
        return framework::WritePng(path, picture.width, picture.height, 4, picture.pixels.data());
    }

private:
    // QARNIX_SDK wins when it is set and nonempty; otherwise the build-time QARNIX_SDK_DIR is
    // used. A trailing slash is added so a mesh file name can be appended.
    static std::string SdkDirectory() {
        const char* sdk = std::getenv("QARNIX_SDK");
        std::string directory = sdk && *sdk ? sdk : QARNIX_SDK_DIR;
        if (directory.back() != '/') directory += '/';
        return directory;
    }

    // For direct classes, takes the last VBlank whose presentSequence is above zero and reads that
    // scanout. If nothing was presented, the counter stays 0 and the call fails. For extended
    // classes, reads buffer 0 of the render target, top row first.
    bool Shown(const ClassEntry& entry, VrConfiguration& configuration, framework::SimulatedDisplayDriver* driver,
               uint32_t display, uint32_t width, framework::Image* out) {
        if (entry.direct) {
            const uint32_t identifier = configuration.Configuration().Identifier(display);
            uint32_t counter = 0;
            for (const auto& e : driver->ScanoutRecord(identifier))
                if (e.kind == framework::ScanoutEventKind::VBlank && e.presentSequence > 0) counter = e.vblankCounter;
            return counter != 0 && driver->ReadScanoutImage(identifier, counter, out);
        }
        out->width = width;
        out->height = panelHeight_;
        out->pixels.resize(size_t(width) * panelHeight_ * 4);
        return renderer_.ReadTexture(configuration.RenderTarget(display, 0), out->pixels.data(), out->pixels.size(),
                                     framework::RowOrder::TopDown);
    }

    framework::Renderer& renderer_;
    uint32_t panelWidth_, panelHeight_;
};

}  // namespace

// Arguments are read in pairs, so a lone trailing argument is ignored and an unknown key exits
// with 2. A --scale that is not a number gives atoi 0, which is raised to 1. Scale 3 gives 480 ×
// 853 per panel after integer division.
int main(int argc, char** argv) {
    std::string out = ".";
    uint32_t scale = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
        else if (std::strcmp(argv[i], "--scale") == 0) scale = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: %s [--out DIRECTORY] [--scale N]\n", argv[0]);
            return 2;
        }
    }
    auto renderer = framework::Renderer::Create();
    if (!renderer) {
        std::fprintf(stderr, "qarnix_compositor_pictures: no OpenGL renderer\n");
        return 1;
    }
    // TD classes use one surface and DD classes two displays; Direct runs through the simulated
    // driver and Extended offscreen.
    const ClassEntry classes[] = {
        {"DD_DualProjCompositorDirect", true, false, Maker<DD_DualProjCompositorDirect>()},
        {"DD_SingleProjCompositorDirect", true, false, Maker<DD_SingleProjCompositorDirect>()},
        {"TD_DualProjCompositorDirect", true, true, Maker<TD_DualProjCompositorDirect>()},
        {"TD_SingleProjCompositorDirect", true, true, Maker<TD_SingleProjCompositorDirect>()},
        {"DD_DualProjCompositorExtended", false, false, Maker<DD_DualProjCompositorExtended>()},
        {"DD_SingleProjCompositorExtended", false, false, Maker<DD_SingleProjCompositorExtended>()},
        {"TD_DualProjCompositorExtended", false, true, Maker<TD_DualProjCompositorExtended>()},
        {"TD_SingleProjCompositorExtended", false, true, Maker<TD_SingleProjCompositorExtended>()},
    };
    PictureRun run(*renderer, kPanelWidth / scale, kPanelHeight / scale);
    int failures = 0;
    // A failed class is reported and the loop goes on; the exit code is 1 if any class failed.
    for (const ClassEntry& entry : classes) {
        const std::string path = out + "/" + entry.name + ".png";
        const bool written = run.Write(entry, path);
        std::printf("%s %s\n", written ? "wrote" : "FAILED", path.c_str());
        failures += written ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
