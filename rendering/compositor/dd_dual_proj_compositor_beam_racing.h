// DD_DualProjCompositorBeamRacing: the dual-projection layout on two displays, drawn in their
// front buffers band by band just ahead of the scan-out, one thread per display. Each chunk
// of bands reads a fresh head pose; each band is turned to that pose predicted to the moment
// the scan-out reaches it.
//
// Threads: the display-0 thread picks the synchronizer display; the synchronizer's thread
// takes each frame from the frame resources, hands it to the other thread and gives it back
// once both have drawn it. Only the synchronizer's thread reports to the profiler.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "rendering/beam_racing_schedule.h"
#include "rendering/compositor/dd_dual_proj_compositor.h"
#include "rendering/compositor_choice.h"

namespace qarnix {

class DD_DualProjCompositorBeamRacing : public DD_DualProjCompositor {
public:
    // The settings must give at least one slice and one chunk: otherwise (like outside direct
    // mode) the error is logged and the compositor never draws.
    DD_DualProjCompositorBeamRacing(const CompositorContext& context, float ipdMm, const BeamRacingSettings& settings);
    ~DD_DualProjCompositorBeamRacing() override;
    // Blocks until both display threads have finished a frame.
    void RunFrame() override;

    // 0 left, 1 right, kUndecided until the display-0 thread has chosen.
    static constexpr uint32_t kUndecided = 3;
    uint32_t Synchronizer() const { return synchronizer_.load(); }

private:
    void DisplayThreadMain(uint32_t display);
    void PickSynchronizer();
    bool WaitForChoice();
    // The synchronizer's side of the hand-over, then the other's; false when stopping.
    bool TakeFrame(FrameResources& frames, FrameRecord* frame);
    bool ReceiveFrame(uint64_t* seen, FrameRecord* frame);
    void DrawBands(uint32_t display, const FrameRecord& frame);
    void DrawBand(uint32_t display, const FrameRecord& frame, uint32_t bandIndex, uint32_t parity, const Pose* head);
    void MeetAfterDrawing(uint32_t display, FrameResources& frames);
    void FinishDisplayFrame(uint32_t display);
    bool Pause(uint32_t ms);
    bool IsSynchronizer(uint32_t display) const { return synchronizer_.load() == display; }

    BeamRacingSettings settings_;
    std::vector<ScanBand> bands_;
    uint32_t bandStride_ = 0;                       // bytes between band constants
    uint32_t bandConstants_[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};  // per display: bands of the frames in flight
    uint32_t frameParity_[2] = {0, 0};              // per display thread

    std::atomic<uint32_t> synchronizer_{kUndecided};
    std::atomic<bool> stop_{false};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;

    // Hand-over between the display threads.
    std::mutex handOverMutex_;
    std::condition_variable handedOver_;
    std::condition_variable otherDone_;
    uint64_t handOverCount_ = 0;  // frames handed over so far
    FrameRecord handed_;
    bool otherDrawn_ = true;      // the other thread is done with the frame handed last

    // RunFrame's flags: each display finished a frame.
    std::mutex frameMutex_;
    std::condition_variable frameDoneSignal_;
    bool displayDone_[2] = {false, false};

    std::thread threads_[2];
};

}  // namespace qarnix
