// A desktop window (SDL2 on X11) that shows a render target of a renderer made with
// RendererOptions::presentToWindows. Windows exist only where a display server does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qarnix::framework {

class Renderer;

struct WindowDesc {
    std::string title;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool borderless = false;
    bool visible = false;
};

class Window {
public:
    // Null with an error report when there is no display server or no surface can be made.
    static std::unique_ptr<Window> Create(Renderer& renderer, const WindowDesc& desc);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void Show();  // without taking the input focus
    void Hide();
    bool Visible() const;
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint64_t NativeWindow() const;  // the X11 window id
    // Copies a render target over the whole window, scaled, and shows it.
    bool Present(uint32_t renderTarget, bool verticalSync);

    struct Native;

private:
    Window(Renderer& renderer, std::unique_ptr<Native> native, uint32_t width, uint32_t height);
    Renderer& renderer_;
    std::unique_ptr<Native> native_;
    uint32_t width_;
    uint32_t height_;
};

}  // namespace qarnix::framework
