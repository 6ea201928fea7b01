// The renderer application: device, mirror window and the display configuration of the mode.
#include "rendering/vr_renderer_app.h"

#include <cstdlib>

#include "framework/desktop_displays.h"
#include "framework/display_driver_instance.h"
#include "framework/renderer.h"
#include "framework/report.h"
#include "framework/window.h"
#include "platform/display_driver.h"
#include "rendering/display_texts.h"
#include "rendering/vr_direct_configuration.h"
#include "rendering/vr_extended_configuration.h"

namespace qarnix {

namespace texts = display_texts;

namespace {
constexpr const char* kMirrorWindowTitle = "Qarnix";
// The driver normally lets go of the displays at once; a real one may take a moment.
constexpr uint32_t kDisplayReleaseWaitMs = 3000;

bool HasDisplayServer() {
    const char* display = std::getenv("DISPLAY");
    // An unset or empty DISPLAY means no display server. CreateDevice and CreateMirrorWindow both
    // rely on this test.
    return display && *display;
}
}  // namespace

VRRendererApp::VRRendererApp(platform::DisplayDriver* driver) : driver_(driver) {}

VRRendererApp::~VRRendererApp() { Shutdown(); }

platform::DisplayDriver& VRRendererApp::Driver() {
    // A null driver_ falls back to the process's driver on every call.
    return driver_ ? *driver_ : framework::ProcessDisplayDriver();
}

// Dereferences renderer_, so it needs a successful CreateDevice first.
framework::RendererMutex& VRRendererApp::Mutex() { return renderer_->Mutex(); }

bool VRRendererApp::Setup(const DisplayConfiguration& configuration, uint32_t mode) {
    const bool pair = configuration.leftDisplayId != 0 || configuration.rightDisplayId != 0;
    // Left 1, right 2 and single 3 are refused. A pair alone or a single surface alone is
    // accepted. All zeros is also accepted here, but Init fails later because the configuration is
    // invalid.
    if (configuration.singleSurfaceDisplayId != 0 && pair) {
        ReportError(texts::kSetupMixedIdentifiers, configuration.leftDisplayId, configuration.rightDisplayId,
                    configuration.singleSurfaceDisplayId);
        return false;
    }
    // Setup only stores values; nothing is created until Init.
    displayConfiguration_ = configuration;
    mode_ = mode;
    return true;
}

bool VRRendererApp::CreateDevice() {
    const bool direct = mode_ == kDisplayModeDirect;
    framework::RendererOptions options;
    // Windows (the mirror, extended-mode displays) need the display server's platform.
    options.presentToWindows = HasDisplayServer();
    renderer_ = framework::Renderer::Create(options);
    // The retry without windows happens only in direct mode; in extended mode the first failure is
    // final.
    if (!renderer_ && options.presentToWindows && direct) {
        // Direct mode draws headless; a broken display server only costs the mirror window.
        options.presentToWindows = false;
        renderer_ = framework::Renderer::Create(options);
    }
    if (!renderer_) {
        ReportError("%s", texts::kCreateDevice);
        return false;
    }
    if (direct) {
        platform::DisplayDriver& driver = Driver();
        // The low-latency hint is on only around the VR declaration. Hint failures are only
        // reported.
        if (driver.SetLowLatencyHint(renderer_.get(), true) != platform::kDisplayOk)
            ReportError("%s", texts::kLowLatencyOn);
        if (driver.DeclareVrProcess(renderer_.get(), platform::kVrProcessDeclare) != platform::kDisplayOk) {
            ReportError("%s", texts::kDeclareVr);
        } else {
            // Recorded so that Shutdown undeclares only a declaration that actually succeeded.
            declaredVrProcess_ = true;
        }
        if (driver.SetLowLatencyHint(renderer_.get(), false) != platform::kDisplayOk)
            ReportError("%s", texts::kLowLatencyOff);
    }
    return true;
}

void VRRendererApp::CreateMirrorWindow() {
    if (!HasDisplayServer()) return;
    std::vector<framework::DesktopDisplay> displays = framework::ListDesktopDisplays();
    if (displays.empty()) return;
    framework::DesktopDisplay primary = displays.front();
    for (const framework::DesktopDisplay& display : displays)
        if (display.primary) primary = display;
    framework::WindowDesc desc;
    desc.title = kMirrorWindowTitle;
    desc.x = primary.x;
    desc.y = primary.y;
    // A 2560×1440 primary gives a hidden 1280×720 window at its top-left corner, shown only by
    // ShowMainWindow.
    desc.width = primary.width / 2;
    desc.height = primary.height / 2;
    desc.visible = false;
    mirrorWindow_ = framework::Window::Create(*renderer_, desc);
    if (!mirrorWindow_) {
        // 0 is passed as the identifier, which no headset display uses.
        ReportError(texts::kCreateWindow, 0u);
        return;
    }
    framework::TextureDesc target;
    target.width = desc.width;
    target.height = desc.height;
    target.renderTarget = true;
    mirrorTarget_ = renderer_->CreateTexture(target);
    if (mirrorTarget_ == framework::kInvalidId) {
        ReportError(texts::kCreateSwapChain, 0u);
        // Without its target the window is dropped, so the mirror exists whole or not at all;
        // mirror failures never fail Init.
        mirrorWindow_.reset();
    }
}

bool VRRendererApp::Init() {
    // mode_ is 0 until Setup, so Init fails here unless Setup chose direct or extended mode.
    if (mode_ != kDisplayModeDirect && mode_ != kDisplayModeExtended) {
        ReportError("%s", texts::kNoMode);
        return false;
    }
    // A second Init releases the previous device, mirror and configuration first.
    if (renderer_) Shutdown();  // a second Init starts from scratch
    if (!CreateDevice()) return false;
    CreateMirrorWindow();
    // The configuration is built from the copy stored by Setup, using the mode's renderer and
    // driver.
    if (mode_ == kDisplayModeDirect)
        configuration_ = std::make_unique<VrDirectConfiguration>(*renderer_, displayConfiguration_, Driver());
    else
        configuration_ = std::make_unique<VrExtendedConfiguration>(*renderer_, displayConfiguration_);
    if (!configuration_->IsValid()) {
        ReportError("%s", texts::kConfigurationInvalid);
        return false;
    }
    // Init succeeds only with both left and right surfaces, or with the single surface.
    const bool pair = configuration_->HasSurface(kDisplayIndexLeft) && configuration_->HasSurface(kDisplayIndexRight);
    if (!pair && !configuration_->HasSurface(kDisplayIndexSingleSurface)) {
        ReportError("%s", texts::kMissingSurfaces);
        return false;
    }
    return true;
}

void VRRendererApp::Shutdown() {
    if (!renderer_) return;
    const bool direct = mode_ == kDisplayModeDirect;
    // The VR process is undeclared while the renderer still exists.
    if (direct && declaredVrProcess_) {
        if (Driver().DeclareVrProcess(renderer_.get(), platform::kVrProcessUndeclare) != platform::kDisplayOk)
            ReportError("%s", texts::kUndeclareVr);
        declaredVrProcess_ = false;
    }
    // The configuration and the mirror target refer to the renderer, so they go before it.
    configuration_.reset();
    if (mirrorTarget_ != framework::kInvalidId) renderer_->RemoveTexture(mirrorTarget_);
    mirrorTarget_ = framework::kInvalidId;
    mirrorWindow_.reset();
    mirrorVisible_ = false;
    renderer_.reset();
    // Instead of a fixed pause, wait only as long as the driver still holds the displays.
    if (direct && !Driver().WaitDisplaysReleased(kDisplayReleaseWaitMs)) ReportWarning("%s", texts::kDisplaysNotReleased);
}

bool VRRendererApp::ShowMainWindow() {
    if (!mirrorWindow_) return false;
    mirrorWindow_->Show();
    mirrorVisible_ = true;
    return true;
}

bool VRRendererApp::HideMainWindow() {
    if (!mirrorWindow_) return false;
    mirrorWindow_->Hide();
    mirrorVisible_ = false;
    return true;
}

// Visible only when the window exists and ShowMainWindow was the last of Show and Hide to run.
bool VRRendererApp::IsMainWindowVisible() const { return mirrorWindow_ && mirrorVisible_; }

bool VRRendererApp::PresentMainWindow() {
    if (!mirrorWindow_) return false;
    // Always presents with vsync.
    return mirrorWindow_->Present(mirrorTarget_, true);
}

}  // namespace qarnix
