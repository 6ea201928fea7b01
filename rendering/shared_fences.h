// The shared fences of the rendering service: timelines the client raises when its rendering
// is done and the runtime raises when it has copied the client's textures.
//
// Protocol per frame, for a fence armed for value v: GetSharedFence waits until the timeline
// reached v, hands the client v + 1 and arms v + 2; the client signals v + 1 after rendering;
// the copy waits for v + 1 and, after the frame's last texture, queues the signal of v + 2.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "qarnix/shared_fence.h"

namespace qarnix {

namespace framework {
class Renderer;
}

class SharedFences {
public:
    explicit SharedFences(framework::Renderer* renderer);
    ~SharedFences();
    SharedFences(const SharedFences&) = delete;
    SharedFences& operator=(const SharedFences&) = delete;

    uint32_t Create(uint32_t* id);
    uint32_t Destroy(uint32_t id);
    uint32_t Get(uint32_t id, IVRSharedFence** fence, uint64_t* valueToSignal);

    // The copy's side: false when the id is unknown or the client's value was not reached in time.
    bool WaitForClient(uint32_t id);
    // With the runtime's context current: the armed value follows the commands queued so far.
    bool SignalCopied(uint32_t id);

    // Waits at most this long for a value; a frame is far shorter.
    static constexpr uint32_t kWaitTimeoutMs = 1000;

private:
    struct Entry;
    std::shared_ptr<Entry> Find(uint32_t id);

    framework::Renderer* renderer_;
    std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Entry>> fences_;
};

}  // namespace qarnix
