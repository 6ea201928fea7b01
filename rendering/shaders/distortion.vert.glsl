// Vertex stage of every distortion pass: places the mesh vertex on its display (or on its
// half of the single surface) and hands the pixel stage each channel's projection onto
// the eye's planes (and, for panoramas, the rays themselves).
//
// Variant switches: TD (both eyes in one instanced draw, instance 0 left, 1 right),
// DUAL (front and side plane), PANORAMA.

in vec2 Position;  // on the eye's display, a quarter turn against the surface
in vec3 Tangent;   // red ray, in the left eye's view space
in vec3 Binormal;  // green ray
in vec3 Normal;    // blue ray

#if TD
layout(std140) uniform LateLatchCB0 {
    vec4 leftParams[4 * PLANES];
    vec4 rightParams[4 * PLANES];
};
#else
layout(std140) uniform LateLatchCB0 {
    vec4 distortionParams[4 * PLANES];
};
#endif

out vec3 frontRed;
out vec3 frontGreen;
out vec3 frontBlue;
#if DUAL
out vec3 sideRed;
out vec3 sideGreen;
out vec3 sideBlue;
#endif
#if PANORAMA
out vec3 rayRed;
out vec3 rayGreen;
out vec3 rayBlue;
#endif
#if TD
flat out float eyeSign;
#endif

void main() {
    vec4 front[4];
#if DUAL
    vec4 side[4];
#endif
#if TD
    float e = gl_InstanceID == 0 ? 1.0 : -1.0;
    for (int i = 0; i < 4; ++i) {
        front[i] = e > 0.0 ? leftParams[i] : rightParams[i];
#if DUAL
        side[i] = e > 0.0 ? leftParams[4 + i] : rightParams[4 + i];
#endif
    }
    eyeSign = e;
    gl_Position = vec4(-e * (0.5 * Position.y + 0.5), Position.x, 0.5, 1.0);
#else
    for (int i = 0; i < 4; ++i) {
        front[i] = distortionParams[i];
#if DUAL
        side[i] = distortionParams[4 + i];
#endif
    }
    float e = front[1].w;  // +1 left eye, −1 right eye
    gl_Position = vec4(-e * Position.y, Position.x, 0.5, 1.0);
#endif
    // The right eye sees the left eye's mesh mirrored.
    vec3 mirror = vec3(e, 1.0, 1.0);
    vec3 red = Tangent * mirror, green = Binormal * mirror, blue = Normal * mirror;
    frontRed = PlaneProjection(front, red);
    frontGreen = PlaneProjection(front, green);
    frontBlue = PlaneProjection(front, blue);
#if DUAL
    sideRed = PlaneProjection(side, red);
    sideGreen = PlaneProjection(side, green);
    sideBlue = PlaneProjection(side, blue);
#endif
#if PANORAMA
    rayRed = red;
    rayGreen = green;
    rayBlue = blue;
#endif
}
