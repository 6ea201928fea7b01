// The direct classes' render thread: paced by the headset's displays, it draws the slave
// display first and the master second, presents each with the current back buffer, waits for
// the displays, counts missed vertical blanks and releases RunFrame once per frame.
//
// The late scheduler starts each frame a lead before the master's vertical blank with the
// newest frame; the late latcher keeps the displays' latched constants turned to the newest
// head pose while the frame's draws wait. With late latching off (or no head pose) the
// constants are those of the frame's render poses.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/clock.h"
#include "platform/thread_priority.h"
#include "rendering/compositor/compositor_profiler.h"
#include "rendering/compositor/compositor_texts.h"
#include "rendering/compositor/display_timing.h"
#include "rendering/compositor/panorama_view.h"
#include "rendering/compositor/vr_rendering_compositor.h"
#include "rendering/frame_resources.h"
#include "rendering/shaders/distortion_bindings.h"
#include "rendering/vr_direct_configuration.h"
#include "core/log.h"

namespace qarnix {

namespace {

// Wait before sampling the vertical blanks, so the displays have time to settle after the thread
// starts.
constexpr uint32_t kSettleMs = 128;            // before the master detection
constexpr uint32_t kMasterDetectionMs = 500;   // sampling the vertical blanks
constexpr uint32_t kMasterSampleMs = 1;
constexpr uint32_t kIdleMs = 500;              // without mesh buffers
constexpr uint32_t kDisplayWaitMs = 1000;
constexpr uint32_t kPresentWithDevice = 2;     // present after the queued draws
constexpr double kLatchHorizonPeriods = 1.25;  // the latcher predicts the head this far ahead
// Converts the vertical-blank tick counts to milliseconds: a difference of 22,222,222 ticks is
// 22.222 ms.
constexpr double kTicksPerMs = 1e6;

// Copies the render pose's orientation, transform and timestamp into the latcher's pose type; the
// destination arrays must be at least as long as the source's.
LatchRenderPose LatchPose(const RenderPose& pose) {
    LatchRenderPose latch;
    std::copy(std::begin(pose.orientation), std::end(pose.orientation), latch.orientation);
    std::copy(std::begin(pose.transform), std::end(pose.transform), latch.transform);
    latch.timestamp = pose.timestamp;
    return latch;
}

// Returns null unless there is a configuration and it reports direct mode. The render thread's
// methods use the result without checking, because StartRenderThread will not start the thread
// without one.
VrDirectConfiguration* Direct(VrConfiguration* configuration) {
    return configuration && configuration->IsDirect() ? static_cast<VrDirectConfiguration*>(configuration) : nullptr;
}

}  // namespace

// On either failure the compositor is marked non-operational, so CompositeAndPresent and later
// starts return at once. The thread is launched last, after the latcher and the scheduler's
// profiler it uses are in place.
bool VRRenderingCompositor::StartRenderThread(bool singleProjection) {
    VrDirectConfiguration* direct = Direct(context_.configuration);
    if (!operational_ || !direct) {
        SdkLog(LogCategory(), LogLevel_Error, "%s", kMsgNotDirectMode);
        operational_ = false;
        return false;
    }
    // The latcher makes the late-latch objects of the drawn displays.
    latcher_ = std::make_unique<VrDirectModeLateLatcher>(*direct, context_.headPose);
    // A latcher that fails to initialize is discarded before the compositor is marked
    // non-operational.
    if (!latcher_->Init(singleProjection, oneSurface_)) {
        latcher_.reset();
        SdkLog(LogCategory(), LogLevel_Error, "%s", kMsgLateLatcherFailed);
        operational_ = false;
        return false;
    }
    scheduler_.SetProfiler(context_.profiler);
    // Cleared before the thread starts, so a stop left over from an earlier StopRenderThread does
    // not end the new thread at once.
    stop_ = false;
    renderThread_ = std::thread([this] { RenderThreadMain(); });
    return true;
}

// stop_ is set under stopMutex_, so a thread sleeping in PauseUnlessStopped either sees it before
// waiting or is woken by the notify.
void VRRenderingCompositor::StopRenderThread() {
    {
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopSignal_.notify_all();
    {
        // Taking and releasing frameMutex_ after stop_ is set means a caller of
        // WaitForFinishedFrame is either already waiting, and so is woken by the notify below, or
        // will test stop_ and return.
        std::lock_guard lock(frameMutex_);
    }
    frameDoneSignal_.notify_all();
    // The latcher is destroyed only after the join, because the render thread calls it every
    // frame.
    if (renderThread_.joinable()) renderThread_.join();
    latcher_.reset();
}

// frameDone_ is a flag, not a count: if two frames finish before the caller waits, it returns
// once. A stop also releases it.
void VRRenderingCompositor::WaitForFinishedFrame() {
    std::unique_lock lock(frameMutex_);
    if (!renderThread_.joinable()) return;  // never started: it would never draw
    frameDoneSignal_.wait(lock, [this] { return frameDone_ || stop_; });
    frameDone_ = false;
}

// Sleeps up to ms milliseconds and wakes early on a stop. It returns true when the full time
// passed and false when the thread should stop.
bool VRRenderingCompositor::PauseUnlessStopped(uint32_t ms) {
    std::unique_lock lock(stopMutex_);
    return !stopSignal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

// Samples both displays' vertical-blank statistics about once a millisecond for 500 ms and lets
// MasterVotes pick. A stop ends the sampling early, and the votes gathered so far decide.
uint32_t VRRenderingCompositor::ChooseMasterDisplay() {
    VrDirectConfiguration* direct = Direct(context_.configuration);
    MasterVotes votes;
    // The counter is read as 1,000,000 ticks per millisecond, the same scale kTicksPerMs uses.
    const int64_t end = platform::CounterNow() + int64_t{kMasterDetectionMs} * 1'000'000;
    while (platform::CounterNow() < end && PauseUnlessStopped(kMasterSampleMs)) {
        platform::VBlankStatistics left, right;
        direct->GetStatistics(&left, &right);
        votes.Sample(left, right);
    }
    const uint32_t master = votes.Master();
    SdkLog(LogCategory(), LogLevel_Info, master == kDisplayIndexLeft ? kMsgLeftMaster : kMsgRightMaster, votes.left,
           votes.right);
    return master;
}

// Fills each drawn display's latch object from the frame's render poses, for the path without late
// latching. Returns false if any display has no latch object or an update fails, but still writes
// the others.
bool VRRenderingCompositor::WriteLatchedConstants(const FrameRecord& frame) {
    VrDirectConfiguration* direct = Direct(context_.configuration);
    float inverseView[16];
    InverseViewMatrix(frame.poseA.orientation, inverseView);
    bool written = true;
    for (uint32_t display : Displays()) {
        platform::LateLatchObject* latch = direct->GetLateLatchObject(display);
        if (!latch) {
            written = false;
            continue;
        }
        // Room for four planes: one eye's planes_ planes, or in one-surface mode both eyes', with
        // the second eye starting at plane planes_.
        DistortionPlaneConstants constants[4] = {};
        if (oneSurface_) {
            EyeConstants(quads_, 0, planes_, constants);
            EyeConstants(quads_, 1, planes_, constants + planes_);
        } else {
            EyeConstants(quads_, display, planes_, constants);
        }
        // One surface carries both eyes in one block, so twice one eye's byte count is uploaded.
        const auto bytes = static_cast<uint32_t>(EyeConstantsBytes(planes_) * (oneSurface_ ? 2 : 1));
        // What the scan-out record tells of such a frame: the pose it was rendered with.
        latch->SetSourceStamp(static_cast<uint64_t>(frame.poseA.timestamp));
        // Slot 0 takes the distortion constants and slot 1 the inverse view, the slots DrawLatched
        // binds. written is evaluated last, so a failure on an earlier display does not skip these
        // updates.
        written = latch->Update(constants, 0, bytes, 0) == platform::kDisplayOk &&
                  latch->Update(inverseView, 0, sizeof inverseView, 1) == platform::kDisplayOk && written;
    }
    return written;
}

// Publishes both displays' last vertical blank to the profiler, then counts the vertical blanks
// missed since the master's previous one. The caller carries previousVBlankTicks from frame to
// frame.
void VRRenderingCompositor::CheckMissedVSyncs(uint32_t master, double periodMs, uint64_t* previousVBlankTicks) {
    VrDirectConfiguration* direct = Direct(context_.configuration);
    platform::VBlankStatistics left, right;
    direct->GetStatistics(&left, &right);
    if (context_.profiler) {
        context_.profiler->SetCompositorValue(kMarkerLeftVBlank, left.lastVBlankTicks);
        context_.profiler->SetCompositorValue(kMarkerRightVBlank, right.lastVBlankTicks);
    }
    platform::VBlankStatistics masterStatistics = master == kDisplayIndexRight ? right : left;
    // With one surface neither per-eye record applies, so the master's own statistics replace the
    // copy.
    if (master == kDisplayIndexSingleSurface) direct->GetStatistics(master, &masterStatistics);
    const uint64_t now = masterStatistics.lastVBlankTicks;
    const double deltaMs = static_cast<double>(now - *previousVBlankTicks) / kTicksPerMs;
    // Nothing is counted on the first frame, where the previous time is still 0, or when the
    // master's vertical blank has not advanced.
    const uint32_t missed = *previousVBlankTicks != 0 && now > *previousVBlankTicks ? MissedVSyncs(deltaMs, periodMs) : 0;
    *previousVBlankTicks = now;
    if (missed == 0) return;
    if (context_.profiler) context_.profiler->SetWarpMiss(missed);
    if (verboseLog_ >= 1)
        SdkLog(LogCategory(), LogLevel_Warning, kMsgMissedVSyncs, static_cast<int>(missed), deltaMs, periodMs);
}

// Flips backBuffer_ between 0 and 1 for the next frame's targets and presents, then raises
// frameDone_ for WaitForFinishedFrame.
void VRRenderingCompositor::FinishFrame() {
    if (context_.profiler) context_.profiler->EndCompositorFrame();
    backBuffer_ = 1 - backBuffer_;
    {
        std::lock_guard lock(frameMutex_);
        frameDone_ = true;
    }
    frameDoneSignal_.notify_all();
}

void VRRenderingCompositor::RenderThreadMain() {
    platform::SetCurrentThreadTimeCritical();
    VrDirectConfiguration* direct = Direct(context_.configuration);
    CompositorProfiler* profiler = context_.profiler;
    const uint32_t firstDisplay = Displays().front();
    platform::VBlankStatistics statistics;
    direct->GetStatistics(firstDisplay, &statistics);
    // The first drawn display's refresh rate sets the period used for scheduling, the latch
    // horizon and missed-blank counting.
    const double periodMs = FramePeriodMs(statistics.refreshRateHz);
    if (profiler) profiler->SetFrameInterval(periodMs);
    // A stop during the settle time ends the thread before the scheduler is set up.
    if (!PauseUnlessStopped(kSettleMs)) return;

    const uint32_t master = oneSurface_ ? kDisplayIndexSingleSurface : ChooseMasterDisplay();
    // ChooseMasterDisplay returns early on a stop, so its result is discarded then.
    if (stop_) return;
    scheduler_.InitSchedule(periodMs, master, *direct);
    std::vector<uint32_t> order = Displays();  // the slave first, the master second
    // Swapping the first two entries when the left display is master puts the master last. With
    // one surface the order stays as Displays() gives it.
    if (!oneSurface_ && master == kDisplayIndexLeft) std::swap(order[0], order[1]);
    backBuffer_ = 0;
    uint64_t previousVBlankTicks = 0;

    while (!stop_) {
        if (profiler) profiler->BeginCompositorFrame();
        Mark(kMarkerCompositorFrameStart);
        FrameResources* frames = nullptr;
        {
            std::lock_guard lock(mutex_);
            frames = mesh_ ? frames_ : nullptr;
        }
        // Without mesh buffers there is nothing to draw, so the thread idles 500 ms and retries
        // while still stopping promptly.
        if (!frames) {
            PauseUnlessStopped(kIdleMs);
            continue;
        }
        FrameRecord frame;
        scheduler_.WaitForFrame(*frames, *direct, &frame, nullptr, verboseLog_);
        // Decided per frame: late latching needs both the setting and a head pose source.
        const bool latching = lateLatching_ && context_.headPose;
        {
            // The renderer lock is taken before the compositor's mutex, in the same order as
            // CompositeAndPresent and the beam-racing draws.
            std::lock_guard<framework::RendererMutex> rendererLock(context_.renderer->Mutex());
            std::lock_guard lock(mutex_);
            Mark(kMarkerOverlaysBegin);
            HandOffOverlays(frame);
            Mark(kMarkerOverlaysEnd);
            if (latching)
                PrepareLatch(frame, periodMs);
            else
                WriteLatchedConstants(frame);
            for (size_t i = 0; i < order.size(); ++i) {
                const uint32_t display = order[i];
                DrawLatched(display, context_.configuration->RenderTarget(display, backBuffer_), frame, latching);
                Mark(i == 0 ? kMarkerFirstDisplayDrawn : kMarkerSecondDisplayDrawn);
                // Each display is presented right after its own draw, from the same back buffer
                // index it was drawn into.
                direct->Present(display, kPresentWithDevice, backBuffer_);
            }
        }
        scheduler_.EndFrame(*frames);
        // Once stopped, the waits that remain are skipped: each could take its whole time-out
        // on a display that stopped delivering vertical blanks, and destruction waits for them.
        auto wait = [&](uint32_t kind, uint32_t display) {
            if (!stop_) direct->WaitForEvent(kind, display, kDisplayWaitMs);
        };
        // With two surfaces: wait for the slave's frame notification, stop the latcher, then wait
        // for the master's present. With one surface: wait for its present before stopping the
        // latcher. Each wait is bounded by 1000 ms.
        if (!oneSurface_) wait(kDisplayEventFrameNotification, order[0]);
        if (oneSurface_) wait(kDisplayEventPresent, master);
        latcher_->Stop();
        if (!oneSurface_) wait(kDisplayEventPresent, master);
        Mark(kMarkerCompositorFrameDone);
        // Read after the waits, once the master's present has been waited for.
        CheckMissedVSyncs(master, periodMs, &previousVBlankTicks);
        FinishFrame();
    }
}

// Renderer and compositor mutexes held: the latcher's worker takes no renderer lock, so it
// runs while this thread waits for its first pass.
void VRRenderingCompositor::PrepareLatch(const FrameRecord& frame, double periodMs) {
    latcher_->SetPanorama(flags_.panorama != 0);
    // Truncated to whole milliseconds: a period of 11.111 ms gives 1.25 × 11.111 = 13.89, so 13
    // ms.
    const auto horizonMs = static_cast<uint32_t>(kLatchHorizonPeriods * periodMs);
    latcher_->Prepare(LatchPose(frame.poseA), LatchPose(frame.poseB), horizonMs, quads_);
}

// With latching, the latcher's worker supplies and binds the constants and the direct ranges are
// left empty. Without it, the display's latch object filled by WriteLatchedConstants is bound.
// Returns false without drawing when that object is missing.
bool VRRenderingCompositor::DrawLatched(uint32_t display, uint32_t target, const FrameRecord& frame,
                                        bool latching) {
    if (latching) {
        latcher_->SetDisplayIndex(display);
        LatchedConstants latched;
        latched.bind = [this](uint32_t program, bool) { return latcher_->BindLatchedConstants(program); };
        latched.start = [this] { return latcher_->BeginLatch(); };
        return DrawDisplay(display, target, frame, ConstantsRange{}, ConstantsRange{}, latched);
    }
    VrDirectConfiguration* direct = Direct(context_.configuration);
    platform::LateLatchObject* latch = direct ? direct->GetLateLatchObject(display) : nullptr;
    if (!latch) return false;
    LatchedConstants latched;
    // The distortion block goes to slot 0. The inverse view block, slot 1, is bound only for a
    // panorama.
    latched.bind = [latch](uint32_t program, bool panorama) {
        return latch->BindToShader(program, bindings::LateLatchedBlock(bindings::kDistortionParams), 0) &&
               (!panorama || latch->BindToShader(program, bindings::LateLatchedBlock(bindings::kInvViewMatrix), 1));
    };
    latched.start = [latch] { return latch->Begin() == platform::kDisplayOk; };
    return DrawDisplay(display, target, frame, ConstantsRange{}, ConstantsRange{}, latched);
}

}  // namespace qarnix
