// The profiling service: client and compositor frame rings, queries and the CSV profile.
#include "profiling/performance_profiling_impl.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <thread>

#include "platform/clock.h"
#include "profiling/profile_writer.h"
#include "profiling/profiling_texts.h"
#include "qarnix/logger.h"
#include "core/log.h"

namespace qarnix {

using namespace profiling;

namespace {

// The renderer's timestamp query names of compositor values 7-12.
constexpr uint32_t kFirstGpuMarker = 7;
// Indexed by marker - kFirstGpuMarker, so the order must follow compositor values 7 to 12: marker
// 8 issues the second name.
constexpr const char* kGpuMarkerNames[] = {
    "COMPOSITORFRAME_BEGIN", "COMPOSITORFRAME_END", "OVERLAYS_BEGIN",
    "OVERLAYS_END",          "DISTORTION_BEGIN",    "DISTORTION_END",
};
constexpr uint32_t kCompositorBeginGpuMarker = 7;
constexpr uint32_t kCompositorEndGpuMarker = 8;
// Client markers 0 to 5 are stamped from the CPU counter by RecordTimestamp; higher client values
// can only be set with SetTimestamp.
constexpr uint32_t kLastClientCpuMarker = 5;
// Compositor markers 5 and 6 are still stamped from the CPU counter, but RecordCompositorTimestamp
// warns about them.
constexpr uint32_t kFirstVSyncMarker = 5;
// The client value ComputeAppMiss reads as the application frame's GPU completion, in GPU ticks.
constexpr uint32_t kClientGpuCompleteValue = 7;
// A caller of GetFrameData waits this long for a first frame to end; a profiler that is
// never fed must not hold it forever.
constexpr auto kFrameDataWait = std::chrono::milliseconds(100);

void Warn(const char* text) { SdkLog(kCategory, LogLevel_Warning, "%s", text); }

}  // namespace

// Delegates with the platform counter as the clock; the other constructor takes any ProfilerClock.
VRPerformanceProfilingImpl::VRPerformanceProfilingImpl()
    : VRPerformanceProfilingImpl(ProfilerClock{[] { return static_cast<uint64_t>(platform::CounterNow()); },
                                               static_cast<uint64_t>(platform::kCounterFrequency)}) {}

VRPerformanceProfilingImpl::VRPerformanceProfilingImpl(ProfilerClock clock) : clock_(std::move(clock)) {}

VRPerformanceProfilingImpl::~VRPerformanceProfilingImpl() = default;

// Storing the frequency on each read means GetCpuFrequency reports zero, with a warning, until a
// first CPU stamp is taken while profiling is on.
uint64_t VRPerformanceProfilingImpl::CpuNow() {
    cpuFrequency_.store(clock_.frequency, std::memory_order_relaxed);
    return clock_.now();
}

// Callers pass only markers 7 to 12. False leaves ticks unset when no timer is attached or the
// query has no result; the GPU frequency is published only after a success.
bool VRPerformanceProfilingImpl::GpuTimestamp(uint32_t marker, uint64_t* ticks) {
    GpuTimer* timer = gpuTimer_.load(std::memory_order_acquire);
    if (timer == nullptr || !timer->Timestamp(kGpuMarkerNames[marker - kFirstGpuMarker], ticks)) return false;
    gpuFrequency_.store(timer->Frequency(), std::memory_order_relaxed);
    return true;
}

// A record begun but not ended when profiling stops is cleared, so a later EndFrame or
// EndCompositorFrame finds nothing begun and publishes no half-stamped frame.
void VRPerformanceProfilingImpl::ClearBegunRecords() {
    ClientRecord& client = client_.Current();
    if (client.HasBegun()) client.Clear();
    CompositorRecord& compositor = compositor_.Current();
    if (compositor.HasBegun()) compositor.Clear();
}

bool VRPerformanceProfilingImpl::ToggleProfiling() {
    if (Enabled()) {
        enabled_.store(false, std::memory_order_release);
        ClearBegunRecords();
        return false;
    }
    enabled_.store(true, std::memory_order_release);
    return true;
}

// --- Client side -------------------------------------------------------------------------

void VRPerformanceProfilingImpl::BeginFrame() {
    if (!Enabled()) return;
    ClientRecord& record = client_.Current();
    record.Clear();
    record.frameIndex.store(client_.frameCounter.load(std::memory_order_relaxed), std::memory_order_relaxed);
    record.begun.store(1, std::memory_order_relaxed);
    // Read right after the timing frame starts, this GPU base is the origin of the frame's GPU
    // times and what ComputeAppMiss subtracts.
    if (GpuTimer* timer = gpuTimer_.load(std::memory_order_acquire)) {
        timer->BeginTimingFrame();
        record.gpuBase[0].store(timer->Now(), std::memory_order_relaxed);
    }
    record.values[0].store(CpuNow(), std::memory_order_relaxed);
}

void VRPerformanceProfilingImpl::EndFrame() {
    if (!Enabled()) return;
    ClientRecord& record = client_.Current();
    // Only a begun record is published, so an EndFrame without a BeginFrame does nothing.
    if (!record.HasBegun()) return;
    record.values[1].store(CpuNow(), std::memory_order_relaxed);
    if (GpuTimer* timer = gpuTimer_.load(std::memory_order_acquire))
        record.gpuBase[1].store(timer->Now(), std::memory_order_relaxed);
    // Advance marks the record ended and moves the write index, making it the record Last and
    // GetFrameData read.
    client_.Advance();
}

void VRPerformanceProfilingImpl::RecordTimestamp(int32_t marker) {
    // Negative markers are ignored silently; markers above 5 get a warning instead of a CPU stamp.
    if (!Enabled() || marker < 0) return;
    if (static_cast<uint32_t>(marker) > kLastClientCpuMarker) {
        Warn(kWarnClientGpuMarker);
        return;
    }
    client_.Current().values[marker].store(CpuNow(), std::memory_order_relaxed);
}

void VRPerformanceProfilingImpl::SetTimestamp(uint32_t marker, uint64_t value) {
    // Any client value may be set, including value 7, the GPU completion ComputeAppMiss uses.
    if (!Enabled() || marker >= kClientValueCount) return;
    client_.Current().values[marker].store(value, std::memory_order_relaxed);
}

// --- Queries ------------------------------------------------------------------------------

uint64_t VRPerformanceProfilingImpl::GetClientValue(uint32_t marker) {
    // Queries read the last published record; before any frame ends that is the zeroed record
    // before index 0, so they return 0.
    return marker < kClientValueCount ? client_.Last().Value(marker) : 0;
}

uint64_t VRPerformanceProfilingImpl::GetCompositorValue(uint32_t marker) {
    return marker < kCompositorValueCount ? compositor_.Last().ValueAsInteger(marker) : 0;
}

uint64_t VRPerformanceProfilingImpl::GetCpuFrequency() {
    const uint64_t frequency = cpuFrequency_.load(std::memory_order_relaxed);
    if (frequency == 0) Warn(kWarnCpuFrequency);
    return frequency;
}

uint64_t VRPerformanceProfilingImpl::GetGpuFrequency() {
    const uint64_t frequency = gpuFrequency_.load(std::memory_order_relaxed);
    if (frequency == 0) Warn(kWarnGpuFrequency);
    return frequency;
}

// Yields for up to 100 ms until either ring's last record has ended, then reads anyway. data is
// filled with client values 0-5, the two GPU bases, the remaining client values, then each
// compositor value with the late scheduling interval as an integer; it must hold all of them.
uint64_t* VRPerformanceProfilingImpl::GetFrameData(uint64_t* data) {
    if (data == nullptr) return nullptr;
    const auto ended = [this] { return client_.Last().HasEnded() || compositor_.Last().HasEnded(); };
    const auto deadline = std::chrono::steady_clock::now() + kFrameDataWait;
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            Warn(kWarnNoFrameEnded);
            break;
        }
        std::this_thread::yield();
    }
    const ClientRecord& client = client_.Last();
    uint32_t entry = 0;
    for (uint32_t marker = 0; marker <= kLastClientCpuMarker; ++marker) data[entry++] = client.Value(marker);
    for (const auto& base : client.gpuBase) data[entry++] = base.load(std::memory_order_relaxed);
    for (uint32_t marker = kLastClientCpuMarker + 1; marker < kClientValueCount; ++marker)
        data[entry++] = client.Value(marker);
    const CompositorRecord& compositor = compositor_.Last();
    for (uint32_t marker = 0; marker < kCompositorValueCount; ++marker)
        data[entry++] = compositor.ValueAsInteger(marker);
    return data;
}

