// Direct mode: every configured headset display set up through the display driver.
#include "rendering/vr_direct_configuration.h"

#include <algorithm>
#include <vector>

#include "framework/renderer.h"
#include "framework/report.h"
#include "rendering/display_texts.h"

namespace qarnix {

using platform::DisplayStatus;
using platform::kDisplayOk;
namespace texts = display_texts;

namespace {
// The notification fires 3 ms (in 100 ns units) before each vertical blank until the late
// scheduler chooses its own lead.
constexpr uint32_t kInitialNotificationTiming = 30000;
// Each display gets this many surfaces. SetUpDisplay creates and opens this many, and Present
// rejects a bufferIndex at or above it, so it must not exceed the two slots in
// DirectSurface::surfaces and Surface::renderTargets.
constexpr uint32_t kBuffersPerDisplay = 2;
constexpr uint32_t kSyncFlagPassDevice = 2;
}  // namespace

VrDirectConfiguration::VrDirectConfiguration(framework::Renderer& renderer, const DisplayConfiguration& configuration,
                                             platform::DisplayDriver& driver)
    : VrConfiguration(renderer, configuration, kDisplayModeDirect), driver_(driver) {
    // Set-up runs inside the constructor, so callers learn of a failure only through IsValid.
    // Displays that were partly set up stay in direct_ for the destructor.
    valid_ = SetUp();
}

VrDirectConfiguration::~VrDirectConfiguration() {
    // Each late-latch object is dropped before its display is released. Displays whose handle was
    // reset to 0 (lookup or acquire failed) are not released.
    for (auto& [index, surface] : direct_) {
        surface.lateLatch.reset();
        if (surface.display) driver_.ReleaseDisplay(surface.display);
    }
}

bool VrDirectConfiguration::SetUp() {
    // Counts the configured display indices, those with a non-zero identifier. With left and right
    // set and single-surface 0, required is 2.
    uint32_t required = 0;
    for (uint32_t index = 0; index < kDisplayIndexCount; ++index)
        if (configuration_.Identifier(index) != 0) ++required;
    std::vector<uint32_t> enumerated;
    // Too few enumerated displays fails before any display is acquired.
    if (driver_.EnumerateDisplays(&enumerated) != kDisplayOk || enumerated.size() < required) {
        ReportError("%s", texts::kEnumerate);
        return false;
    }
    uint32_t setUp = 0;
    for (uint32_t index = 0; index < kDisplayIndexCount; ++index) {
        const uint32_t identifier = configuration_.Identifier(index);
        // An identifier the driver does not list is skipped here, not failed; the shortfall is
        // caught after the loop.
        if (identifier == 0 || std::find(enumerated.begin(), enumerated.end(), identifier) == enumerated.end())
            continue;
        // The first display that fails aborts the whole set-up. Displays set up before it remain
        // in direct_ until the destructor.
        if (!SetUpDisplay(index, identifier)) return false;
        ++setUp;
    }
    // A configured display the driver does not have leaves the configuration incomplete.
    if (setUp < required) ReportError("%s", texts::kEnumerate);
    // With required 2 and one identifier missing from the enumeration, setUp is 1, an error is
    // reported and the result is false. With nothing configured, required is 0 and the result is
    // also false.
    return setUp == required && required > 0;
}

bool VrDirectConfiguration::SetUpDisplay(uint32_t index, uint32_t identifier) {
    // operator[] creates the entry, so even a failed display leaves a DirectSurface behind. Find
    // still rejects it, because surfaces_ keeps the index only after full success.
    DirectSurface& surface = direct_[index];
    if (driver_.GetDisplayHandle(identifier, &surface.display) != kDisplayOk) {
        // The handle is zeroed so the destructor does not release a display that was never
        // obtained.
        surface.display = 0;
        ReportError("%s", texts::kDisplayHandle);
        return false;
    }
    platform::DisplayMode mode;
    mode.width = configuration_.displayWidth;
    mode.height = configuration_.displayHeight;
    mode.bitsPerPixel = 32;
    DisplayStatus status = driver_.AcquireDisplay(&renderer_, surface.display);
    // A display that is already acquired counts as success.
    if (status != kDisplayOk && status != platform::kDisplayAlreadyAcquired) {
        surface.display = 0;
        ReportError(texts::kAcquire, static_cast<unsigned>(status));
        return false;
    }
    // Both surfaces use the configured resolution at 32 bits per pixel, the same mode that is set
    // on the display afterwards.
    for (uint32_t buffer = 0; buffer < kBuffersPerDisplay; ++buffer) {
        status = driver_.CreateSurface(&renderer_, surface.display, mode, &surface.surfaces[buffer]);
        if (status != kDisplayOk) {
            ReportError(texts::kPrivateSurface, static_cast<unsigned>(status));
            return false;
        }
    }
    status = driver_.SetMode(surface.display, mode);
    if (status != kDisplayOk) {
        ReportError(texts::kSetMode, static_cast<unsigned>(status));
        return false;
    }
    if (driver_.GetPresentWaitable(surface.display, &surface.presentWaitable) != kDisplayOk) {
        ReportError("%s", texts::kPresentWaitable);
        return false;
    }
    status = driver_.GetVBlankWaitable(surface.display, &surface.vblankWaitable);
    if (status != kDisplayOk) {
        ReportError(texts::kVsyncWaitable, static_cast<unsigned>(status));
        return false;
    }
    bool supported = false;
    // Set-up fails without frame-notification support, because WaitForEvent waits on the
    // notification event for every kind except present.
    if (driver_.QueryFrameNotificationSupport(surface.display, &supported) != kDisplayOk || !supported) {
        ReportError("%s", texts::kNotificationsUnsupported);
        return false;
    }
    // The notification starts at kInitialNotificationTiming; UpdatePeriodicFrameNotification
    // replaces that lead later.
    if (driver_.CreateFrameNotification(surface.display, kInitialNotificationTiming, &surface.frameNotification,
                                        &surface.frameNotificationEvent) != kDisplayOk) {
        ReportError("%s", texts::kCreateNotification);
        return false;
    }
    // The base-class record is filled last. If a texture fails to open it is erased again, so
    // HasSurface and RenderTarget never see a display with only some of its targets.
    Surface& record = surfaces_[index];
    record.identifier = identifier;
    for (uint32_t buffer = 0; buffer < kBuffersPerDisplay; ++buffer) {
        if (driver_.OpenSurfaceTexture(&renderer_, surface.surfaces[buffer], &record.renderTargets[buffer]) !=
            kDisplayOk) {
            surfaces_.erase(index);
            ReportError("%s", texts::kAddBackbuffer);
            return false;
        }
    }
    // bufferCount becomes 2 only after both render targets are open.
    record.bufferCount = kBuffersPerDisplay;
    return true;
}

VrDirectConfiguration::DirectSurface* VrDirectConfiguration::Find(uint32_t displayIndex) {
    auto it = direct_.find(displayIndex);
    // A display counts only when it is in both maps, which means SetUpDisplay ran to its end for
    // it.
    if (it == direct_.end() || !surfaces_.count(displayIndex)) return nullptr;
    return &it->second;
}

bool VrDirectConfiguration::WaitForEvent(uint32_t kind, uint32_t displayIndex, uint32_t timeoutMs) {
    DirectSurface* surface = Find(displayIndex);
    if (!surface) return false;
    const bool present = kind == kDisplayEventPresent;
    // Any kind other than kDisplayEventPresent waits on the frame-notification event.
    platform::DisplayWaitable* waitable = present ? surface->presentWaitable : surface->frameNotificationEvent;
    if (waitable->Wait(timeoutMs) == platform::WaitResult::Signaled) return true;
    // A time-out is reported only as info and returns false, leaving the caller to decide what to
    // do.
    ReportInfo("%s", present ? texts::kPresentTimeout : texts::kNotificationTimeout);
    return false;
}

void VrDirectConfiguration::Present(uint32_t displayIndex, uint32_t syncFlag, uint32_t bufferIndex) {
    DirectSurface* surface = Find(displayIndex);
    // An unknown display or an out-of-range buffer is ignored without any report.
    if (!surface || bufferIndex >= kBuffersPerDisplay) return;
    const DisplayStatus status = driver_.Present(surface->display, surface->surfaces[bufferIndex],
                                                 syncFlag == kSyncFlagPassDevice ? &renderer_ : nullptr);
    if (status != kDisplayOk) ReportError(texts::kPresentFailed, static_cast<unsigned>(status));
}

bool VrDirectConfiguration::MarkFrontBufferRows(uint32_t displayIndex, uint32_t firstRow, uint32_t endRow,
                                                uint64_t poseStamp) {
    DirectSurface* surface = Find(displayIndex);
    // An unknown display returns false without reporting an error.
    return surface && driver_.MarkFrontBufferRows(surface->display, &renderer_, firstRow, endRow, poseStamp) == kDisplayOk;
}

bool VrDirectConfiguration::UpdatePeriodicFrameNotification(uint32_t displayIndex, uint32_t lead) {
    DirectSurface* surface = Find(displayIndex);
    if (!surface ||
        driver_.UpdateFrameNotification(surface->frameNotification, lead * platform::kFrameNotificationUnitsPerMs) !=
            kDisplayOk) {
        // An unknown display and a driver failure produce the same report.
        ReportError("%s", texts::kUpdateNotification);
        return false;
    }
    return true;
}

bool VrDirectConfiguration::GetStatistics(uint32_t displayIndex, platform::VBlankStatistics* out) {
    *out = platform::VBlankStatistics{};
    DirectSurface* surface = Find(displayIndex);
    return surface && driver_.GetVBlankStatistics(surface->display, out) == kDisplayOk;
}

bool VrDirectConfiguration::GetStatistics(platform::VBlankStatistics* left, platform::VBlankStatistics* right) {
    const bool leftRead = GetStatistics(kDisplayIndexLeft, left);
    // The right display is read even when the left read fails, so both outputs are always filled
    // or zeroed.
    const bool rightRead = GetStatistics(kDisplayIndexRight, right);
    return leftRead && rightRead;
}

bool VrDirectConfiguration::CreateLateLatchObject(uint32_t displayIndex, const uint32_t* bufferSizes, uint32_t count) {
    DirectSurface* surface = Find(displayIndex);
    std::unique_ptr<platform::LateLatchObject> object;
    // count is checked against kMaxLateLatchBuffers before the driver sees it. On any failure the
    // existing object stays in place.
    if (!surface || count > platform::kMaxLateLatchBuffers ||
        driver_.CreateLateLatchObject(&renderer_, surface->display, bufferSizes, count, &object) != kDisplayOk) {
        ReportError("%s", texts::kCreateLateLatch);
        return false;
    }
    // The previous object is destroyed only here, after the driver has succeeded.
    surface->lateLatch = std::move(object);
    return true;
}

platform::LateLatchObject* VrDirectConfiguration::GetLateLatchObject(uint32_t displayIndex) {
    DirectSurface* surface = Find(displayIndex);
    // Null for an unknown display, or before CreateLateLatchObject has succeeded.
    return surface ? surface->lateLatch.get() : nullptr;
}

}  // namespace qarnix
