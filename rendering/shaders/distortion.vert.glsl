// Vertex stage of every distortion pass: places the mesh vertex on its display (or on its
// half of the single surface), hands the pixel stage each channel's projection onto the
// pass's plane(s) — in the eye images' texel space for the eye-image passes, in the planes'
// unit square for the panoramas (which also get the turned rays) — and clips the mesh
// to where the pass may draw.
//
// Variant switches: TD (both eyes in one instanced draw, instance 0 left, 1 right), DUAL
// (the constants hold a front and a side plane), PANORAMA, FIRST_PLANE (the plane the pass
// draws: 0 front, 1 side) and BOTH (the front and the side plane together).
//
// A pass draws only where its plane covers the pixel. That the green ray's point lies on the
// plane's rectangle is four inequalities linear in the interpolated projections, so they
// are clip distances: a pass is rasterised over its rectangle only (widened by a texel, so
// that rounding never takes a covered pixel away) and the pixel stage decides each pixel
// exactly, with all three channels.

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

#if !PANORAMA
uniform float FlipY;  // 1: the eye images are stored top row first
#if TD
uniform sampler2D BaseFL;
uniform sampler2D BaseFR;
uniform vec2 UvFactorsFL;
uniform vec2 UvFactorsFR;
#if DUAL
uniform sampler2D BaseSL;
uniform sampler2D BaseSR;
uniform vec2 UvFactorsSL;
uniform vec2 UvFactorsSR;
#endif
#else
uniform sampler2D FrontColor;
uniform vec2 FrontUvFactors;
#if DUAL
uniform sampler2D SideColor;
uniform vec2 SideUvFactors;
#endif
#endif
#endif

// The pass's plane (the front plane where the pass draws both).
out vec3 planeRed;
out vec3 planeGreen;
out vec3 planeBlue;
#if BOTH
out vec3 sideRed;
out vec3 sideGreen;
out vec3 sideBlue;
#endif
#if PANORAMA
// Column-major, as OpenGL stores a mat4: element (row, column) at [column · 4 + row].
layout(std140) uniform LateLatchCB1 {
    mat4 InvViewMatrix;
};

// The view directions (z negated) turned by the inverse view rotation: linear in the rays,
// so interpolating them is exact, and the pixel stage only normalises.
out vec3 rayRed;
out vec3 rayGreen;
out vec3 rayBlue;
#else
// Per plane: the filled part of its image in texels, and 1 / the texture's size.
flat out vec4 planeImage;
#if BOTH
flat out vec4 sideImage;
#endif
#endif
#if TD
flat out float eyeSign;
#endif

#if BOTH
out float gl_ClipDistance[8];
#else
out float gl_ClipDistance[4];
#endif

// How far outside a plane's rectangle a pass is still rasterised: a texel of the eye image,
// or of a large panorama's plane.
const float kClipMarginTexels = 1.0;
const float kClipMarginUnit = 1.0 / 1024.0;

vec4 Param(int index, float e) {
#if TD
    return e > 0.0 ? leftParams[index] : rightParams[index];
#else
    return distortionParams[index];
#endif
}

#if !PANORAMA
vec4 ImageOf(vec2 size, vec2 factors) { return vec4(size * factors, 1.0 / size); }

vec4 PlaneImage(int plane, float e) {
#if TD
#if DUAL
    if (plane == 1)
        return e > 0.0 ? ImageOf(vec2(textureSize(BaseSL, 0)), UvFactorsSL)
                       : ImageOf(vec2(textureSize(BaseSR, 0)), UvFactorsSR);
#endif
    return e > 0.0 ? ImageOf(vec2(textureSize(BaseFL, 0)), UvFactorsFL)
                   : ImageOf(vec2(textureSize(BaseFR, 0)), UvFactorsFR);
#else
#if DUAL
    if (plane == 1) return ImageOf(vec2(textureSize(SideColor, 0)), SideUvFactors);
#endif
    return ImageOf(vec2(textureSize(FrontColor, 0)), FrontUvFactors);
#endif
}
#endif

// The three channels' projections onto one plane of the eye, the plane's image (eye-image
// passes) and the clip distances of its rectangle, from the green projection.
void Project(int plane, float e, vec3 red, vec3 green, vec3 blue, out vec3 r, out vec3 g, out vec3 b,
             out vec4 image, out vec4 clip) {
    vec4 constants[4];
    for (int i = 0; i < 4; ++i) constants[i] = Param(4 * plane + i, e);
#if PANORAMA
    r = PlaneProjection(constants, red);
    g = PlaneProjection(constants, green);
    b = PlaneProjection(constants, blue);
    image = vec4(0.0);
    vec2 low = vec2(-kClipMarginUnit), high = vec2(1.0 + kClipMarginUnit);
#else
    image = PlaneImage(plane, e);
    r = ImageProjection(constants, red, image.xy, FlipY);
    g = ImageProjection(constants, green, image.xy, FlipY);
    b = ImageProjection(constants, blue, image.xy, FlipY);
    // The rectangle spans −0.5 … filled − 0.5 in texel space.
    vec2 low = vec2(-0.5 - kClipMarginTexels), high = image.xy - 0.5 + kClipMarginTexels;
#endif
    // low ≤ g.xy / g.z ≤ high with g.z > 0; the pair of a direction together implies g.z ≥ 0.
    clip = vec4(g.x - low.x * g.z, high.x * g.z - g.x, g.y - low.y * g.z, high.y * g.z - g.y);
}

void main() {
#if TD
    float e = gl_InstanceID == 0 ? 1.0 : -1.0;
    eyeSign = e;
    gl_Position = vec4(-e * (0.5 * Position.y + 0.5), Position.x, 0.5, 1.0);
#else
    float e = distortionParams[1].w;  // +1 left eye, −1 right eye
    gl_Position = vec4(-e * Position.y, Position.x, 0.5, 1.0);
#endif
    // The right eye sees the left eye's mesh mirrored.
    vec3 mirror = vec3(e, 1.0, 1.0);
    vec3 red = Tangent * mirror, green = Binormal * mirror, blue = Normal * mirror;
    vec4 image, clip;
    Project(FIRST_PLANE, e, red, green, blue, planeRed, planeGreen, planeBlue, image, clip);
    for (int i = 0; i < 4; ++i) gl_ClipDistance[i] = clip[i];
#if !PANORAMA
    planeImage = image;
#endif
#if BOTH
    Project(1, e, red, green, blue, sideRed, sideGreen, sideBlue, image, clip);
    for (int i = 0; i < 4; ++i) gl_ClipDistance[4 + i] = clip[i];
#if !PANORAMA
    sideImage = image;
#endif
#endif
#if PANORAMA
    mat3 turn = mat3(InvViewMatrix);
    rayRed = turn * vec3(red.xy, -red.z);
    rayGreen = turn * vec3(green.xy, -green.z);
    rayBlue = turn * vec3(blue.xy, -blue.z);
#endif
}