bool VRPerformanceProfilingImpl::IsAswActive() {
    // True only in display mode 2; modes 1 and the initial 0 give false.
    return displayMode_.load(std::memory_order_relaxed) == kDirectDisplayMode;
}

void VRPerformanceProfilingImpl::WriteProfile() {
    // Profiling is off while the file is written, so no stamps land during formatting, and begun
    // records are discarded; it is switched back on afterwards, even when the file cannot be
    // opened.
    if (!Enabled()) return;
    enabled_.store(false, std::memory_order_release);
    ClearBegunRecords();

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets in the local time put into the
    // file name.
    std::snprintf(name, sizeof name, kProfileFileName, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    if (std::FILE* file = std::fopen(name, "wb")) {
        const std::string text =
            FormatProfile(client_, compositor_,
                          ProfileClocks{cpuFrequency_.load(std::memory_order_relaxed),
                                        gpuFrequency_.load(std::memory_order_relaxed)},
                          IsAswActive());
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    } else {
        SdkLog(kCategory, LogLevel_Error, kErrorProfileOpen, name);
    }
    enabled_.store(true, std::memory_order_release);
}

// --- Compositor side -------------------------------------------------------------------------

void VRPerformanceProfilingImpl::BeginCompositorFrame() {
    if (!Enabled()) return;
    CompositorRecord& record = compositor_.Current();
    record.Clear();
    record.frameIndex.store(compositor_.frameCounter.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // The client record being written when this compositor frame starts is remembered with it.
    record.clientIndex.store(client_.WriteIndex(), std::memory_order_relaxed);
    record.begun.store(1, std::memory_order_relaxed);
    record.values[0].store(CpuNow(), std::memory_order_relaxed);
    RecordCompositorTimestamp(kCompositorBeginGpuMarker);
}

void VRPerformanceProfilingImpl::RecordCompositorTimestamp(uint32_t marker) {
    if (!Enabled() || marker >= kCompositorValueCount) return;
    CompositorRecord& record = compositor_.Current();
    // GPU markers take the timer's ticks; a failed query leaves the value as cleared at the
    // frame's begin.
    if (marker >= kFirstGpuMarker) {
        uint64_t ticks = 0;
        if (GpuTimestamp(marker, &ticks)) record.values[marker].store(ticks, std::memory_order_relaxed);
        return;
    }
    const uint64_t ticks = CpuNow();
    // Value 4 holds a double's bits, so the CPU stamp goes through SetLateScheduling and is read
    // back through ValueAsInteger.
    if (marker == kLateSchedulingValue) {
        Warn(kWarnLateSchedulingMarker);
        record.SetLateScheduling(static_cast<double>(ticks));
        return;
    }
    if (marker >= kFirstVSyncMarker) Warn(kWarnVSyncMarker);
    record.values[marker].store(ticks, std::memory_order_relaxed);
}

void VRPerformanceProfilingImpl::SetCompositorValue(uint32_t marker, uint64_t value) {
    if (!Enabled() || marker >= kCompositorValueCount) return;
    CompositorRecord& record = compositor_.Current();
    if (marker == kLateSchedulingValue) {
        Warn(kWarnLateSchedulingValue);
        record.SetLateScheduling(static_cast<double>(value));
        return;
    }
    record.values[marker].store(value, std::memory_order_relaxed);
}

void VRPerformanceProfilingImpl::SetLateSchedulingInterval(double value) {
    if (Enabled()) compositor_.Current().SetLateScheduling(value);
}

void VRPerformanceProfilingImpl::SetAppMiss(int32_t value) {
    if (Enabled()) compositor_.Current().appMiss.store(value, std::memory_order_relaxed);
}

void VRPerformanceProfilingImpl::SetWarpMiss(uint32_t value) {
    if (Enabled()) compositor_.Current().warpMiss.store(value, std::memory_order_relaxed);
}

void VRPerformanceProfilingImpl::EndCompositorFrame() {
    if (!Enabled()) return;
    CompositorRecord& record = compositor_.Current();
    if (!record.HasBegun()) return;
    const bool paced = frameMode_.load(std::memory_order_relaxed) == kPacedFrameMode;
    // In paced mode values 2 and 3 get one shared CPU stamp, taken before value 1.
    if (paced) {
        const uint64_t ticks = CpuNow();
        record.values[2].store(ticks, std::memory_order_relaxed);
        record.values[3].store(ticks, std::memory_order_relaxed);
    }
    record.values[1].store(CpuNow(), std::memory_order_relaxed);
    RecordCompositorTimestamp(kCompositorEndGpuMarker);
    // Computed only with a known GPU frequency, since ComputeAppMiss divides by it; otherwise a
    // count set by SetAppMiss stays.
    if (paced && gpuFrequency_.load(std::memory_order_relaxed) != 0) ComputeAppMiss(record);
    compositor_.Advance();
}

// Whole frame intervals between the application frame's begin on the GPU clock and its GPU
// completion. An application frame whose completion is not stamped yet (or lies before its
// begin) leaves the count as set: the unsigned difference would be a meaningless huge count.
void VRPerformanceProfilingImpl::ComputeAppMiss(CompositorRecord& record) {
    // The client record at the write index, the one still being written, not the last ended one.
    const ClientRecord& client = client_.records[client_.WriteIndex()];
    const uint64_t complete = client.Value(kClientGpuCompleteValue);
    const uint64_t base = client.gpuBase[0].load(std::memory_order_relaxed);
    if (complete < base) return;
    // Example: 30,000,000 ticks at 1,000,000,000 Hz is 30 ms; at the default 16.667 ms interval
    // that floors to 1 missed frame.
    const double ms = static_cast<double>(complete - base) / static_cast<double>(gpuFrequency_.load()) * 1000.0;
    const double misses = std::floor(ms / frameIntervalMs_.load(std::memory_order_relaxed));
    // Very long gaps are clamped to the int32 maximum before the cast.
    const double limit = std::numeric_limits<int32_t>::max();
    record.appMiss.store(static_cast<int32_t>(misses < limit ? misses : limit), std::memory_order_relaxed);
}

// --- Set by the rendering service ----------------------------------------------------------

void VRPerformanceProfilingImpl::SetFrameInterval(double intervalMs) {
    // A display that reports no refresh rate yields no period; keep the last good one.
    if (std::isfinite(intervalMs) && intervalMs > 0.0) frameIntervalMs_.store(intervalMs, std::memory_order_relaxed);
}

void VRPerformanceProfilingImpl::SetDisplayMode(uint32_t mode) { displayMode_.store(mode, std::memory_order_relaxed); }

void VRPerformanceProfilingImpl::SetFrameMode(int32_t mode) { frameMode_.store(mode, std::memory_order_relaxed); }

void VRPerformanceProfilingImpl::AttachRenderer(framework::Renderer* renderer) {
    // The pointer is cleared before the owned timer is destroyed, so gpuTimer_ never points at a
    // freed timer; with null the profiler has no GPU timer.
    gpuTimer_.store(nullptr, std::memory_order_release);
    rendererTimer_.reset();
    if (renderer == nullptr) return;
    rendererTimer_ = std::make_unique<RendererGpuTimer>(*renderer);
    gpuTimer_.store(rendererTimer_.get(), std::memory_order_release);
}

void VRPerformanceProfilingImpl::AttachGpuTimer(GpuTimer* timer) {
    // The caller keeps ownership of timer; a renderer timer owned here is destroyed only after the
    // pointer has moved off it.
    gpuTimer_.store(timer, std::memory_order_release);
    rendererTimer_.reset();
}

}  // namespace qarnix
