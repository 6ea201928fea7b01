// The projection rectangle of one view: the plane an eye texture is mapped onto.
#pragma once

#include <cstdint>

#include "rendering/render_parameters.h"

namespace qarnix {

struct ProjectionQuad {
    float normal[3];  // need not be unit length
    float distance;   // along the normal
    float origin[3];  // corner of the rectangle on the plane
    float reserved;
    float vertical[3];  // vertical axis of the rectangle
    float height;       // and its extent
    float horizontal[3];
    float width;
};
static_assert(sizeof(ProjectionQuad) == 64, "a projection quad is four groups of four floats");

// The quad of a plane turned by yaw about the up axis, at unit distance in front of the
// eye (rays with their z negated), spanning the given fields of view.
ProjectionQuad MakeProjectionQuad(float yaw, float horizontalFov, float verticalFov);

// The quads of every view of the layout: the plane's yaw negated for the left eye.
void MakeProjectionQuads(const RenderParameters& parameters, ProjectionQuad quads[kMaxViews]);

}  // namespace qarnix
