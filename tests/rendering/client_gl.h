// An application's own OpenGL context, made current on the thread that creates it, and
// textures filled with known pixels (first row = texture coordinate v = 0).
#pragma once

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qarnix::test {

using Texel = std::array<uint8_t, 4>;

// The texel at (x, y) of the test pattern: unique per position and seed, opaque.
inline Texel PatternTexel(uint32_t x, uint32_t y, uint32_t seed) {
    return {uint8_t(x * 7 + seed), uint8_t(y * 13 + seed * 3), uint8_t((x ^ y) + seed * 5), 255};
}

class ClientGl {
public:
    // separateDisplay: a context of another EGL display than the runtime's (no sharing possible).
    explicit ClientGl(bool separateDisplay = false) {
        display_ = separateDisplay ? OtherDisplay()
                                   : eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                                              nullptr);
        eglInitialize(display_, nullptr, nullptr);
        eglBindAPI(EGL_OPENGL_API);
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        current_ = context_ != EGL_NO_CONTEXT && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }
    ~ClientGl() {
        if (context_ == EGL_NO_CONTEXT) return;
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    ClientGl(const ClientGl&) = delete;
    ClientGl& operator=(const ClientGl&) = delete;

    bool Current() const { return current_ && eglGetCurrentContext() == context_; }
    EGLContext Context() const { return context_; }
    EGLDisplay Display() const { return display_; }

    // An RGBA8 texture holding the pattern of `seed`.
    GLuint PatternTexture(uint32_t width, uint32_t height, uint32_t seed, GLenum format = GL_RGBA8) {
        std::vector<Texel> texels(size_t{width} * height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) texels[size_t{y} * width + x] = PatternTexel(x, y, seed);
        GLuint texture = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, format, GLsizei(width), GLsizei(height));
        glTextureSubImage2D(texture, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE,
                            texels.data());
        textures_.push_back(texture);
        return texture;
    }

    // Renders one colour over the whole texture, as an application's frame would.
    void Clear(GLuint texture, const float rgba[4]) {
        if (framebuffer_ == 0) glCreateFramebuffers(1, &framebuffer_);
        glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, texture, 0);
        glClearNamedFramebufferfv(framebuffer_, GL_COLOR, 0, rgba);
    }

    void DeleteTextures() {
        glDeleteTextures(GLsizei(textures_.size()), textures_.data());
        textures_.clear();
        glDeleteFramebuffers(1, &framebuffer_);
        framebuffer_ = 0;
    }

private:
    // The first EGL device's display: valid, but not the runtime's surfaceless display.
    static EGLDisplay OtherDisplay() {
        EGLDeviceEXT devices[4];
        EGLint count = 0;
        if (!eglQueryDevicesEXT(4, devices, &count) || count < 1) return EGL_NO_DISPLAY;
        return eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[0], nullptr);
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    bool current_ = false;
    GLuint framebuffer_ = 0;
    std::vector<GLuint> textures_;
};

}  // namespace qarnix::test
