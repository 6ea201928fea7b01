// The simulated display driver: the operations of the display-driver seam.
#include "framework/simulated_display_driver.h"

#include <algorithm>
#include <cmath>

#include "framework/gl_renderer_impl.h"
#include "framework/renderer.h"
#include "framework/simulated_display_state.h"
#include "framework/simulated_late_latch.h"
#include "platform/clock.h"

namespace qarnix::framework {

using platform::DisplayStatus;
using platform::kDisplayInvalidArgument;
using platform::kDisplayNotFound;
using platform::kDisplayOk;

namespace {
// Frame notification timing values count 100 ns units; for example, 20000 means a lead of
// 2,000,000 ns (2 ms) before the vertical blank.
constexpr int64_t kNsPerNotificationUnit = 100;
// The period is derived from this at acquire; for example, 90 Hz gives 1e9 / 90 = 11,111,111.1,
// rounded to 11,111,111 ns.
constexpr double kNsPerSecond = 1e9;

// An operation whose injected status is nonzero returns that status before doing any work. The
// do/while makes the macro act as one statement. The macro stays defined to the end of the file
// despite the namespace.
#define QARNIX_FAULT(operation)                                                  \
    do {                                                                         \
        if (DisplayStatus fault = state_->Fault(DisplayOperation::operation)) \
            return fault;                                                        \
    } while (0)
}  // namespace

// A display handle carries kDisplayTag plus the identifier in its low 32 bits. An untagged or
// unknown handle yields null. Presence and acquisition are left for callers to check, and the
// caller must hold the mutex.
SimulatedDisplay* SimulatedDisplayDriver::State::FindLocked(platform::DisplayHandle handle) {
    if ((handle & kDisplayTag) == 0) return nullptr;
    auto it = displays.find(static_cast<uint32_t>(handle & 0xFFFFFFFFu));
    return it == displays.end() ? nullptr : it->second.get();
}

// A surface handle carries kSurfaceTag and the display identifier shifted up 8 bits. The exact
// handle is then searched in the display's list, and its index (creation order) is written to
// buffer only on success.
SimulatedDisplay* SimulatedDisplayDriver::State::FindSurfaceLocked(platform::SurfaceHandle surface, int32_t* buffer) {
    if ((surface & kSurfaceTag) == 0) return nullptr;
    auto it = displays.find(static_cast<uint32_t>((surface >> 8) & 0xFFFFFFFFu));
    if (it == displays.end()) return nullptr;
    const auto& handles = it->second->surfaceHandles;
    auto found = std::find(handles.begin(), handles.end(), surface);
    if (found == handles.end()) return nullptr;
    *buffer = static_cast<int32_t>(found - handles.begin());
    return it->second.get();
}

// Every display is first marked absent, then each valid spec marks its own present again. Displays
// that vanish from the source stay in the map as absent, so their record can still be read. The
// negated comparison also rejects a NaN rate. A later spec with the same id overwrites an earlier
// one.
void SimulatedDisplayDriver::State::RefreshLocked() {
    if (!source) return;
    std::vector<SimulatedDisplaySpec> specs = source();
    for (auto& [id, display] : displays) display->present = false;
    for (const SimulatedDisplaySpec& spec : specs) {
        if (spec.id == 0 || !(spec.refreshHz > 0.0)) continue;
        auto& display = displays[spec.id];
        if (!display) display = std::make_unique<SimulatedDisplay>();
        // A held display keeps its timing; a description change applies at the next acquire.
        if (!display->acquired) display->spec = spec;
        display->present = true;
    }
}

// The list is captured by value, so every refresh sees the same displays.
SimulatedDisplayDriver::SimulatedDisplayDriver(std::vector<SimulatedDisplaySpec> displays)
    : SimulatedDisplayDriver(SpecSource([displays] { return displays; })) {}

// The epoch fixes the origin of the vertical-blank grid and is set before the clock thread starts.
// The thread holds a raw State pointer, which stays valid because the destructor joins the thread
// before state_ goes away.
SimulatedDisplayDriver::SimulatedDisplayDriver(SpecSource source) : state_(std::make_unique<State>()) {
    state_->source = std::move(source);
    state_->epochNs = platform::CounterNow();
    state_->clock = std::thread([state = state_.get()] { state->RunClock(); });
}

// The clock thread is stopped and joined first, so no vertical blank runs during teardown. Held
// handles are gathered under the lock but released outside it, because ReleaseDisplay takes the
// same non-recursive mutex itself.
SimulatedDisplayDriver::~SimulatedDisplayDriver() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->quit = true;
    }
    state_->wake.notify_all();
    state_->clock.join();
    std::vector<platform::DisplayHandle> held;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        for (auto& [id, display] : state_->displays)
            if (display->acquired) held.push_back(DisplayHandleOf(id));
    }
    for (platform::DisplayHandle handle : held) ReleaseDisplay(handle);
}

