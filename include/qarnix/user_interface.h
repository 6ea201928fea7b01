// IVRUserInterface: named overlays (textured quads the compositor draws over the application's
// images), 3D models of tracked hardware, and the play-area wall.
//
// Placing an overlay
// ------------------
// CreateOverlay hands out a VROverlay*, the overlay's record; it stays valid until the overlay
// is destroyed. The application places the overlay by writing the record's pose and scale (any
// thread, at any time; the helpers below do it). The quad lies in tracking space (millimetres,
// Y up, the space head and rigid-body poses are given in):
//
//   centre c = position, rotation R = the normalised orientation, width w = scale[0] · 1000 mm,
//   height h = scale[1] · 1000 mm; in the overlay's own frame the quad spans x −w/2 … w/2 and
//   y −h/2 … h/2 at z = 0. It is seen upright from the −z side of its frame: with the identity
//   orientation, from a head at the origin looking along +z.
//
//   corner P0 (the image's top-left)     = c + R·(−w/2, +h/2, 0)
//   corner P2 (top-right, end of U edge) = c + R·(+w/2, +h/2, 0)
//   corner P1 (bottom-left, end of V)    = c + R·(−w/2, −h/2, 0)
//
// The first row of an overlay's image is its top edge (P0 to P2). A new overlay is a 1 m square
// at the origin, visible but without a texture: it shows nothing until it has one.
//
// The compositor draws every visible overlay that has a texture into both eyes, in the frame's
// render pose (the rotation of its orientation, the position of its transform's translation,
// elements 3, 7 and 11), nearer overlays over farther ones. Texels are 8-bit RGBA, sRGB-encoded
// like the eye images, straight alpha; alpha 0 is see-through.
//
// IntersectOverlay answers where a ray meets what is drawn: hit coordinates (u, v) run from the
// top-left corner, u to the right and v down, 0 … 1, so (u · image width, v · image height) is
// the pixel under the ray.
//
// Hardware models and the HUD
// ---------------------------
// LoadHardwareModel reads "<name>.ri" (device render info) and its images from
// $QARNIX_SDK/SDK_Assets/Hardware/. A visible model is drawn at the pose of its rigid body (the
// 32-bit value given with it) while bit 0 of the bounds mode is set (SetBoundsMode(1), or 3 with
// the wall). The tracking service is asked for that pose on the compositor's thread: do not add
// or remove rigid bodies or sources while a model follows one.
//
// Bounds mode bits: 1 hardware models, 2 the play-area wall, 4 reserved. Application overlays do
// not depend on the mode.
#pragma once

#include <atomic>
#include <cstdint>

#include "qarnix/qarnix_api.h"

