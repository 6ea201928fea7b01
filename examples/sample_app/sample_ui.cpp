// Overlays and hardware models come from the user interface service, which the rendering
// service starts in its Init: both are set up after it.
#include "sample_ui.h"

#include <cmath>
#include <cstdio>

#include "room_scene.h"

namespace sample {

namespace {

constexpr const char* kPanelName = "sample.info";
constexpr float kPanelDistanceMm = 1200.0f;
constexpr float kPanelWidthMm = 700.0f;
// One of the models the SDK ships in SDK_Assets/Hardware/.
constexpr const char* kControllerModel = "LighthouseController";

// The heading of `q` as a rotation about Y alone: the panel stays upright whatever the tilt.
void HeadingOnly(const float q[4], float out[4]) {
    const float length = std::hypot(q[1], q[3]);
    out[0] = out[2] = 0.0f;
    out[1] = length > 0.0f ? q[1] / length : 0.0f;
    out[3] = length > 0.0f ? q[3] / length : 1.0f;
}

}  // namespace

bool PlaceInfoPanel(const TextImage& panel, const qarnix::Pose& head) {
    qarnix::IVRUserInterface* ui = qarnix::VRUserInterface();
    qarnix::VROverlay* overlay = nullptr;
    if (ui == nullptr || ui->CreateOverlay(kPanelName, &overlay) != qarnix::VRUserInterfaceError_None) {
        std::printf("sample: could not create the overlay\n");
        return false;
    }
    // In tracking space a head looks along +Z of its own frame, and an overlay with the head's
    // heading faces it upright: the panel takes the heading and stands ahead of the head.
    float heading[4];
    HeadingOnly(head.orientation, heading);
    const float y = heading[1], w = heading[3];
    const float forward[2] = {2 * y * w, 1 - 2 * y * y};  // the head's +Z on the floor (x, z)
    const float position[3] = {head.position[0] + forward[0] * kPanelDistanceMm, kRoomEyeHeightMm,
                               head.position[2] + forward[1] * kPanelDistanceMm};
    qarnix::SetOverlayPose(overlay, heading, position);
    qarnix::SetOverlaySize(overlay, kPanelWidthMm, kPanelWidthMm * float(panel.height) / float(panel.width));
    uint32_t texture = 0;
    if (ui->SetOverlayTexture(kPanelName, panel.pixels.data(), panel.width, panel.height,
                              qarnix::OverlayTextureFormat_RGBA8, &texture) != qarnix::VRUserInterfaceError_None) {
        std::printf("sample: could not give the overlay its texture\n");
        return false;
    }
    return true;
}

bool ShowControllerModel(uint32_t rigidId) {
    qarnix::IVRUserInterface* ui = qarnix::VRUserInterface();
    if (ui == nullptr || ui->LoadHardwareModel(kControllerModel, rigidId) != qarnix::VRUserInterfaceError_None) {
        std::printf("sample: could not load the hardware model %s\n", kControllerModel);
        return false;
    }
    // Hardware models are drawn while bit 0 of the bounds mode is set.
    ui->SetBoundsMode(ui->GetBoundsMode() | qarnix::kBoundsModeHardwareModels);
    return true;
}

}  // namespace sample
