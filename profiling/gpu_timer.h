// What the profiler needs of the GPU: timing frames, timestamps by query name and the
// GPU clock's frequency. The built-in one issues the renderer's queries under its mutex.
#pragma once

#include <atomic>
#include <cstdint>

namespace qarnix::framework {
class Renderer;
}

namespace qarnix::profiling {

class GpuTimer {
public:
    virtual ~GpuTimer() = default;
    virtual void BeginTimingFrame() = 0;
    // Issues the timestamp query of that name and stores its result; false when it has none.
    virtual bool Timestamp(const char* name, uint64_t* ticks) = 0;
    // The GPU clock now, in the ticks of Timestamp.
    virtual uint64_t Now() = 0;
    virtual uint64_t Frequency() = 0;
};

// Timestamps from the graphics framework's renderer. Waiting for a query's result stalls the
// calling thread until the GPU has passed the marker; that is the price of profiling, paid
// only while it is on.
class RendererGpuTimer final : public GpuTimer {
public:
    explicit RendererGpuTimer(framework::Renderer& renderer) : renderer_(renderer) {}
    void BeginTimingFrame() override;
    bool Timestamp(const char* name, uint64_t* ticks) override;
    uint64_t Now() override;
    uint64_t Frequency() override;

private:
    framework::Renderer& renderer_;
};

}  // namespace qarnix::profiling
