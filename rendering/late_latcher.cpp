// The late latcher's worker and the direct-mode computation and upload of its constants.
#include "rendering/late_latcher.h"

#include <chrono>
#include <cstring>

#include "math/mat4.h"
#include "platform/display_driver.h"
#include "platform/thread_priority.h"
#include "rendering/display_configuration.h"
#include "rendering/distortion_constants.h"
#include "rendering/shaders/distortion_bindings.h"
#include "rendering/vr_direct_configuration.h"

namespace qarnix {

namespace {
// Bytes of one plane's constants. An eye's buffer is one or two of these, depending on
// singleProjection_.
constexpr uint32_t kPlaneBytes = kDistortionConstantsPerPlane * sizeof(float);
constexpr uint32_t kMatrixBytes = 16 * sizeof(float);
// The sleep between two worker passes in Run; only stop_ cuts it short.
constexpr auto kPassInterval = std::chrono::milliseconds(1);

Quat LoadQuat(const float* q) { return {q[0], q[1], q[2], q[3]}; }

// "<buffer>.<member>" → the programs' uniform block of that buffer.
std::string BlockOf(const std::string& name) {
    const char* block = bindings::LateLatchedBlock(name.c_str());
    // When the bindings name no block, the text before the first '.' is taken, so "Foo.bar" gives
    // "Foo". A name with no '.' comes back whole, because find returns npos and substr(0, npos)
    // keeps everything.
    return block ? block : name.substr(0, name.find('.'));
}
}  // namespace

IVrLateLatcher::IVrLateLatcher(VrDirectConfiguration& configuration) : configuration_(configuration) {}

IVrLateLatcher::~IVrLateLatcher() { StopWorker(); }

void IVrLateLatcher::StartWorker() {
    // Does nothing while a worker is joinable. stop_ is never reset, so a worker started after
    // StopWorker returns at its first check.
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
}

void IVrLateLatcher::StopWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both flags are set under mutex_ so that the predicates of both waits in Run become true.
        // This holds whether the worker sleeps in the first wait or in wait_for, and it cannot
        // check and sleep between the store and the notify.
        stop_.store(true);
        active_.store(true);
    }
    wake_.notify_all();
    // Safe to reach twice, from the derived and then the base destructor: the second call finds
    // nothing joinable and only sets the flags again.
    if (worker_.joinable()) worker_.join();
}

void IVrLateLatcher::Prepare(const LatchRenderPose& poseA, const LatchRenderPose& poseB, uint32_t horizonMs,
                             const ProjectionQuad* quads) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        poses_[0] = poseA;
        poses_[1] = poseB;
        horizonMs_ = horizonMs;
        std::memcpy(quads_, quads, sizeof quads_);
        // The generation is bumped under the same lock as the data, so the worker's copy of poses,
        // quads and generation always belongs to one Prepare call.
        generation_.fetch_add(1);
    }
    {
        std::lock_guard<std::mutex> update(updateMutex_);
        // This runs before the worker is woken, so the first latch of the frame has constants for
        // these render poses. If the worker is mid-pass on the previous frame, that pass fails its
        // generation check and uploads nothing.
        Update(poseA, poseB, horizonMs, quads);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        active_.store(true);
    }
    wake_.notify_all();
}

void IVrLateLatcher::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only active_ is cleared. A pass that is already running finishes, and the worker then sleeps
    // in the first wait of its next loop.
    active_.store(false);
}