// The flag value is accepted as is; only a missing device is rejected.
DisplayStatus SimulatedDisplayDriver::SetLowLatencyHint(platform::DisplayDevice* device, bool) {
    QARNIX_FAULT(SetLowLatencyHint);
    return device ? kDisplayOk : kDisplayInvalidArgument;
}

// Only the declare and undeclare values are accepted.
DisplayStatus SimulatedDisplayDriver::DeclareVrProcess(platform::DisplayDevice* device, uint32_t value) {
    QARNIX_FAULT(DeclareVrProcess);
    if (!device) return kDisplayInvalidArgument;
    return value == platform::kVrProcessDeclare || value == platform::kVrProcessUndeclare ? kDisplayOk
                                                                                          : kDisplayInvalidArgument;
}

// The spec source is refreshed first so that added or removed displays show up. Only displays
// currently present are listed.
DisplayStatus SimulatedDisplayDriver::EnumerateDisplays(std::vector<uint32_t>* identifiers) {
    QARNIX_FAULT(EnumerateDisplays);
    if (!identifiers) return kDisplayInvalidArgument;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->RefreshLocked();
    identifiers->clear();
    for (auto& [id, display] : state_->displays)
        if (display->present) identifiers->push_back(id);
    return kDisplayOk;
}

// Nothing is reserved here: the handle is only the tagged identifier, and acquiring is a separate
// step.
DisplayStatus SimulatedDisplayDriver::GetDisplayHandle(uint32_t identifier, platform::DisplayHandle* out) {
    QARNIX_FAULT(GetDisplayHandle);
    if (!out) return kDisplayInvalidArgument;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->RefreshLocked();
    auto it = state_->displays.find(identifier);
    if (it == state_->displays.end() || !it->second->present) return kDisplayNotFound;
    *out = DisplayHandleOf(identifier);
    return kDisplayOk;
}

// Acquiring resets every per-acquire field, so the counter, present sequences, record and events
// start from zero each time. The period is fixed from the spec now, and later spec changes wait
// for the next acquire. A stopped display starts ticking only at StartDisplay.
DisplayStatus SimulatedDisplayDriver::AcquireDisplay(platform::DisplayDevice* device, platform::DisplayHandle handle) {
    QARNIX_FAULT(AcquireDisplay);
    if (!device) return kDisplayInvalidArgument;
    std::lock_guard<std::mutex> lock(state_->mutex);
    SimulatedDisplay* display = state_->FindLocked(handle);
    if (!display || !display->present) return kDisplayNotFound;
    if (display->acquired) return platform::kDisplayAlreadyAcquired;
    display->acquired = true;
    display->device = device;
    display->periodNs = static_cast<int64_t>(std::llround(kNsPerSecond / display->spec.refreshHz));
    display->counter = 0;
    display->lastVBlankNs = display->lastFlipNs = 0;
    display->front = SimulatedPresent{};
    display->pending.clear();
    display->presentSequence = 0;
    display->record.clear();
    display->presentEvent.Reset();
    display->vblankEvent.Reset();
    display->notificationEvent.Reset();
    // A new fence comes with each acquire because present sequences restart at 1. VBlankLocked
    // compares the fence's completed value against those sequences.
    display->fence = std::make_unique<GpuFence>(device->Internals().egl->Display());
    display->scanBands = false;
    display->rowsFence.reset();
    display->rowsSequence = 0;
    display->rowsPending.clear();
    display->rowStamp.clear();
    display->rowDrawnNs.clear();
    display->bandScannedNs.clear();
    display->nextBand = 0;
    display->nextBandNs = 0;
    if (!display->stopped) state_->StartTickingLocked(*display, platform::CounterNow());
    return kDisplayOk;
}

