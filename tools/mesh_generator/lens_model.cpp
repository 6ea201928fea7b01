// Tracing one display point through the lens model into the three channel rays.
#include "tools/mesh_generator/lens_model.h"

#include <cmath>

namespace qarnix::tools {

DistortionMeshVertex TraceVertex(const LensModel& lens, float ipdMm, float x, float y) {
    DistortionMeshVertex vertex{};
    vertex.x = x;
    vertex.y = y;
    const double px = x * lens.panelWidthMm / 2 - lens.axisOffsetMm[0];
    const double py = y * lens.panelHeightMm / 2 - lens.axisOffsetMm[1];
    const double r = std::hypot(px, py);
    const double u = r / lens.focalLengthMm;
    const double cant = lens.cantRad;
    // The lens relative to the left eye: the eye sits at −IPD/2, the lens axis at −separation/2.
    const double lensX = (ipdMm - lens.lensSeparationMm) / 2, lensZ = -lens.eyeReliefMm;
    float* rays[3] = {vertex.red, vertex.green, vertex.blue};
    for (int c = 0; c < 3; ++c) {
        const double theta = lens.channelScale[c] * u * (1 + lens.k1 * u * u);
        double dx = 0, dy = 0, dz = -1;
        if (r > 0) {
            dx = std::sin(theta) * px / r;
            dy = std::sin(theta) * py / r;
            dz = -std::cos(theta);
        }
        // Turn outward: for the left eye the forward axis moves toward −x.
        const double tx = std::cos(cant) * dx + std::sin(cant) * dz;
        const double tz = -std::sin(cant) * dx + std::cos(cant) * dz;
        const double vx = lensX + lens.imageDistanceMm * tx, vy = lens.imageDistanceMm * dy,
                     vz = lensZ + lens.imageDistanceMm * tz;
        const double length = std::sqrt(vx * vx + vy * vy + vz * vz);
        rays[c][0] = static_cast<float>(vx / length);
        rays[c][1] = static_cast<float>(vy / length);
        rays[c][2] = static_cast<float>(vz / length);
    }
    return vertex;
}

}  // namespace qarnix::tools
