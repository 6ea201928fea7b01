// Extended mode: a borderless window and a swap-chain render target on each headset display.
#include "rendering/vr_extended_configuration.h"

#include "framework/desktop_displays.h"
#include "framework/renderer.h"
#include "framework/report.h"
#include "framework/window.h"
#include "rendering/display_texts.h"

namespace qarnix {

namespace texts = display_texts;

namespace {
constexpr const char* kWindowTitle = "Qarnix";
}

VrExtendedConfiguration::VrExtendedConfiguration(framework::Renderer& renderer,
                                                 const DisplayConfiguration& configuration)
    : VrConfiguration(renderer, configuration, kDisplayModeExtended) {
    // SetUp runs inside the constructor, as in direct mode; IsValid reports the outcome.
    valid_ = SetUp();
}

VrExtendedConfiguration::~VrExtendedConfiguration() {
    // Windows go before the back-buffer textures. renderTargets[0] is the only target a display
    // has in this mode.
    windows_.clear();
    for (auto& [index, surface] : surfaces_) renderer_.RemoveTexture(surface.renderTargets[0]);
}

bool VrExtendedConfiguration::SetUp() {
    // The desktop list is read once, and identifiers index into it from 1.
    const std::vector<framework::DesktopDisplay> desktop = framework::ListDesktopDisplays();
    for (uint32_t index = 0; index < kDisplayIndexCount; ++index) {
        const uint32_t identifier = configuration_.Identifier(index);
        if (identifier == 0) continue;
        // Identifier k is desktop display k − 1; only its exact resolution will do.
        const bool found = identifier <= desktop.size() &&
                           desktop[identifier - 1].width == configuration_.displayWidth &&
                           desktop[identifier - 1].height == configuration_.displayHeight;
        // A wrong resolution only skips the display. With 1920×1080 configured, identifier 2 and a
        // single desktop display, the display is skipped with an error. Only window or texture
        // failures abort.
        if (!found) {
            ReportError(texts::kNoDesktopDisplay, identifier, configuration_.displayWidth,
                        configuration_.displayHeight);
            continue;
        }
        const framework::DesktopDisplay& display = desktop[identifier - 1];
        framework::WindowDesc desc;
        desc.title = kWindowTitle;
        desc.x = display.x;
        desc.y = display.y;
        desc.width = configuration_.displayWidth;
        desc.height = configuration_.displayHeight;
        desc.borderless = true;
        desc.visible = true;
        auto window = framework::Window::Create(renderer_, desc);
        if (!window) {
            ReportError(texts::kCreateWindow, identifier);
            // Aborting leaves earlier displays in surfaces_ and windows_, where the destructor
            // frees them.
            return false;
        }
        framework::TextureDesc target;
        target.width = configuration_.displayWidth;
        target.height = configuration_.displayHeight;
        target.renderTarget = true;
        // The back buffer is a display-sized renderer render target; Present copies it into the
        // window.
        const uint32_t backBuffer = renderer_.CreateTexture(target);
        if (backBuffer == framework::kInvalidId) {
            ReportError(texts::kCreateSwapChain, identifier);
            return false;
        }
        Surface& surface = surfaces_[index];
        surface.identifier = identifier;
        surface.renderTargets[0] = backBuffer;
        surface.bufferCount = 1;
        // windows_ and surfaces_ get the index together, so the surfaces_.at in Present finds an
        // entry for every window it finds.
        windows_[index] = std::move(window);
    }
    // Valid when at least one display was set up. Init then checks for a left-right pair or the
    // single surface.
    return !surfaces_.empty();
}

bool VrExtendedConfiguration::WaitForEvent(uint32_t, uint32_t, uint32_t) { return true; }

void VrExtendedConfiguration::Present(uint32_t displayIndex, uint32_t syncFlag, uint32_t) {
    auto window = windows_.find(displayIndex);
    if (window == windows_.end()) return;
    // bufferIndex is ignored because each display has one target; any non-zero syncFlag waits for
    // vsync.
    window->second->Present(surfaces_.at(displayIndex).renderTargets[0], syncFlag != 0);
}

framework::Window* VrExtendedConfiguration::DisplayWindow(uint32_t displayIndex) {
    auto window = windows_.find(displayIndex);
    // Null for any display index that SetUp did not set up.
    return window == windows_.end() ? nullptr : window->second.get();
}

}  // namespace qarnix