// The textures to delete are gathered under the driver mutex and removed only after it is dropped.
// Present takes the renderer mutex before the driver mutex, so holding them in the other order
// here could deadlock. A nextVBlankNs of 0 makes the clock skip the display, and the notify makes
// it rescan. The record is kept until the next acquire.
DisplayStatus SimulatedDisplayDriver::ReleaseDisplay(platform::DisplayHandle handle) {
    Renderer* device = nullptr;
    std::vector<uint32_t> textures;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        SimulatedDisplay* display = state_->FindLocked(handle);
        if (!display || !display->acquired) return kDisplayNotFound;
        device = display->device;
        textures = display->surfaceTextures;
        for (const RetainedScanout& copy : display->retained) textures.push_back(copy.texture);
        display->retained.clear();
        display->surfaceTextures.clear();
        display->surfaceHandles.clear();
        display->acquired = false;
        display->modeSet = false;
        display->notificationCreated = false;
        display->nextVBlankNs = 0;
        display->pending.clear();
        display->device = nullptr;
    }
    state_->wake.notify_all();
    if (device) {
        std::lock_guard<RendererMutex> lock(device->Mutex());
        for (uint32_t texture : textures) device->RemoveTexture(texture);
    }
    return kDisplayOk;
}

// The timeout is ignored: the answer is known at once.
bool SimulatedDisplayDriver::WaitDisplaysReleased(uint32_t) {
    // The simulated hardware lets go at once.
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (auto& [id, display] : state_->displays)
        if (display->acquired) return false;
    return true;
}

// The texture is created with the driver mutex released, so the display is looked up again
// afterwards. Its buffer index is the number of surfaces created before it, which matches the
// index FindSurfaceLocked recovers from the handle.
DisplayStatus SimulatedDisplayDriver::CreateSurface(platform::DisplayDevice* device, platform::DisplayHandle handle,
                                                    const platform::DisplayMode& mode, platform::SurfaceHandle* out) {
    QARNIX_FAULT(CreateSurface);
    if (!device || !out || mode.width == 0 || mode.height == 0 || mode.bitsPerPixel != 32)
        return kDisplayInvalidArgument;
    uint32_t identifier = 0;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        SimulatedDisplay* display = state_->FindLocked(handle);
        if (!display || !display->acquired) return kDisplayNotFound;
        if (display->device != device) return kDisplayInvalidArgument;
        identifier = display->spec.id;
    }
    TextureDesc desc;
    desc.width = mode.width;
    desc.height = mode.height;
    desc.renderTarget = true;
    const uint32_t texture = device->CreateTexture(desc);
    if (texture == kInvalidId) return platform::kDisplayError;
    std::lock_guard<std::mutex> lock(state_->mutex);
    SimulatedDisplay* display = state_->FindLocked(handle);
    const uint32_t buffer = static_cast<uint32_t>(display->surfaceTextures.size());
    display->surfaceTextures.push_back(texture);
    display->surfaceHandles.push_back(SurfaceHandleOf(identifier, buffer));
    *out = display->surfaceHandles.back();
    return kDisplayOk;
}

