// Visible and hidden areas of an eye texture: where a distortion mesh's rays meet a view's
// projection quad, their convex hull, and the rest of the texture square around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rendering/area_mesh.h"
#include "rendering/distortion_mesh_format.h"
#include "rendering/projection_quad.h"

namespace qarnix {

// Points (a, b) in [−1, 1]² where the rays of the vertices, turned to the view's eye, meet
// the view's quad; up to three per vertex, in vertex and channel order.
std::vector<AreaPoint> ProjectRaysOntoQuad(const DistortionMeshVertex* vertices, size_t count,
                                           const ProjectionQuad& quad, uint32_t view);

// Monotone-chain hull of points sorted by a: clockwise, without its repeated end points.
std::vector<AreaPoint> MonotoneChainHull(std::vector<AreaPoint> points);

// The hull's fan, scaled by the margin; empty for a hull of fewer than three points.
AreaTriangleList VisibleAreaFromHull(const std::vector<AreaPoint>& hull);

// Triangles between the hull and the corners of the square, scaled by the margin.
AreaTriangleList HiddenAreaFromHull(const std::vector<AreaPoint>& hull);

inline constexpr float kAreaMargin = 1.05f;

}  // namespace qarnix
