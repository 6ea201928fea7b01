// Distortion constants from projection quads and the late head rotation.
#include "rendering/distortion_constants.h"

namespace qarnix {

namespace {
void StoreGroup(const Vec3& v, float w, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = w;
}
}  // namespace

void WritePlaneConstants(const ProjectionQuad& quad, const Quat& rotation, float eyeSign,
                         float out[kDistortionConstantsPerPlane]) {
    // The plane turns about the eye, so its distance from the eye stays.
    StoreGroup(Rotate(rotation, LoadVec3(quad.normal)), quad.distance, out);
    StoreGroup(Rotate(rotation, LoadVec3(quad.origin)), eyeSign, out + 4);
    StoreGroup(Rotate(rotation, LoadVec3(quad.horizontal)), quad.width, out + 8);
    StoreGroup(Rotate(rotation, LoadVec3(quad.vertical)), quad.height, out + 12);
}

Quat RenderRotationDelta(const Quat& rendered, const Quat& newest) {
    return Normalize(Multiply(Conjugate(rendered), newest));
}

}  // namespace qarnix