void IVrLateLatcher::Run() {
    platform::SetCurrentThreadTimeCritical();
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Sleeps until Prepare activates it or StopWorker stops it. Stop alone never wakes it.
        wake_.wait(lock, [this] { return active_.load() || stop_.load(); });
        if (stop_.load()) return;
        // Copies, so the compositor can prepare the next frame while this one is computed.
        const LatchRenderPose a = poses_[0];
        const LatchRenderPose b = poses_[1];
        const uint32_t horizon = horizonMs_;
        const uint64_t generation = generation_.load();
        ProjectionQuad quads[kMaxViews];
        std::memcpy(quads, quads_, sizeof quads);
        // Unlocked before computing, so Prepare can store the next frame without waiting for this
        // pass.
        lock.unlock();
        {
            // A pass over a frame that Prepare has since replaced would upload stale deltas.
            std::lock_guard<std::mutex> update(updateMutex_);
            // Prepare's generation bump happens before it takes updateMutex_. A changed generation
            // therefore means Prepare has already uploaded newer data or is about to.
            if (generation == generation_.load()) Update(a, b, horizon, quads);
        }
        // No pose source is new more often than about once a millisecond (the sensors stream at
        // 1 kHz and below). Passes in between would only keep a processor busy at time-critical
        // priority, away from the threads that rasterise the frame being latched.
        lock.lock();
        // The predicate ignores active_, so Prepare's notify does not end this pause early; the
        // next pass starts after the full kPassInterval unless stop_ is set.
        wake_.wait_for(lock, kPassInterval, [this] { return stop_.load(); });
    }
}

VrDirectModeLateLatcher::VrDirectModeLateLatcher(VrDirectConfiguration& configuration, HeadPoseSource source)
    : IVrLateLatcher(configuration),
      source_(std::move(source)),
      constantsName_(bindings::kDistortionParams),
      inverseViewName_(bindings::kInvViewMatrix) {
    // Started only here, once every member the worker's Update reads, source_ included, is
    // constructed.
    StartWorker();
}

// Joined here, before source_ and the names are destroyed, so no pass runs on a half-destroyed
// object.
VrDirectModeLateLatcher::~VrDirectModeLateLatcher() { StopWorker(); }

bool VrDirectModeLateLatcher::Init(bool singleProjection, bool singleSurface) {
    singleProjection_ = singleProjection;
    singleSurface_ = singleSurface;
    // Holds one plane's constants for single projection and two planes' otherwise.
    const uint32_t eyeBytes = (singleProjection ? 1 : 2) * kPlaneBytes;
    if (singleSurface) {
        // Two buffers, sized for what Update writes to kConstantsSlot (both eyes, left then right)
        // and kInverseViewSlot (one 4×4 matrix).
        const uint32_t sizes[] = {2 * eyeBytes, kMatrixBytes};
        return configuration_.CreateLateLatchObject(kDisplayIndexSingleSurface, sizes, 2);
    }
    const uint32_t sizes[] = {eyeBytes, kMatrixBytes};
    // Short-circuits: if the left display's object fails, no right object is created and Init
    // returns false.
    return configuration_.CreateLateLatchObject(kDisplayIndexLeft, sizes, 2) &&
           configuration_.CreateLateLatchObject(kDisplayIndexRight, sizes, 2);
}

void VrDirectModeLateLatcher::SetBindingNames(const char* constants, const char* inverseView) {
    std::lock_guard<std::mutex> lock(namesMutex_);
    // A null argument leaves that name as it was.
    if (constants) constantsName_ = constants;
    if (inverseView) inverseViewName_ = inverseView;
}

