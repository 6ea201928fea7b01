// The lens model the SDK's distortion meshes are generated from.
//
// Each eye looks through a lens at its own display. A point on the display, r millimetres
// from the lens axis, is seen along a ray at the angle θ from that axis:
//     θ = s_c · (r / f) · (1 + k1 · (r / f)²)
// f is the lens's focal length, k1 its radial (barrel) term and s_c the channel's scale of
// θ, which models lateral chromatic aberration (red, green and blue refract differently).
// The ray keeps the direction of the point around the axis. The display with its lens is
// canted outward (temporal) by a yaw angle about the up axis, so that a very wide field
// reaches past the side of the head; this is what makes the rays fall on both projection
// planes of the dual-projection layout (front plane ±45° around 3°, side plane ±45°
// around 120°). The IPD moves the eye sideways against the fixed lens: each ray starts at
// the lens (lens separation and eye relief) and passes through a virtual image point at
// the image distance, and the mesh stores the direction from the eye to that point.
//
// Coordinates: the left eye's view space, x right, y up, looking along −z. Display points
// are given in the mesh's quarter-turned display coordinates: x across the user's
// horizontal (−1 temporal … +1 nasal for the left eye), y across the vertical (−1 … +1).
#pragma once

#include <cstdint>

#include "rendering/distortion_mesh_format.h"

namespace qarnix::tools {

struct LensModel {
    const char* name;             // the mesh name: "rev1", "rev3"
    uint32_t revision;            // kept in the file's reserved header bytes
    float panelWidthMm;           // one eye's display across the user's horizontal
    float panelHeightMm;          // and vertical
    float axisOffsetMm[2];        // lens axis on the display from its centre (x nasal, y up)
    float focalLengthMm;          // f
    float k1;                     // radial term of the angle mapping
    float channelScale[3];        // s_c of red, green, blue
    float cantRad;                // display and lens turned outward about the up axis
    float lensSeparationMm;       // between the two lens axes
    float eyeReliefMm;            // eye to lens
    float imageDistanceMm;        // lens to the virtual image along each ray
    uint16_t gridColumns;         // cells of the mesh across x
    uint16_t gridRows;            // and across y
};

// Rev1: two 5.5-inch 2560 × 1440 panels mounted landscape, canted 45° outward.
inline constexpr LensModel kRev1Lens{
    "rev1", 1, 121.0f, 68.0f, {4.0f, 0.0f}, 42.0f, 0.02f, {1.012f, 1.0f, 0.986f},
    0.78539816f /* 45° */, 64.0f, 14.0f, 1200.0f, 64, 36};

// Rev3: two near-square 2240 × 2160 panels, a shorter lens, canted 40° outward.
inline constexpr LensModel kRev3Lens{
    "rev3", 3, 64.0f, 62.0f, {2.0f, 0.0f}, 30.0f, 0.06f, {1.010f, 1.0f, 0.988f},
    0.69813170f /* 40° */, 63.0f, 12.0f, 1200.0f, 48, 48};

// The mesh vertex at display point (x, y) for the given IPD: position and the three rays.
DistortionMeshVertex TraceVertex(const LensModel& lens, float ipdMm, float x, float y);

}  // namespace qarnix::tools
