// Looks at the simulated headset while an application runs on it, as a camera in front of the
// lenses would: copies of what each display scanned out at a few moments, and the displays'
// scan-out records. Works only with the process's simulated display driver.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/image.h"
#include "framework/scanout_record.h"

namespace demo {

struct ScanoutPicture {
    uint32_t displayId = 0;
    int moment = 0;  // 1, 2, ...
    int frame = 0;  // the application's frame after which the picture was taken
    uint32_t vblankCounter = 0;
    qarnix::framework::Image image;
};

class HeadsetObserver {
public:
    // momentFrames: after which of the application's frames to take pictures.
    HeadsetObserver(std::vector<uint32_t> displayIds, std::vector<int> momentFrames);
    ~HeadsetObserver();
    HeadsetObserver(const HeadsetObserver&) = delete;
    HeadsetObserver& operator=(const HeadsetObserver&) = delete;

    // False when the process's display driver is not the simulated headset.
    bool Start();
    // Called by the application after each frame it presented, while the displays are its own:
    // takes the pictures of the moments that have come.
    void AfterPresent(int frame);
    void Stop();

    std::vector<ScanoutPicture> TakePictures() { return std::move(pictures_); }
    // The display's scan-out record (kept by the driver until the display is acquired again).
    std::vector<qarnix::framework::ScanoutEntry> Record(uint32_t displayId) const;

private:
    void TakeMoment(int moment, int frame);

    std::vector<uint32_t> displayIds_;
    std::vector<int> momentFrames_;
    size_t nextMoment_ = 0;
    bool started_ = false;
    std::vector<ScanoutPicture> pictures_;
};

}  // namespace demo
