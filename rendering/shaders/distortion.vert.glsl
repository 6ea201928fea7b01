// Vertex stage of every distortion pass: places the mesh vertex on its display (or on its
// half of the single surface) and hands the pixel stage each channel's projection onto
// the eye's planes: in the eye images' texel space for the eye-image passes, in the planes'
// unit square for the panoramas (which also get the rays themselves).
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
#else
// Per plane: the filled part of its image in texels, and 1 / the texture's size.
flat out vec4 frontImage;
#if DUAL
flat out vec4 sideImage;
#endif
#endif
#if TD
flat out float eyeSign;
#endif

#if !PANORAMA
vec4 ImageOf(vec2 size, vec2 factors) { return vec4(size * factors, 1.0 / size); }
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
#if !PANORAMA
    frontImage = e > 0.0 ? ImageOf(vec2(textureSize(BaseFL, 0)), UvFactorsFL)
                         : ImageOf(vec2(textureSize(BaseFR, 0)), UvFactorsFR);
#if DUAL
    sideImage = e > 0.0 ? ImageOf(vec2(textureSize(BaseSL, 0)), UvFactorsSL)
                        : ImageOf(vec2(textureSize(BaseSR, 0)), UvFactorsSR);
#endif
#endif
#else
    for (int i = 0; i < 4; ++i) {
        front[i] = distortionParams[i];
#if DUAL
        side[i] = distortionParams[4 + i];
#endif
    }
    float e = front[1].w;  // +1 left eye, −1 right eye
    gl_Position = vec4(-e * Position.y, Position.x, 0.5, 1.0);
#if !PANORAMA
    frontImage = ImageOf(vec2(textureSize(FrontColor, 0)), FrontUvFactors);
#if DUAL
    sideImage = ImageOf(vec2(textureSize(SideColor, 0)), SideUvFactors);
#endif
#endif
#endif
    // The right eye sees the left eye's mesh mirrored.
    vec3 mirror = vec3(e, 1.0, 1.0);
    vec3 red = Tangent * mirror, green = Binormal * mirror, blue = Normal * mirror;
#if PANORAMA
    frontRed = PlaneProjection(front, red);
    frontGreen = PlaneProjection(front, green);
    frontBlue = PlaneProjection(front, blue);
#if DUAL
    sideRed = PlaneProjection(side, red);
    sideGreen = PlaneProjection(side, green);
    sideBlue = PlaneProjection(side, blue);
#endif
    rayRed = red;
    rayGreen = green;
    rayBlue = blue;
#else
    frontRed = ImageProjection(front, red, frontImage.xy, FlipY);
    frontGreen = ImageProjection(front, green, frontImage.xy, FlipY);
    frontBlue = ImageProjection(front, blue, frontImage.xy, FlipY);
#if DUAL
    sideRed = ImageProjection(side, red, sideImage.xy, FlipY);
    sideGreen = ImageProjection(side, green, sideImage.xy, FlipY);
    sideBlue = ImageProjection(side, blue, sideImage.xy, FlipY);
#endif
#endif
}
