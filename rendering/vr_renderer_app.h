// VRRendererApp: the renderer application. Owns the renderer (the device: an OpenGL 4.5
// context through EGL), the desktop mirror window and the display configuration of the
// display mode, and the renderer application's mutex shared by everything that draws.
#pragma once

#include <cstdint>
#include <memory>

#include "rendering/display_configuration.h"

namespace qarnix {

namespace framework {
class Renderer;
class RendererMutex;
class Window;
}  // namespace framework
namespace platform {
class DisplayDriver;
}

class VrConfiguration;

class VRRendererApp {
public:
    // driver: the display driver for direct mode; null uses the process's driver.
    explicit VRRendererApp(platform::DisplayDriver* driver = nullptr);
    ~VRRendererApp();  // shuts down
    VRRendererApp(const VRRendererApp&) = delete;
    VRRendererApp& operator=(const VRRendererApp&) = delete;

    // Refuses a single-surface identifier together with a left or right one.
    bool Setup(const DisplayConfiguration& configuration, uint32_t mode);
    // Device, mirror window (where a display server exists), the configuration of the mode
    // with surfaces for displays 0 and 1, or 2.
    bool Init();
    // Undeclares the VR process (direct mode), releases everything and waits until the driver
    // reports the displays released.
    void Shutdown();

    // The mirror window; false when there is none.
    bool ShowMainWindow();
    bool HideMainWindow();
    bool IsMainWindowVisible() const;
    // Shows the mirror target in the mirror window (vsync); false without a window.
    bool PresentMainWindow();
    // The mirror window's back buffer (a render target of the renderer), all ones when none.
    uint32_t MainWindowTarget() const { return mirrorTarget_; }

    framework::Renderer* GetRenderer() { return renderer_.get(); }
    // The renderer application's mutex; valid after a successful Init.
    framework::RendererMutex& Mutex();
    VrConfiguration* Configuration() { return configuration_.get(); }
    uint32_t DisplayMode() const { return mode_; }
    const DisplayConfiguration& GetDisplayConfiguration() const { return displayConfiguration_; }
    platform::DisplayDriver& Driver();

private:
    bool CreateDevice();
    void CreateMirrorWindow();

    platform::DisplayDriver* driver_;
    uint32_t mode_ = 0;  // 0 until Setup
    DisplayConfiguration displayConfiguration_;
    std::unique_ptr<framework::Renderer> renderer_;
    std::unique_ptr<framework::Window> mirrorWindow_;
    uint32_t mirrorTarget_ = 0xFFFFFFFFu;
    bool mirrorVisible_ = false;
    bool declaredVrProcess_ = false;
    std::unique_ptr<VrConfiguration> configuration_;
};

}  // namespace qarnix
