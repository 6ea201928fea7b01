// Pixel stage of the eye-image passes: each colour channel from its own ray's point on the
// eye texture, the user-interface overlay blended per channel, the fade, sRGB encoding.
//
// Variant switches: TD, DUAL, OVERLAYS (off when the overlay targets are known to be empty:
// blending a transparent overlay changes nothing, so skipping it is exact).

in vec3 frontRed;
in vec3 frontGreen;
in vec3 frontBlue;
#if DUAL
in vec3 sideRed;
in vec3 sideGreen;
in vec3 sideBlue;
#endif
#if TD
flat in float eyeSign;
#endif

out vec4 result;

uniform float FlipY;           // 1: the eye images are stored top row first
uniform float FadeMultiplier;  // 1 − the fade amount
#if TD
uniform float SRGB;
uniform sampler2D BaseFL;
uniform sampler2D BaseFR;
uniform sampler2D OverlayFL;
uniform sampler2D OverlayFR;
uniform vec2 UvFactorsFL;
uniform vec2 UvFactorsFR;
#if DUAL
uniform sampler2D BaseSL;
uniform sampler2D BaseSR;
uniform sampler2D OverlaySL;
uniform sampler2D OverlaySR;
uniform vec2 UvFactorsSL;
uniform vec2 UvFactorsSR;
#endif
#else
uniform sampler2D FrontColor;
uniform sampler2D OverlayFront;
uniform vec2 FrontUvFactors;
uniform float FrontSRGB;
#if DUAL
uniform sampler2D SideColor;
uniform sampler2D OverlaySide;
uniform vec2 SideUvFactors;
uniform float SideSRGB;
#endif
#endif

// What one plane contributes to a pixel.
struct PlaneSample {
    vec3 color;         // linear
    vec3 overlayColor;  // per channel
    vec3 overlayAlpha;  // per channel
};

PlaneSample SamplePlane(sampler2D image, sampler2D overlay, vec2 factors, float alreadyLinear,
                        vec2 red, vec2 green, vec2 blue) {
    PlaneSample s;
    // The plane's v runs upwards; images stored top row first are read at 1 − v.
    vec2 flip = vec2(0.0, FlipY);
    vec2 sign = vec2(1.0, FlipY != 0.0 ? -1.0 : 1.0);
    s.color = vec3(textureLod(image, (flip + sign * red) * factors, 0.0).r,
                   textureLod(image, (flip + sign * green) * factors, 0.0).g,
                   textureLod(image, (flip + sign * blue) * factors, 0.0).b);
    if (alreadyLinear == 0.0) s.color = DecodeSrgb(s.color);
#if OVERLAYS
    // The overlay targets are this renderer's own, stored bottom row first like every
    // target it draws: read at v whatever the client's images do. They hold sRGB-encoded
    // colours, like every 8-bit image here.
    vec4 r = textureLod(overlay, red * factors, 0.0);
    vec4 g = textureLod(overlay, green * factors, 0.0);
    vec4 b = textureLod(overlay, blue * factors, 0.0);
    s.overlayColor = DecodeSrgb(vec3(r.r, g.g, b.b));
    s.overlayAlpha = vec3(r.a, g.a, b.a);
#else
    s.overlayColor = vec3(0.0);
    s.overlayAlpha = vec3(0.0);
#endif
    return s;
}

vec4 Finish(vec3 color, vec3 overlayColor, vec3 overlayAlpha) {
    color = overlayColor * overlayAlpha + color * (1.0 - overlayAlpha);
    return EncodeSrgb(vec4(color, 1.0) * FadeMultiplier);
}

#if DUAL
vec4 Shade(sampler2D front, sampler2D frontOverlay, vec2 frontFactors, float frontLinear,
           sampler2D side, sampler2D sideOverlay, vec2 sideFactors, float sideLinear) {
    vec2 fr, fg, fb, sr, sg, sb;
    bool inFront = PlaneCoordinates(frontRed, fr) && PlaneCoordinates(frontGreen, fg) &&
                   PlaneCoordinates(frontBlue, fb);
    bool inSide = PlaneCoordinates(sideRed, sr) && PlaneCoordinates(sideGreen, sg) &&
                  PlaneCoordinates(sideBlue, sb);
    PlaneSample sum;
    sum.color = vec3(0.0);
    sum.overlayColor = vec3(0.0);
    sum.overlayAlpha = vec3(0.0);
    if (inFront) sum = SamplePlane(front, frontOverlay, frontFactors, frontLinear, fr, fg, fb);
    if (inSide) {
        PlaneSample s = SamplePlane(side, sideOverlay, sideFactors, sideLinear, sr, sg, sb);
        sum.color += s.color;
        sum.overlayColor += s.overlayColor;
        sum.overlayAlpha += s.overlayAlpha;
    }
    // Where both planes cover the pixel, their mean.
    float scale = inFront && inSide ? 0.5 : 1.0;
    return Finish(sum.color * scale, sum.overlayColor * scale, sum.overlayAlpha * scale);
}
#else
vec4 Shade(sampler2D front, sampler2D frontOverlay, vec2 frontFactors, float frontLinear) {
    vec2 r, g, b;
    bool inFront = PlaneCoordinates(frontRed, r) && PlaneCoordinates(frontGreen, g) &&
                   PlaneCoordinates(frontBlue, b);
    if (!inFront) return EncodeSrgb(vec4(0.0, 0.0, 0.0, FadeMultiplier));
    PlaneSample s = SamplePlane(front, frontOverlay, frontFactors, frontLinear, r, g, b);
    return Finish(s.color, s.overlayColor, s.overlayAlpha);
}
#endif

void main() {
#if TD && DUAL
    if (eyeSign > 0.0)
        result = Shade(BaseFL, OverlayFL, UvFactorsFL, SRGB, BaseSL, OverlaySL, UvFactorsSL, SRGB);
    else
        result = Shade(BaseFR, OverlayFR, UvFactorsFR, SRGB, BaseSR, OverlaySR, UvFactorsSR, SRGB);
#elif TD
    if (eyeSign > 0.0)
        result = Shade(BaseFL, OverlayFL, UvFactorsFL, SRGB);
    else
        result = Shade(BaseFR, OverlayFR, UvFactorsFR, SRGB);
#elif DUAL
    result = Shade(FrontColor, OverlayFront, FrontUvFactors, FrontSRGB, SideColor, OverlaySide, SideUvFactors, SideSRGB);
#else
    result = Shade(FrontColor, OverlayFront, FrontUvFactors, FrontSRGB);
#endif
}