namespace qarnix {

enum EVRUserInterfaceError : uint32_t {
    VRUserInterfaceError_None = 0,
    VRUserInterfaceError_AlreadyInitialized = 1,
    VRUserInterfaceError_OverlayNotFound = 3,      // SetOverlayTexture
    VRUserInterfaceError_NameInUse = 4,            // CreateOverlay, LoadHardwareModel
    VRUserInterfaceError_TextureFailed = 5,        // SetOverlayTexture: texture creation or upload
    VRUserInterfaceError_NotFound = 6,             // unknown overlay or model; no renderer; no .ri file
    VRUserInterfaceError_ImageFailed = 7,          // image file or data unusable
    VRUserInterfaceError_RendererUnavailable = 8,  // initialisation without a working renderer
    VRUserInterfaceError_NotInitialized = 10,      // before the rendering service started the service
};

// Texture formats of SetOverlayTexture and SetOverlayImage.
enum EOverlayTextureFormat : uint32_t {
    OverlayTextureFormat_RGBA8 = 0,  // bytes R, G, B, A per texel (sRGB-encoded colour)
};

// Bits of VROverlay::flags.
inline constexpr uint32_t kOverlayFlagVisible = 2;
inline constexpr uint32_t kOverlayInitialFlags = 6;
// Millimetres per unit of VROverlay::scale.
inline constexpr float kOverlayScaleUnitMm = 1000.0f;

// Bits of the bounds mode.
inline constexpr uint32_t kBoundsModeHardwareModels = 1;
inline constexpr uint32_t kBoundsModeWall = 2;
inline constexpr uint32_t kBoundsModeReserved = 4;

// An overlay's record, written by the application, read by the runtime on its threads.
struct VROverlay {
    std::atomic<uint32_t> flags{kOverlayInitialFlags};
    std::atomic<float> orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    std::atomic<float> position[3] = {0.0f, 0.0f, 0.0f};           // the quad's centre, millimetres
    std::atomic<float> scale[2] = {1.0f, 1.0f};                    // width, height in metres
};

inline void SetOverlayPose(VROverlay* overlay, const float orientation[4], const float positionMm[3]) {
    for (int i = 0; i < 4; ++i) overlay->orientation[i].store(orientation[i]);
    for (int i = 0; i < 3; ++i) overlay->position[i].store(positionMm[i]);
}

inline void SetOverlaySize(VROverlay* overlay, float widthMm, float heightMm) {
    overlay->scale[0].store(widthMm / kOverlayScaleUnitMm);
    overlay->scale[1].store(heightMm / kOverlayScaleUnitMm);
}

// Virtual operations in their fixed slot order. Results are EVRUserInterfaceError values.
// Overlay names and model names are zero-terminated; every pointer argument may be null
// where it is an output.
class IVRUserInterface {
public:
    virtual ~IVRUserInterface() = default;
    // 10 before the rendering service has initialised the service (IVRRendering::Init), 4 for a
    // name in use.
    virtual uint32_t CreateOverlay(const char* name, VROverlay** handle) = 0;
    virtual uint32_t GetOverlayHandle(const char* name, VROverlay** handle) = 0;
    // The overlay's texture goes with it once no other overlay shows it.
    virtual uint32_t DestroyOverlay(const char* name) = 0;
    virtual uint32_t SetOverlayVisible(const char* name, bool visible) = 0;
    // Uploads width × height texels (rows top first) into the overlay's own texture, made on the
    // first call and again when the size or format changes: call it each time the content changes.
    // *textureId receives the runtime's id of that texture.
    virtual uint32_t SetOverlayTexture(const char* name, const uint32_t* pixels, uint64_t width, uint32_t height,
                                       uint32_t format, uint32_t* textureId) = 0;
    // An image file (PNG, TGA, JPEG, BMP); overlays naming the same path share one texture.
    virtual uint32_t SetOverlayTextureFromFile(const char* name, const char* path) = 0;
    // A texture made once from RGBA pixels (rows top first), replacing the overlay's texture.
    virtual uint32_t SetOverlayImage(const char* name, const void* pixels, uint32_t width, uint32_t height,
                                     uint32_t format) = 0;
    // Ray in tracking space (millimetres). maxDistance null: no limit. True with the hit
    // coordinates (see above) and the distance along the ray (in lengths of direction).
    virtual bool IntersectOverlay(const float origin[3], const float direction[3], const float* maxDistance,
                                  const char* name, float hit[2], float* distance) = 0;
    // The wall's layer is on while forced (starting the service turns it on; "Rendering/
    // ForceDrawBounds" also sets bounds mode 3) and fades in within fadeDistanceMm of the eye,
    // measured across the floor. False turns the wall off until the service starts again.
    virtual void SetBoundsForced(bool forced, float fadeDistanceMm) = 0;
    // Hardware models (see above). rigidId: the rigid body that places the model.
    virtual uint32_t LoadHardwareModel(const char* name, uint32_t rigidId) = 0;
    virtual uint32_t SetHardwareModelRigidBody(const char* name, uint32_t rigidId) = 0;
    // Loads again from the files (an already loaded model of that name is released first).
    virtual uint32_t ReloadHardwareModel(const char* name, uint32_t rigidId) = 0;
    virtual uint32_t UnloadHardwareModel(const char* name) = 0;
    virtual uint32_t SetHardwareModelVisible(const char* name, bool visible) = 0;
    virtual void SetBoundsMode(uint32_t mode) = 0;
    virtual uint32_t GetBoundsMode() = 0;
    // Commits the settings, asks the background process to publish the play-area polygon and
    // rebuilds the wall from it.
    virtual void UpdateBounds() = 0;
};

}  // namespace qarnix
