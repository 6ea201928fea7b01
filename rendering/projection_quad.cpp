// Projection quads from the plane's yaw and fields of view.
#include "rendering/projection_quad.h"

#include <cmath>

namespace qarnix {

ProjectionQuad MakeProjectionQuad(float yaw, float horizontalFov, float verticalFov) {
    const float w = 2.0f * std::tan(horizontalFov / 2.0f);
    const float h = 2.0f * std::tan(verticalFov / 2.0f);
    const float c = std::cos(yaw), s = std::sin(yaw);
    // Axes of the rotation about (0, 1, 0): X right, Y up, Z the plane's centre direction.
    const float x[3] = {c, 0.0f, -s}, y[3] = {0.0f, 1.0f, 0.0f}, z[3] = {s, 0.0f, c};
    ProjectionQuad quad{};
    for (int i = 0; i < 3; ++i) {
        quad.origin[i] = -w / 2 * x[i] - h / 2 * y[i] + z[i];
        quad.horizontal[i] = x[i];
        quad.vertical[i] = y[i];
        quad.normal[i] = z[i];  // horizontal × vertical
    }
    quad.width = w;
    quad.height = h;
    quad.distance = -1.0f;  // −(normal · centre); the centre is z
    return quad;
}

void MakeProjectionQuads(const RenderParameters& parameters, ProjectionQuad quads[kMaxViews]) {
    for (uint32_t view = 0; view < kMaxViews; ++view) {
        const bool side = ViewPlane(view) == 1;
        const float yaw = side ? parameters.sideYaw : parameters.frontYaw;
        const float signedYaw = ViewEye(view) == 0 ? -yaw : yaw;
        quads[view] = side ? MakeProjectionQuad(signedYaw, parameters.sideHorizontalFov, parameters.sideVerticalFov)
                           : MakeProjectionQuad(signedYaw, parameters.frontHorizontalFov, parameters.frontVerticalFov);
    }
}

}  // namespace qarnix
