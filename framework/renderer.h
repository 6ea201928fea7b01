// The renderer: GPU resources by u32 id, shaders with named bindings, draws, render
// targets with read-back, persistently mapped uniform buffers, timestamp queries by
// name and fences. OpenGL 4.5 core through EGL; nothing of the API shows here.
//
// Threads: see renderer_mutex.h. Every operation takes the renderer mutex itself;
// hold Mutex() across a sequence of operations that belong together. Fence waits
// (WaitFence, FenceCompletedValue) and writes through a mapped uniform buffer pointer
// need no lock.
//
// Pixel rows: uploads are in storage order (first row at texture coordinate v = 0);
// read-back takes a RowOrder. Drawing puts clip y = -1 into the first stored row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/renderer_mutex.h"
#include "framework/renderer_types.h"

namespace qarnix::framework {

class GpuFence;

struct RendererOptions {
    // Opens the context on the X11 display server of $DISPLAY so that Window can present;
    // otherwise the context is headless (surfaceless, no display server needed).
    bool presentToWindows = false;
};

class Renderer {
public:
    // Null (with an error report) when no OpenGL 4.5 core context can be made.
    static std::unique_ptr<Renderer> Create(const RendererOptions& options = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The renderer application's mutex.
    RendererMutex& Mutex();
    // The EGLDisplay of the renderer's context: contexts of the same display share images and syncs.
    void* NativeDisplay() const;

    // --- Buffers -------------------------------------------------------------------------
    uint32_t CreateVertexBuffer(size_t bytes, BufferUsage usage, const void* data);
    uint32_t CreateIndexBuffer(uint32_t count, uint32_t bytesPerIndex, BufferUsage usage, const void* data);
    bool UpdateBuffer(uint32_t id, size_t offset, size_t bytes, const void* data);  // dynamic buffers
    void RemoveVertexBuffer(uint32_t id);
    void RemoveIndexBuffer(uint32_t id);
    // A uniform buffer mapped for writing for its whole life; the pointer stays valid until
    // removal and writes through it reach draws that the GPU has not executed yet.
    uint32_t CreateUniformBuffer(size_t bytes);
    void* MappedUniformBuffer(uint32_t id);
    void RemoveUniformBuffer(uint32_t id);
    size_t UniformBufferAlignment();  // offsets given to SetUniformBuffer must be multiples

    // --- Textures and render targets ------------------------------------------------------
    // pixels may be null; rowBytes 0 means tightly packed. Data is RGBA (R for R8), of the
    // format's component type (u8 for 8-bit formats, float for the float formats).
    uint32_t CreateTexture(const TextureDesc& desc, const void* pixels = nullptr, uint32_t rowBytes = 0);
    bool UpdateTexture(uint32_t id, const void* pixels, uint32_t rowBytes = 0);
    bool ResizeTexture(uint32_t id, uint32_t width, uint32_t height);  // contents are lost
    bool GetTextureSize(uint32_t id, uint32_t* width, uint32_t* height);
    void RemoveTexture(uint32_t id);
    uint64_t NativeTexture(uint32_t id);  // the GL texture name, 0 if unknown
    // Copies texels between textures of the same texel size (RGBA8 and its sRGB form mix);
    // a null region is the whole source. False when either rectangle leaves its texture.
    bool CopyTexture(uint32_t source, uint32_t destination, const TextureRegion* region = nullptr,
                     uint32_t destinationX = 0, uint32_t destinationY = 0);
    // RGBA8 read-back of mip 0: width·height·4 bytes must fit into bytes.
    bool ReadTexture(uint32_t id, void* out, size_t bytes, RowOrder order);

    uint32_t CreateSampler(const SamplerDesc& desc);
    void RemoveSampler(uint32_t id);

    // --- Shaders ---------------------------------------------------------------------------
    // GLSL 4.50 sources; compile and link errors are reported with the driver's log.
    uint32_t CreateShader(const char* vertexSource, const char* fragmentSource);
    void RemoveShader(uint32_t id);
    // Bindings by the names the shader source uses. They stay with the shader until changed.
    // A constant takes as many floats as its type holds (ints and bools are converted);
    // names the compiler removed as unused answer false.
    bool SetConstant(uint32_t shader, const char* name, const float* values, uint32_t count);
    bool SetTexture(uint32_t shader, const char* name, uint32_t texture);
    // A name that is a sampler of the shader sets that one; any other name (such as
    // "TextureSampler") sets the sampling state of every texture of the shader.
    bool SetSampler(uint32_t shader, const char* name, uint32_t sampler);
    // Binds a uniform block by its block name; bytes 0 means from offset to the end.
    bool SetUniformBuffer(uint32_t shader, const char* blockName, uint32_t buffer, size_t offset = 0,
                          size_t bytes = 0);

    // --- Drawing ---------------------------------------------------------------------------
    uint32_t CreateVertexLayout(const VertexAttribute* attributes, uint32_t count, uint32_t stride);
    void RemoveVertexLayout(uint32_t id);

    bool BindRenderTarget(uint32_t texture);  // also sets the viewport to the whole target
    void UnbindRenderTarget();
    bool ClearRenderTarget(uint32_t texture, const float rgba[4], float depth = 1.0f);
    // Clears the colour of storage rows firstRow … firstRow + rows − 1 only (row 0 at clip
    // y = −1), whatever the scissor.
    bool ClearRenderTargetRows(uint32_t texture, const float rgba[4], uint32_t firstRow, uint32_t rows);
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetScissor(bool enabled, int32_t x = 0, int32_t y = 0, int32_t width = 0, int32_t height = 0);
    void SetBlendMode(BlendMode mode);
    void SetDepthTest(bool test, bool write);
    // The vertex stages of the following draws write gl_ClipDistance[0 … count − 1]: pixels
    // where one of them is negative are not drawn. 0 turns user clipping off.
    void SetClipDistances(uint32_t count);
    bool SetShader(uint32_t shader);
    // kInvalidId for both draws without vertex buffer: vertices come from the vertex id.
    bool SetVertexBuffer(uint32_t buffer, uint32_t layout);
    bool SetIndexBuffer(uint32_t buffer);
    bool Draw(uint32_t vertexCount, uint32_t firstVertex = 0, uint32_t instances = 1,
              Topology topology = Topology::Triangles);
    bool DrawIndexed(uint32_t indexCount, uint32_t firstIndex = 0, uint32_t instances = 1,
                     Topology topology = Topology::Triangles);
    void Flush();   // hands queued commands to the GPU
    void Finish();  // waits until the GPU has executed them

    // --- GPU timing ------------------------------------------------------------------------
    // Timestamps are GPU clock ticks at GpuFrequency(); they are never disjoint here, so a
    // timing frame only counts frames.
    uint64_t BeginTimingFrame();
    bool RecordTimestamp(const char* name);  // queues a timestamp query under that name
    // Result of the latest query of that name; false while not yet available (wait false).
    bool GetTimestamp(const char* name, uint64_t* ticks, bool wait);
    uint64_t GpuTimestampNow();
    uint64_t GpuFrequency() const;

    // --- Fences ----------------------------------------------------------------------------
    // A fence is a 64-bit counter that GPU work (SignalFence) or the CPU (SignalFenceOnCpu)
    // raises; any thread may wait for a value without holding the renderer mutex.
    uint32_t CreateFence();
    void RemoveFence(uint32_t id);
    bool SignalFence(uint32_t id, uint64_t value);  // after the commands queued so far
    bool SignalFenceOnCpu(uint32_t id, uint64_t value);
    uint64_t FenceCompletedValue(uint32_t id);
    bool WaitFence(uint32_t id, uint64_t value, uint32_t timeoutMs);
    // The counter itself, for a holder that signals it from its own context (null if unknown).
    std::shared_ptr<GpuFence> FenceObject(uint32_t id);

    struct Impl;
    Impl& Internals() { return *impl_; }

private:
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qarnix::framework