// The surface's render-target texture is returned so the caller can draw the image into it.
DisplayStatus SimulatedDisplayDriver::OpenSurfaceTexture(platform::DisplayDevice* device,
                                                         platform::SurfaceHandle surface, uint32_t* renderTarget) {
    QARNIX_FAULT(OpenSurfaceTexture);
    if (!device || !renderTarget) return kDisplayInvalidArgument;
    std::lock_guard<std::mutex> lock(state_->mutex);
    int32_t buffer = -1;
    SimulatedDisplay* display = state_->FindSurfaceLocked(surface, &buffer);
    if (!display || display->device != device) return kDisplayNotFound;
    *renderTarget = display->surfaceTextures[static_cast<size_t>(buffer)];
    return kDisplayOk;
}

// The stored mode is also the starting size of retained scan-out copies in Present.
DisplayStatus SimulatedDisplayDriver::SetMode(platform::DisplayHandle handle, const platform::DisplayMode& mode) {
    QARNIX_FAULT(SetMode);
    std::lock_guard<std::mutex> lock(state_->mutex);
    SimulatedDisplay* display = state_->FindLocked(handle);
    if (!display || !display->acquired) return kDisplayNotFound;
    if (mode.width == 0 || mode.height == 0 || mode.bitsPerPixel != 32) return kDisplayInvalidArgument;
    display->mode = mode;
    display->modeSet = true;
    return kDisplayOk;
}

// The first pass only chooses the renderer: an explicit device, or else the one that acquired the
// display. Its mutex is then taken before the driver mutex, and the display is validated again,
// because it may have been released in between.
DisplayStatus SimulatedDisplayDriver::Present(platform::DisplayHandle handle, platform::SurfaceHandle surface,
                                              platform::DisplayDevice* device) {
    QARNIX_FAULT(Present);
    Renderer* renderer = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        SimulatedDisplay* display = state_->FindLocked(handle);
        if (!display || !display->acquired) return kDisplayNotFound;
        renderer = device ? device : display->device;
    }
    // The flip waits for the draws queued before it: a fence after them, on the device's queue.
    std::lock_guard<RendererMutex> rendererLock(renderer->Mutex());
    std::lock_guard<std::mutex> lock(state_->mutex);
    SimulatedDisplay* display = state_->FindLocked(handle);
    int32_t buffer = -1;
    if (!display || !display->acquired || state_->FindSurfaceLocked(surface, &buffer) != display)
        return kDisplayInvalidArgument;
    SimulatedPresent present;
    present.buffer = buffer;
    // Sequences count 1, 2, ... per display since acquire. A latched stamp is consumed by exactly
    // one present, and later presents get 0 until LatchedStamp is called again.
    present.sequence = ++display->presentSequence;
    present.latchedPoseStamp = display->latchedStampForNextPresent;
    display->latchedStampForNextPresent = 0;
    // The copies form a ring of at most retainedScanouts textures, the oldest reused first. For
    // example, with 3 retained, present 4 overwrites the copy of present 1, leaving copies of 2, 3
    // and 4. A failed copy's texture is freed rather than kept.
    if (state_->retainedScanouts > 0) {
        const uint32_t source = display->surfaceTextures[static_cast<size_t>(buffer)];
        uint32_t copy = kInvalidId;
        if (display->retained.size() >= state_->retainedScanouts) {
            copy = display->retained.front().texture;
            display->retained.pop_front();
        } else {
            TextureDesc desc;
            desc.width = display->mode.width;
            desc.height = display->mode.height;
            // The mode's size is the starting value, which the source texture's own size replaces
            // when it can be read.
            renderer->GetTextureSize(source, &desc.width, &desc.height);
            copy = renderer->CreateTexture(desc);
        }
        if (copy != kInvalidId && renderer->CopyTexture(source, copy))
            display->retained.push_back({present.sequence, copy});
        else if (copy != kInvalidId)
            renderer->RemoveTexture(copy);
    }
    // The fence reaches this sequence once the draws queued before it finish. At each vertical
    // blank, only the oldest pending present whose value has completed flips. For example, with
    // presents 1 to 3 queued and 2 completed, present 1 flips now and present 2 at the next blank.
    if (!display->fence->SignalOnGpu(present.sequence)) return platform::kDisplayError;
    display->pending.push_back(present);
    return kDisplayOk;
}

