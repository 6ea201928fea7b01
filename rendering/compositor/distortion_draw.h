// One distortion pass into one display surface: the mesh drawn with the eye images (or the
// panorama), the overlay targets and the distortion constants of the eye(s) it shows.
// Call with the renderer application's mutex held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "framework/renderer.h"
#include "rendering/distortion_mesh_buffers.h"
#include "rendering/shaders/distortion_programs.h"

namespace qarnix {

// What one projection plane of one eye is drawn from.
struct PlaneTextures {
    uint32_t image = framework::kInvalidId;
    uint32_t overlay = framework::kInvalidId;
    float uvFactors[2] = {1.0f, 1.0f};  // the part of the texture the client filled
    bool alreadyLinear = false;         // else the image is sRGB-encoded
};

struct EyeTextures {
    PlaneTextures front;
    PlaneTextures side;
};

// Rows of the surface a draw is restricted to (storage rows: row 0 at clip y = −1); no rows
// means the whole surface.
struct DrawBand {
    uint32_t firstRow = 0;
    uint32_t rows = 0;
};

// A uniform buffer range holding a block of constants.
struct ConstantsRange {
    uint32_t buffer = framework::kInvalidId;
    size_t offset = 0;
    size_t bytes = 0;  // 0: to the end of the buffer
};

// Late-latched constants: bind attaches a late-latch object's buffers to the blocks of one
// program (LateLatchedBlock) and is called for every program of the draw; start then starts
// the latch once, before the draws, so that every pass reads the same constants.
struct LatchedConstants {
    std::function<bool(uint32_t program, bool panorama)> bind;
    std::function<bool()> start;
};

struct DistortionDraw {
    DistortionVariant variant;
    uint32_t target = framework::kInvalidId;  // the display surface
    DistortionMeshBuffers mesh{};
    uint32_t eye = 0;         // two-display passes: the eye of this display
    EyeTextures eyes[2];      // left, right
    uint32_t panorama[2] = {framework::kInvalidId, framework::kInvalidId};  // left, right image
    bool panoramaLinear = false;
    float panoramaUvFactors[2] = {1.0f, 1.0f};  // the part of the panorama textures the copy filled
    float flipY = 0.0f;           // 1: the client's images are stored top row first
    float fadeMultiplier = 1.0f;  // 1 − the fade amount
    // False when the frame has no image for the side planes drawn here (an application with
    // views for the front planes only): where both planes cover, the front image is shown
    // alone instead of averaged with a blank side plane (without overlays, the front planes
    // are drawn alone in one pass).
    bool sideImages = true;
    ConstantsRange constants;     // the late-latched distortion constants (buffer 0)
    ConstantsRange inverseView;   // the late-latched inverse view matrix (buffer 1), panoramas
    LatchedConstants latched;     // when bound, replaces both ranges
    DrawBand band;
};

// Binds the target, the programs of the variant and every resource, and draws the mesh (two
// instances for a single surface): the band (or surface) cleared to uncovered black, then one
// pass per plane, each rasterised over its plane only, and for two planes a last pass where
// both cover. False when something is missing or a draw fails.
bool DrawDistortion(framework::Renderer& renderer, DistortionPrograms& programs, const DistortionDraw& draw);

}  // namespace qarnix