void VrDirectModeLateLatcher::Update(const LatchRenderPose& poseA, const LatchRenderPose& poseB, uint32_t horizonMs,
                                     const ProjectionQuad* quads) {
    Pose newest;
    // An empty source counts as untracked, and so does a source that returns false.
    const bool tracked = source_ && source_(&newest, horizonMs);
    const bool sameFrame = poseA.timestamp == lastRenderStamps_[0] && poseB.timestamp == lastRenderStamps_[1];
    // Returns early only for the same render stamps as last time and no newer head pose. The
    // stamps start at -1.0, so the first call uploads unless both render stamps are -1.
    if (sameFrame && (!tracked || newest.timestamp <= lastPoseTimestamp_.load())) return;  // nothing newer
    if (!tracked) {
        // No head pose (tracking not started or lost): the frame is shown as it was rendered,
        // its first render pose standing for the head, rather than leaving the displays black.
        newest = Pose{};
        std::memcpy(newest.orientation, poseA.orientation, sizeof newest.orientation);
        // The double render stamp is truncated into the integer stamp field. For example, 1234.9
        // becomes 1234.
        newest.timestamp = static_cast<uint64_t>(poseA.timestamp);
    }
    const bool panorama = panorama_.load();
    const Quat head = Normalize(LoadQuat(newest.orientation));
    const uint32_t planes = singleProjection_ ? 1 : 2;
    // Eye e uses the pose it was rendered with: A for the left, B for the right.
    float constants[2][2 * kDistortionConstantsPerPlane] = {};
    for (uint32_t eye = 0; eye < 2; ++eye) {
        const LatchRenderPose& rendered = eye == 0 ? poseA : poseB;
        // An identity delta when there is no head pose, and in panorama, where the rotation goes
        // into the inverse view matrix instead.
        const Quat delta = panorama || !tracked ? Quat{} : RenderRotationDelta(LoadQuat(rendered.orientation), head);
        const float sign = eye == 0 ? kEyeSignLeft : kEyeSignRight;
        for (uint32_t plane = 0; plane < planes; ++plane)
            WritePlaneConstants(quads[eye + 2 * plane], delta, sign, constants[eye] + plane * kDistortionConstantsPerPlane);
    }
    const uint32_t eyeBytes = planes * kPlaneBytes;
    float inverseView[16];
    // inverseView is filled only in panorama, and upload reads it only then.
    if (panorama) {
        const Mat4 view = RigidInverse(RotationMatrix(Conjugate(head)));
        std::memcpy(inverseView, view.m, sizeof inverseView);
    }
    auto upload = [&](uint32_t display, const void* data, uint32_t bytes) {
        platform::LateLatchObject* latch = configuration_.GetLateLatchObject(display);
        // A display whose late-latch object was never created is skipped silently.
        if (!latch) return;
        latch->SetSourceStamp(newest.timestamp);
        latch->Update(data, 0, bytes, kConstantsSlot);
        if (panorama) latch->Update(inverseView, 0, kMatrixBytes, kInverseViewSlot);
    };
    if (singleSurface_) {
        uint8_t both[2 * 2 * kPlaneBytes];
        // The eyes are packed with no gap. With single projection each eye takes one plane, so the
        // right eye starts at kPlaneBytes rather than at 2·kPlaneBytes.
        std::memcpy(both, constants[0], eyeBytes);
        std::memcpy(both + eyeBytes, constants[1], eyeBytes);
        upload(kDisplayIndexSingleSurface, both, 2 * eyeBytes);
    } else {
        upload(kDisplayIndexLeft, constants[0], eyeBytes);
        upload(kDisplayIndexRight, constants[1], eyeBytes);
    }
    // An upload with no head pose leaves LastPoseTimestamp at the last real pose. The render
    // stamps are still recorded, so repeating the same frame without a pose returns early.
    if (tracked) lastPoseTimestamp_.store(newest.timestamp);
    lastRenderStamps_[0] = poseA.timestamp;
    lastRenderStamps_[1] = poseB.timestamp;
    uploads_.fetch_add(1);
}

bool VrDirectModeLateLatcher::BindLatchedConstants(uint32_t shader) {
    platform::LateLatchObject* latch = configuration_.GetLateLatchObject(displayIndex_.load());
    if (!latch) return false;
    std::string constants, inverseView;
    {
        std::lock_guard<std::mutex> lock(namesMutex_);
        // Copied under namesMutex_, so a concurrent SetBindingNames cannot change a string while
        // it is being bound.
        constants = BlockOf(constantsName_);
        inverseView = BlockOf(inverseViewName_);
    }
    bool bound = latch->BindToShader(shader, constants.c_str(), kConstantsSlot);
    // The second bind is attempted even if the first failed, because bind comes before && bound.
    // The call still reports false if either bind failed.
    if (panorama_.load()) bound = latch->BindToShader(shader, inverseView.c_str(), kInverseViewSlot) && bound;
    return bound;
}

bool VrDirectModeLateLatcher::BeginLatch() {
    platform::LateLatchObject* latch = configuration_.GetLateLatchObject(displayIndex_.load());
    // False when this display has no late-latch object or when Begin reports anything but
    // kDisplayOk.
    return latch && latch->Begin() == platform::kDisplayOk;
}

}  // namespace qarnix