// The clock thread signals this event at each vertical blank that flips to a new present.
DisplayStatus SimulatedDisplayDriver::GetPresentWaitable(platform::DisplayHandle handle,
                                                         platform::DisplayWaitable** out) {
    QARNIX_FAULT(GetPresentWaitable);
    std::lock_guard<std::mutex> lock(state_->mutex);
    SimulatedDisplay* display = state_->FindLocked(handle);
    if (!display || !display->acquired || !out) return kDisplayNotFound;
    *out = &display->presentEvent;
    return kDisplayOk;
}

// The clock thread signals this event at every vertical blank, flip or not.
DisplayStatus SimulatedDisplayDriver::GetVBlankWaitable(platform::DisplayHandle handle,
                                                        platform::DisplayWaitable** out) {
    QARNIX_FAULT(GetVBlankWaitable);
    std::lock_guard<std::mutex> lock(state_->mutex);
    SimulatedDisplay* display = state_->FindLocked(handle);
    if (!display || !display->acquired || !out) return kDisplayNotFound;
    *out = &display->vblankEvent;
    return kDisplayOk;
}

DisplayStatus SimulatedDisplayDriver::QueryFrameNotificationSupport(platform::DisplayHandle handle,
                                                                    bool* supported) {
    QARNIX_FAULT(QueryFrameNotificationSupport);
    std::lock_guard<std::mutex> lock(state_->mutex);
    SimulatedDisplay* display = state_->FindLocked(handle);
    if (!display || !display->acquired || !supported) return kDisplayNotFound;
    *supported = !state_->notificationsUnsupported;
    return kDisplayOk;
}

// The notification fires at nextVBlankNs minus the lead, and the lead must be shorter than one
// period. For example, at 90 Hz a value of 111111 (11,111,100 ns) is accepted and 111112 is
// rejected. If that moment has already passed, this blank gets no notification, and the clock
// makes the next one due after each blank. The display handle doubles as the notification handle.
DisplayStatus SimulatedDisplayDriver::CreateFrameNotification(platform::DisplayHandle handle, uint32_t timingValue,
                                                              platform::FrameNotificationHandle* out,
                                                              platform::DisplayWaitable** event) {
    QARNIX_FAULT(CreateFrameNotification);
    std::lock_guard<std::mutex> lock(state_->mutex);
    SimulatedDisplay* display = state_->FindLocked(handle);
    if (!display || !display->acquired || !out || !event) return kDisplayNotFound;
    if (state_->notificationsUnsupported) return platform::kDisplayNotSupported;
    const int64_t leadNs = static_cast<int64_t>(timingValue) * kNsPerNotificationUnit;
    if (leadNs >= display->periodNs) return kDisplayInvalidArgument;
    display->notificationCreated = true;
    display->notificationLeadNs = leadNs;
    display->notificationDue = display->nextVBlankNs - leadNs > platform::CounterNow();
    display->notificationEvent.Reset();
    *out = handle;
    *event = &display->notificationEvent;
    state_->wake.notify_all();
    return kDisplayOk;
}

