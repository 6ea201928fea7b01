// DD_DualProjCompositorBeamRacing: the display threads, the frame hand-over between them and
// the band-by-band drawing into the front buffers.
#include "rendering/compositor/dd_dual_proj_compositor_beam_racing.h"

#include <chrono>

#include "core/log.h"
#include "framework/renderer.h"
#include "platform/clock.h"
#include "platform/thread_priority.h"
#include "rendering/compositor/compositor_profiler.h"
#include "rendering/compositor/compositor_texts.h"
#include "rendering/compositor/display_timing.h"
#include "rendering/distortion_constants.h"
#include "rendering/frame_resources.h"
#include "rendering/vr_direct_configuration.h"
#include "tracking/pose_math.h"

namespace qarnix {

namespace {

constexpr uint32_t kSettleMs = 128;           // before the synchronizer detection
constexpr uint32_t kDetectionMs = 500;        // sampling the vertical blanks
constexpr uint32_t kSampleMs = 1;
constexpr uint32_t kIdleMs = 500;             // without mesh buffers
constexpr uint32_t kDisplayWaitMs = 1000;     // display events and the other thread
constexpr uint32_t kPresentWithDevice = 2;    // present after the queued draws
constexpr uint32_t kFrontBuffer = 0;          // the one buffer drawn and kept on screen
constexpr uint32_t kPlanes = 2;
// Each display's uniform buffer holds three frames of band constants, so a frame's writes land in
// a region apart from the two frames before it.
constexpr uint32_t kFramesInFlight = 3;       // band constants rotate over three frames

VrDirectConfiguration* Direct(VrConfiguration* configuration) {
    return configuration && configuration->IsDirect() ? static_cast<VrDirectConfiguration*>(configuration) : nullptr;
}

// Rounds up to a multiple of alignment: 100 with alignment 256 gives 256, and 300 gives 512. An
// alignment of 0 leaves the value unchanged.
uint32_t AlignUp(size_t value, size_t alignment) {
    return static_cast<uint32_t>(alignment ? (value + alignment - 1) / alignment * alignment : value);
}

Quat LoadQuat(const float* q) { return {q[0], q[1], q[2], q[3]}; }

}  // namespace

// Turns non-operational, with no threads started, when the configuration is not direct or the
// slice or chunk count is below 1. Otherwise the threads start last, after the bands, the stride
// and the buffers exist.
DD_DualProjCompositorBeamRacing::DD_DualProjCompositorBeamRacing(const CompositorContext& context, float ipdMm,
                                                                 const BeamRacingSettings& settings)
    : DD_DualProjCompositor(context, ipdMm), settings_(settings) {
    VrDirectConfiguration* direct = Direct(context_.configuration);
    if (!operational_ || !direct) {
        LogError(kMsgNotDirectMode);
        operational_ = false;
        return;
    }
    if (settings.sliceNum < 1 || settings.chunkNum < 1) {
        SdkLog(LogCategory(), LogLevel_Error, kMsgNoScanBands, settings.sliceNum, settings.chunkNum);
        operational_ = false;
        return;
    }
    platform::VBlankStatistics statistics;
    direct->GetStatistics(kDisplayIndexLeft, &statistics);
    // The band timings use the left display's refresh rate for both displays.
    const double periodMs = FramePeriodMs(statistics.refreshRateHz);
    MakeScanBands(static_cast<uint32_t>(settings.sliceNum), static_cast<uint32_t>(settings.chunkNum),
                  context_.configuration->Configuration().displayHeight, periodMs, &bands_);
    framework::Renderer& renderer = *context_.renderer;
    // Each band's slot is padded to the renderer's uniform-buffer alignment, so each band's offset
    // can be bound on its own.
    bandStride_ = AlignUp(EyeConstantsBytes(kPlanes), renderer.UniformBufferAlignment());
    for (uint32_t& buffer : bandConstants_)
        buffer = renderer.CreateUniformBuffer(size_t{bandStride_} * bands_.size() * kFramesInFlight);
    for (uint32_t display = 0; display < 2; ++display)
        threads_[display] = std::thread([this, display] { DisplayThreadMain(display); });
}

// stop_ is set first, then each mutex is taken and released, so a waiter on any of the four
// conditions either sees stop_ or is woken by the notifies. The threads are joined before the
// buffers they write are removed.
DD_DualProjCompositorBeamRacing::~DD_DualProjCompositorBeamRacing() {
    stop_ = true;
    for (std::mutex* m : {&stopMutex_, &handOverMutex_, &frameMutex_}) std::lock_guard lock(*m);
    stopSignal_.notify_all();
    handedOver_.notify_all();
    otherDone_.notify_all();
    frameDoneSignal_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
    if (!context_.renderer) return;
    std::lock_guard<framework::RendererMutex> lock(context_.renderer->Mutex());
    // Removed under the renderer lock, skipping ids that were never created.
    for (uint32_t buffer : bandConstants_)
        if (buffer != framework::kInvalidId) context_.renderer->RemoveUniformBuffer(buffer);
}

// Blocks until both display threads have finished a frame since the last call, or a stop is set,
// then clears both flags.
void DD_DualProjCompositorBeamRacing::RunFrame() {
    std::unique_lock lock(frameMutex_);
    if (!threads_[0].joinable()) return;  // never started: it would never draw
    frameDoneSignal_.wait(lock, [this] { return (displayDone_[0] && displayDone_[1]) || stop_; });
    displayDone_[0] = displayDone_[1] = false;
}

// Sleeps up to ms milliseconds and wakes early on a stop. It returns true when the full time
// passed and false when the thread should stop.
bool DD_DualProjCompositorBeamRacing::Pause(uint32_t ms) {
    std::unique_lock lock(stopMutex_);
    return !stopSignal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

// Run by the left display's thread only: after up to 500 ms of sampling, ChooseSynchronizer
// decides from the two vote counts.
void DD_DualProjCompositorBeamRacing::PickSynchronizer() {
    VrDirectConfiguration* direct = Direct(context_.configuration);
    MasterVotes votes;
    const int64_t end = platform::CounterNow() + int64_t{kDetectionMs} * 1'000'000;
    while (platform::CounterNow() < end && Pause(kSampleMs)) {
        platform::VBlankStatistics left, right;
        direct->GetStatistics(&left, &right);
        votes.Sample(left, right);
    }
    const uint32_t synchronizer = ChooseSynchronizer(static_cast<uint32_t>(votes.left), static_cast<uint32_t>(votes.right));
    SdkLog(LogCategory(), LogLevel_Info, synchronizer == kDisplayIndexLeft ? kMsgLeftSynchronizer : kMsgRightSynchronizer,
           votes.left, votes.right);
    {
        // The choice is published under stopMutex_ and signalled on the stop condition, which is
        // what WaitForChoice waits on.
        std::lock_guard lock(stopMutex_);
        synchronizer_ = synchronizer;
    }
    stopSignal_.notify_all();
}

// Both threads block here until the synchronizer is chosen; false means a stop came first.
bool DD_DualProjCompositorBeamRacing::WaitForChoice() {
    std::unique_lock lock(stopMutex_);
    stopSignal_.wait(lock, [this] { return synchronizer_.load() != kUndecided || stop_; });
    return !stop_;
}

// Each of the two threads drives one display. The synchronizer's thread takes frames and hands
// copies to the other, and both draw their bands into the front buffer and present it.
void DD_DualProjCompositorBeamRacing::DisplayThreadMain(uint32_t display) {
    platform::SetCurrentThreadTimeCritical();
    VrDirectConfiguration* direct = Direct(context_.configuration);
    CompositorProfiler* profiler = context_.profiler;
    // Only the left thread reports the frame interval, so it is set once.
    if (display == kDisplayIndexLeft && profiler) {
        platform::VBlankStatistics statistics;
        direct->GetStatistics(display, &statistics);
        profiler->SetFrameInterval(FramePeriodMs(statistics.refreshRateHz));
    }
    if (!Pause(kSettleMs)) return;
    if (display == kDisplayIndexLeft) PickSynchronizer();
    if (!WaitForChoice()) return;
    const bool synchronizer = IsSynchronizer(display);
    // The profiler's compositor side has one writer: the synchronizer's thread.
    CompositorProfiler* reporter = synchronizer ? profiler : nullptr;
    auto mark = [&](uint32_t marker) {
        if (reporter) reporter->RecordCompositorTimestamp(marker);
    };
    uint64_t seen = 0;
    while (!stop_) {
        if (reporter) reporter->BeginCompositorFrame();
        mark(kMarkerCompositorFrameStart);
        FrameResources* frames = nullptr;
        {
            std::lock_guard lock(mutex_);
            frames = mesh_ ? frames_ : nullptr;
        }
        if (!frames) {
            Pause(kIdleMs);
            continue;
        }
        // Each frame starts at this display's own frame notification, bounded by 1000 ms.
        direct->WaitForEvent(kDisplayEventFrameNotification, display, kDisplayWaitMs);
        FrameRecord frame;
        // When no frame is taken or received, after a stop or a time-out, the iteration ends
        // without presenting and the thread waits for the next notification.
        if (!(synchronizer ? TakeFrame(*frames, &frame) : ReceiveFrame(&seen, &frame))) continue;
        DrawBands(display, frame);
        MeetAfterDrawing(display, *frames);
        mark(kMarkerSecondDisplayDrawn);
        {
            std::lock_guard<framework::RendererMutex> lock(context_.renderer->Mutex());
            // Presents the front buffer the bands were drawn into.
            direct->Present(display, kPresentWithDevice, kFrontBuffer);
        }
        mark(kMarkerCompositorFrameDone);
        if (reporter) reporter->EndCompositorFrame();
        FinishDisplayFrame(display);
    }
}

// Waits at most 1000 ms for the other thread to report the last frame drawn, then acquires the
// newest frame, hands off its overlays and publishes a copy with an incremented count.
bool DD_DualProjCompositorBeamRacing::TakeFrame(FrameResources& frames, FrameRecord* frame) {
    {
        // Bounded: a stalled display thread costs its display the frame, never this one.
        std::unique_lock lock(handOverMutex_);
        otherDone_.wait_for(lock, std::chrono::milliseconds(kDisplayWaitMs), [this] { return otherDrawn_ || stop_; });
        if (stop_) return false;
    }
    frames.Release();
    frames.AcquireLatest(frame, nullptr);
    {
        std::lock_guard<framework::RendererMutex> rendererLock(context_.renderer->Mutex());
        std::lock_guard lock(mutex_);
        Mark(kMarkerOverlaysBegin);
        HandOffOverlays(*frame);
        Mark(kMarkerOverlaysEnd);
    }
    {
        std::lock_guard lock(handOverMutex_);
        handed_ = *frame;
        ++handOverCount_;
        // Cleared with the hand-over, so the next TakeFrame and MeetAfterDrawing wait for the
        // other thread to draw this frame.
        otherDrawn_ = false;
    }
    handedOver_.notify_all();
    return true;
}

// seen holds the last hand-over count this thread took: with seen 3 and the count at 5, it takes
// the newest copy and sets seen to 5, skipping the fourth, so a copy is not received twice. A
// time-out or a stop returns false.
bool DD_DualProjCompositorBeamRacing::ReceiveFrame(uint64_t* seen, FrameRecord* frame) {
    std::unique_lock lock(handOverMutex_);
    const bool handed = handedOver_.wait_for(lock, std::chrono::milliseconds(kDisplayWaitMs),
                                             [&] { return handOverCount_ > *seen || stop_; });
    if (!handed || stop_) return false;
    *seen = handOverCount_;
    *frame = handed_;
    return true;
}

// The synchronizer waits, bounded, for the other display to finish drawing before it releases the
// frame resources. The other thread only reports that it has drawn.
void DD_DualProjCompositorBeamRacing::MeetAfterDrawing(uint32_t display, FrameResources& frames) {
    if (IsSynchronizer(display)) {
        {
            std::unique_lock lock(handOverMutex_);
            otherDone_.wait_for(lock, std::chrono::milliseconds(kDisplayWaitMs), [this] { return otherDrawn_ || stop_; });
        }
        frames.Release();
        return;
    }
    {
        std::lock_guard lock(handOverMutex_);
        otherDrawn_ = true;
    }
    otherDone_.notify_all();
}

// Sets this display's flag for RunFrame, which needs both flags.
void DD_DualProjCompositorBeamRacing::FinishDisplayFrame(uint32_t display) {
    {
        std::lock_guard lock(frameMutex_);
        displayDone_[display] = true;
    }
    frameDoneSignal_.notify_all();
}

// Draws the frame chunk after chunk, each chunk band by band. It pauses chunkIntervalMs between
// chunks but not after the last, and a stop ends it between chunks.
void DD_DualProjCompositorBeamRacing::DrawBands(uint32_t display, const FrameRecord& frame) {
    const auto slices = static_cast<uint32_t>(settings_.sliceNum);
    const auto chunks = static_cast<uint32_t>(settings_.chunkNum);
    // Parity picks this frame's region of the band buffer and steps 0, 1, 2, 0 per display.
    const uint32_t parity = frameParity_[display];
    frameParity_[display] = (parity + 1) % kFramesInFlight;
    for (uint32_t chunk = 0; chunk < chunks && !stop_; ++chunk) {
        // A fresh head pose for every chunk; each band predicts it to its own scan-out time.
        Pose head;
        // A head pose source that is empty or fails leaves the chunk drawn with the eye's render
        // pose.
        const bool tracked = context_.headPose && context_.headPose(&head, 0);
        for (uint32_t slice = 0; slice < slices; ++slice)
            DrawBand(display, frame, chunk * slices + slice, parity, tracked ? &head : nullptr);
        if (chunk + 1 < chunks && settings_.chunkIntervalMs > 0) Pause(static_cast<uint32_t>(settings_.chunkIntervalMs));
    }
}

// Computes one band's distortion constants for its predicted scan-out pose, uploads them to this
// band's slot, draws only the band's rows into the front buffer and marks those rows with the pose
// timestamp.
void DD_DualProjCompositorBeamRacing::DrawBand(uint32_t display, const FrameRecord& frame, uint32_t bandIndex,
                                               uint32_t parity, const Pose* head) {
    const ScanBand& band = bands_[bandIndex];
    // The left display uses poseA, the other poseB.
    const RenderPose& rendered = display == kDisplayIndexLeft ? frame.poseA : frame.poseB;
    Pose predicted;
    if (head) {
        predicted = *head;
        PredictPose(predicted, band.predictionMs);
    }
    const Quat newest = head ? Normalize(LoadQuat(predicted.orientation)) : LoadQuat(rendered.orientation);
    float constants[kPlanes * kDistortionConstantsPerPlane];
    const uint32_t planeBytes = kDistortionConstantsPerPlane * sizeof(float);
    // The timestamp marked on the rows: the head pose's when tracked, else the render pose's.
    const uint64_t stamp = head ? head->timestamp : static_cast<uint64_t>(rendered.timestamp);
    VrDirectConfiguration* direct = Direct(context_.configuration);
    const uint32_t height = context_.configuration->Configuration().displayHeight;

    std::lock_guard<framework::RendererMutex> rendererLock(context_.renderer->Mutex());
    std::lock_guard lock(mutex_);
    const bool panorama = flags_.panorama != 0;
    // A panorama is turned by its inverse view matrix; its planes stay as they are.
    const Quat delta = head && !panorama ? RenderRotationDelta(LoadQuat(rendered.orientation), newest) : Quat{};
    for (uint32_t plane = 0; plane < kPlanes; ++plane)
        WritePlaneConstants(quads_[display + 2 * plane], delta, display == kDisplayIndexLeft ? kEyeSignLeft : kEyeSignRight,
                            constants + plane * kDistortionConstantsPerPlane);
    ConstantsRange range;
    range.buffer = bandConstants_[display];
    // Slot offset: with a 256-byte stride, 8 bands, parity 2 and band 6, 256 × (2 × 8 + 6) = 5632.
    range.offset = size_t{bandStride_} * (parity * bands_.size() + bandIndex);
    range.bytes = kPlanes * planeBytes;
    // A failed upload skips the draw, and the band's rows are not marked.
    if (!context_.renderer->UpdateBuffer(range.buffer, range.offset, range.bytes, constants)) return;
    ConstantsRange inverseView;
    if (panorama) {
        const float orientation[4] = {newest.x, newest.y, newest.z, newest.w};
        inverseView = WriteInverseView(orientation);
    }
    // Bands count from the top row, the first scanned; the surface stores its rows bottom up.
    qarnix::DrawBand rows;
    // With a 1600-row display, a band from row 400 to 600 counted from the top becomes surface
    // rows 1000 to 1199, 200 rows.
    rows.firstRow = height - band.endRow;
    rows.rows = band.endRow - band.firstRow;
    // The rows are marked, in top-based numbering, only when the draw succeeds.
    if (DrawDisplay(display, context_.configuration->RenderTarget(display, kFrontBuffer), frame, range, inverseView, {},
                    rows))
        direct->MarkFrontBufferRows(display, band.firstRow, band.endRow, stamp);
}

}  // namespace qarnix
