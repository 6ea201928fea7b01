// Binding names of the distortion and preview programs: the names the draw code sets
// textures, constants and constant blocks by.
//
// The late-latched constants keep their design names ("__NV_LATELATCH_CB_0.distortionParams"
// and so on): a latched name is "<buffer>.<member>", and the buffer part maps to a uniform
// block of the programs (LateLatchedBlock) whose storage is one of the display driver's
// late-latch uniform buffers, or the compositor's own buffer where nothing is latched.
#pragma once

namespace qarnix::bindings {

// Late-latched constants: buffer 0 holds the distortion constants, buffer 1 the inverse
// view matrix of the panorama passes (a column-major mat4).
inline constexpr const char* kDistortionParams = "__NV_LATELATCH_CB_0.distortionParams";
inline constexpr const char* kLeftParams = "__NV_LATELATCH_CB_0.leftParams";
inline constexpr const char* kRightParams = "__NV_LATELATCH_CB_0.rightParams";
inline constexpr const char* kInvViewMatrix = "__NV_LATELATCH_CB_1.InvViewMatrix";

// The uniform block that carries a late-latched name; null for a name of no latched buffer.
const char* LateLatchedBlock(const char* bindingName);

// Sampler state of every texture of a pass.
inline constexpr const char* kTextureSampler = "TextureSampler";

// Constants shared by the passes.
inline constexpr const char* kFlipY = "FlipY";
inline constexpr const char* kFadeMultiplier = "FadeMultiplier";
inline constexpr const char* kSideImage = "SideImage";

// Two-display eye-image passes.
inline constexpr const char* kFrontColor = "FrontColor";
inline constexpr const char* kOverlayFront = "OverlayFront";
inline constexpr const char* kFrontUvFactors = "FrontUvFactors";
inline constexpr const char* kFrontSRGB = "FrontSRGB";
inline constexpr const char* kSideColor = "SideColor";
inline constexpr const char* kOverlaySide = "OverlaySide";
inline constexpr const char* kSideUvFactors = "SideUvFactors";
inline constexpr const char* kSideSRGB = "SideSRGB";

// Single-surface eye-image passes: F/S front/side, L/R left/right.
inline constexpr const char* kSRGB = "SRGB";
inline constexpr const char* kBaseFL = "BaseFL";
inline constexpr const char* kBaseFR = "BaseFR";
inline constexpr const char* kBaseSL = "BaseSL";
inline constexpr const char* kBaseSR = "BaseSR";
inline constexpr const char* kOverlayFL = "OverlayFL";
inline constexpr const char* kOverlayFR = "OverlayFR";
inline constexpr const char* kOverlaySL = "OverlaySL";
inline constexpr const char* kOverlaySR = "OverlaySR";
inline constexpr const char* kUvFactorsFL = "UvFactorsFL";
inline constexpr const char* kUvFactorsFR = "UvFactorsFR";
inline constexpr const char* kUvFactorsSL = "UvFactorsSL";
inline constexpr const char* kUvFactorsSR = "UvFactorsSR";

// Panorama passes.
inline constexpr const char* kPanoramaSRGB = "sRGB";
inline constexpr const char* kEquirectTex = "EquirectTex";
inline constexpr const char* kEquirectTexL = "EquirectTexL";
inline constexpr const char* kEquirectTexR = "EquirectTexR";
// The part of the panorama textures a submission filled (its layout's half, or all of it).
inline constexpr const char* kEquirectUvFactors = "EquirectUvFactors";

// Preview passes.
inline constexpr const char* kPreviewOpenGL = "OpenGL";
inline constexpr const char* kPreviewFrontUvFactors = "frontUvFactors";
inline constexpr const char* kPreviewSideUvFactors = "sideUvFactors";
inline constexpr const char* kPreviewLeftParams = "leftParams";
inline constexpr const char* kPreviewRightParams = "rightParams";
inline constexpr const char* kPreviewInvViewMatrix = "InvViewMatrix";
inline constexpr const char* kPreviewBase = "Base";
inline constexpr const char* kPreviewBaseLeft = "BaseLeft";
inline constexpr const char* kPreviewBaseRight = "BaseRight";
inline constexpr const char* kPreviewOverlayFrontL = "OverlayFrontL";
inline constexpr const char* kPreviewOverlayFrontR = "OverlayFrontR";

// The plain copy the distortion passes are measured against.
inline constexpr const char* kCopySource = "Source";

}  // namespace qarnix::bindings