// The handle is the display handle returned by CreateFrameNotification, so FindLocked resolves it
// directly. Whether the new lead's moment has passed is judged again.
DisplayStatus SimulatedDisplayDriver::UpdateFrameNotification(platform::FrameNotificationHandle notification,
                                                              uint32_t timingValue) {
    QARNIX_FAULT(UpdateFrameNotification);
    std::lock_guard<std::mutex> lock(state_->mutex);
    SimulatedDisplay* display = state_->FindLocked(notification);
    if (!display || !display->acquired || !display->notificationCreated) return kDisplayNotFound;
    const int64_t leadNs = static_cast<int64_t>(timingValue) * kNsPerNotificationUnit;
    if (leadNs >= display->periodNs) return kDisplayInvalidArgument;
    display->notificationLeadNs = leadNs;
    display->notificationDue = display->nextVBlankNs - leadNs > platform::CounterNow();
    state_->wake.notify_all();
    return kDisplayOk;
}

// Ticks are platform counter nanoseconds. lastPresentTicks is the vertical blank of the last flip,
// not the time Present was called.
DisplayStatus SimulatedDisplayDriver::GetVBlankStatistics(platform::DisplayHandle handle,
                                                          platform::VBlankStatistics* out) {
    QARNIX_FAULT(GetVBlankStatistics);
    std::lock_guard<std::mutex> lock(state_->mutex);
    SimulatedDisplay* display = state_->FindLocked(handle);
    if (!display || !display->acquired || !out) return kDisplayNotFound;
    out->refreshRateHz = static_cast<float>(display->spec.refreshHz);
    out->counter = display->counter;
    out->lastVBlankTicks = static_cast<uint64_t>(display->lastVBlankNs);
    out->lastPresentTicks = static_cast<uint64_t>(display->lastFlipNs);
    return kDisplayOk;
}

// The display is only checked under the lock, and the lock is dropped before creating the object,
// which works with the renderer.
DisplayStatus SimulatedDisplayDriver::CreateLateLatchObject(platform::DisplayDevice* device,
                                                            platform::DisplayHandle handle,
                                                            const uint32_t* bufferSizes, uint32_t count,
                                                            std::unique_ptr<platform::LateLatchObject>* out) {
    QARNIX_FAULT(CreateLateLatchObject);
    if (!device || !out || !bufferSizes || count == 0 || count > platform::kMaxLateLatchBuffers)
        return kDisplayInvalidArgument;
    for (uint32_t i = 0; i < count; ++i)
        if (bufferSizes[i] == 0) return kDisplayInvalidArgument;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        SimulatedDisplay* display = state_->FindLocked(handle);
        if (!display || !display->acquired) return kDisplayNotFound;
    }
    auto object = SimulatedLateLatch::Create(*device, *this, handle, bufferSizes, count);
    if (!object) return platform::kDisplayError;
    *out = std::move(object);
    return kDisplayOk;
}

// The stamp waits for the next Present on this display, which takes it and resets it. An unknown
// handle is ignored, and the display need not be acquired.
void SimulatedDisplayDriver::LatchedStamp(platform::DisplayHandle handle, uint64_t stamp) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (SimulatedDisplay* display = state_->FindLocked(handle)) display->latchedStampForNextPresent = stamp;
}

// Values outside the operation range are ignored. The stored status is what State::Fault sees for
// the operation in QARNIX_FAULT.
void SimulatedDisplayDriver::InjectFault(DisplayOperation operation, DisplayStatus status) {
    if (operation >= DisplayOperation::Count) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults[static_cast<size_t>(operation)] = status;
}

void SimulatedDisplayDriver::SetFrameNotificationsUnsupported(bool unsupported) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->notificationsUnsupported = unsupported;
}

// The clock skips a stopped display: no vertical blanks, notifications or flips happen, while
// Present keeps queuing.
void SimulatedDisplayDriver::StopDisplay(uint32_t identifier) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->displays.find(identifier);
    if (it != state_->displays.end()) it->second->stopped = true;
}

