// Projection quads from the plane's yaw and fields of view.
#include "rendering/projection_quad.h"

#include <cmath>

#include "math/vec3.h"

namespace qarnix {

ProjectionQuad MakeProjectionQuad(float yaw, float horizontalFov, float verticalFov) {
    const float w = 2.0f * std::tan(horizontalFov / 2.0f);
    const float h = 2.0f * std::tan(verticalFov / 2.0f);
    const float c = std::cos(yaw), s = std::sin(yaw);
    // Axes of the rotation about (0, 1, 0): X right, Y up, Z the plane's centre direction.
    const Vec3 x{c, 0.0f, -s}, y{0.0f, 1.0f, 0.0f}, z{s, 0.0f, c};
    ProjectionQuad quad{};
    StoreVec3(x * (-w / 2) - y * (h / 2) + z, quad.origin);
    StoreVec3(x, quad.horizontal);
    StoreVec3(y, quad.vertical);
    StoreVec3(z, quad.normal);  // horizontal × vertical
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
