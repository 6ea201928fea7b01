// Distortion constants from projection quads, unrotated.
#include "rendering/compositor/distortion_constants.h"

namespace qarnix {

DistortionPlaneConstants PlaneConstants(const ProjectionQuad& quad, float eyeSign) {
    DistortionPlaneConstants c{};
    for (int i = 0; i < 3; ++i) {
        c.normal[i] = quad.normal[i];
        c.origin[i] = quad.origin[i];
        c.horizontal[i] = quad.horizontal[i];
        c.vertical[i] = quad.vertical[i];
    }
    // The scalars fill each vec3's fourth slot: distance after normal, eyeSign after origin, width
    // after horizontal, height after vertical.
    c.distance = quad.distance;
    c.eyeSign = eyeSign;
    c.width = quad.width;
    c.height = quad.height;
    return c;
}

void EyeConstants(const ProjectionQuad quads[kMaxViews], uint32_t eye, uint32_t planes,
                  DistortionPlaneConstants* out) {
    // At most two records are written, whatever planes says. Quads are eye-interleaved by plane,
    // so eye 1 of plane 1 reads quads[3].
    for (uint32_t plane = 0; plane < planes && plane < 2; ++plane)
        out[plane] = PlaneConstants(quads[plane * 2 + eye], EyeSign(eye));
}

}  // namespace qarnix