void SimulatedDisplayDriver::StartDisplay(uint32_t identifier) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->displays.find(identifier);
    if (it == state_->displays.end() || !it->second->stopped) return;
    SimulatedDisplay& display = *it->second;
    display.stopped = false;
    // Each present queued while the display stood still would take a vertical blank of its
    // own in turn, a delay that lasts as long as the application keeps presenting once a
    // frame: the newest stands for them all.
    if (display.pending.size() > 1) display.pending.erase(display.pending.begin(), display.pending.end() - 1);
    // Ticking resumes on the shared grid at the first slot after now, and the counter carries on
    // from where it stood. For example, with presents 1 to 5 pending, only 5 remains and can flip
    // at the first blank.
    if (display.acquired) state_->StartTickingLocked(display, platform::CounterNow());
}

// Returns a copy of the display's own recent entries, or an empty list for an unknown identifier.
// A released display's entries stay readable until it is acquired again.
std::vector<ScanoutEntry> SimulatedDisplayDriver::ScanoutRecord(uint32_t identifier) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->displays.find(identifier);
    if (it == state_->displays.end()) return {};
    return {it->second->record.begin(), it->second->record.end()};
}

// Entries of all displays are returned interleaved in the order the clock produced them.
std::vector<ScanoutEntry> SimulatedDisplayDriver::ScanoutRecord() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->allEvents;
}

// A count of zero stops new copies; copies already made stay until the display is released.
void SimulatedDisplayDriver::SetRetainedScanouts(uint32_t count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->retainedScanouts = count;
}

// The vertical blank with the given counter value gives the present it showed, and that present's
// retained copy is read top-down, 4 bytes per pixel. Counter 1 is the first blank after acquire.
// The result is false after release, before any present reached the screen, or once the entry or
// its copy has been recycled.
bool SimulatedDisplayDriver::ReadScanoutImage(uint32_t identifier, uint32_t vblankCounter, Image* out) {
    Renderer* device = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto it = state_->displays.find(identifier);
        if (it == state_->displays.end() || !it->second->device) return false;
        device = it->second->device;
    }
    // The same renderer-then-driver lock order as Present.
    std::lock_guard<RendererMutex> rendererLock(device->Mutex());
    std::lock_guard<std::mutex> lock(state_->mutex);
    SimulatedDisplay& display = *state_->displays.at(identifier);
    if (display.device != device) return false;
    auto entry = std::find_if(display.record.begin(), display.record.end(), [&](const ScanoutEntry& e) {
        return e.kind == ScanoutEventKind::VBlank && e.vblankCounter == vblankCounter;
    });
    if (entry == display.record.end() || entry->presentSequence == 0) return false;
    auto copy = std::find_if(display.retained.begin(), display.retained.end(),
                             [&](const RetainedScanout& r) { return r.sequence == entry->presentSequence; });
    if (copy == display.retained.end()) return false;
    uint32_t width = 0, height = 0;
    if (!device->GetTextureSize(copy->texture, &width, &height)) return false;
    out->width = width;
    out->height = height;
    out->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    return device->ReadTexture(copy->texture, out->pixels.data(), out->pixels.size(), RowOrder::TopDown);
}

// The image is written with 4 channels per pixel, the layout ReadScanoutImage fills.
bool SimulatedDisplayDriver::WriteScanoutPng(uint32_t identifier, uint32_t vblankCounter, const std::string& path) {
    Image image;
    if (!ReadScanoutImage(identifier, vblankCounter, &image)) return false;
    return WritePng(path, image.width, image.height, 4, image.pixels.data());
}

// Counts presents since the last acquire, including those not yet flipped; an unknown identifier
// gives 0.
uint64_t SimulatedDisplayDriver::PresentCount(uint32_t identifier) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->displays.find(identifier);
    return it == state_->displays.end() ? 0 : it->second->presentSequence;
}

bool SimulatedDisplayDriver::IsAcquired(uint32_t identifier) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->displays.find(identifier);
    return it != state_->displays.end() && it->second->acquired;
}

}  // namespace qarnix::framework
