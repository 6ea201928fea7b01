// The simulated driver keeps copies of the last few presented frames; the observer reads back
// the one on screen, on the application's render thread, while the displays are still held.
#include "headset_observer.h"

#include "framework/display_driver_instance.h"
#include "framework/simulated_display_driver.h"

namespace demo {

namespace {

using qarnix::framework::ScanoutEntry;
using qarnix::framework::ScanoutEventKind;

// Enough copies that the frame on screen is still kept when the observer reads it.
constexpr uint32_t kRetainedScanouts = 3;

qarnix::framework::SimulatedDisplayDriver* SimulatedDriver() {
    return dynamic_cast<qarnix::framework::SimulatedDisplayDriver*>(&qarnix::framework::ProcessDisplayDriver());
}

// A panel shows colour only; the alpha the compositor writes (the fade scales it along with the
// colour) is no light, and would make the picture look see-through.
void MakeOpaque(qarnix::framework::Image* image) {
    for (size_t i = 3; i < image->pixels.size(); i += 4) image->pixels[i] = 255;
}

// Reads the newest image the display showed of which the driver still keeps a copy. Each try
// waits for the renderer: only the last few presented frames are tried, once each.
bool ReadLatestShown(qarnix::framework::SimulatedDisplayDriver& driver, uint32_t displayId, ScanoutPicture* picture) {
    const std::vector<ScanoutEntry> record = driver.ScanoutRecord(displayId);
    uint64_t tried = 0;
    uint32_t tries = 0;
    for (auto it = record.rbegin(); it != record.rend() && tries <= kRetainedScanouts; ++it) {
        if (it->kind != ScanoutEventKind::VBlank || it->presentSequence == 0 || it->presentSequence == tried) continue;
        tried = it->presentSequence;
        ++tries;
        if (driver.ReadScanoutImage(displayId, it->vblankCounter, &picture->image)) {
            MakeOpaque(&picture->image);
            picture->vblankCounter = it->vblankCounter;
            return true;
        }
    }
    return false;
}

}  // namespace

HeadsetObserver::HeadsetObserver(std::vector<uint32_t> displayIds, std::vector<int> momentFrames)
    : displayIds_(std::move(displayIds)), momentFrames_(std::move(momentFrames)) {}

HeadsetObserver::~HeadsetObserver() { Stop(); }

bool HeadsetObserver::Start() {
    started_ = SimulatedDriver() != nullptr;
    AfterPresent(0);
    return started_;
}

void HeadsetObserver::AfterPresent(int frame) {
    if (!started_ || nextMoment_ >= momentFrames_.size()) return;
    if (frame >= momentFrames_[nextMoment_]) {
        TakeMoment(int(nextMoment_) + 1, frame);
        ++nextMoment_;
    }
    // Copies of the presented frames cost the compositor a copy of both panels per frame: they
    // are kept only from one frame before a moment.
    const bool momentNext = nextMoment_ < momentFrames_.size() && frame + 1 >= momentFrames_[nextMoment_];
    SimulatedDriver()->SetRetainedScanouts(momentNext ? kRetainedScanouts : 0);
}

void HeadsetObserver::Stop() {
    if (!started_) return;
    SimulatedDriver()->SetRetainedScanouts(0);
    started_ = false;
}

std::vector<ScanoutEntry> HeadsetObserver::Record(uint32_t displayId) const {
    qarnix::framework::SimulatedDisplayDriver* driver = SimulatedDriver();
    return driver ? driver->ScanoutRecord(displayId) : std::vector<ScanoutEntry>{};
}

void HeadsetObserver::TakeMoment(int moment, int frame) {
    qarnix::framework::SimulatedDisplayDriver* driver = SimulatedDriver();
    for (uint32_t id : displayIds_) {
        ScanoutPicture picture;
        if (!ReadLatestShown(*driver, id, &picture)) continue;
        picture.displayId = id;
        picture.moment = moment;
        picture.frame = frame;
        pictures_.push_back(std::move(picture));
    }
}

}  // namespace demo
