// Pixel stage of the eye-image passes: each colour channel from its own ray's point on the
// eye texture, the user-interface overlay blended per channel, the fade, sRGB encoding.
//
// A pass draws the pixels its plane covers (FIRST_PLANE), or those both planes cover (BOTH:
// the mean of the two), and leaves every other pixel as it is: the draw clears the surface to
// uncovered black, then draws the side plane, the front plane and both, a later pass
// overwriting an earlier one where it draws. A pixel is left before anything is sampled: a
// software rasteriser skips the rest of the program for a block of pixels that are all
// discarded, where a branch would run both ways for every pixel.
//
// Variant switches: TD, DUAL, FIRST_PLANE, BOTH, OVERLAYS (off when the overlay targets are
// known to be empty: blending a transparent overlay changes nothing, so skipping it is
// exact), PASSTHROUGH (on while nothing is faded or blended and the images are sRGB-encoded:
// decoding and encoding again give back the sampled value, so a pixel from one plane keeps
// its encoding).

in vec3 planeRed;
in vec3 planeGreen;
in vec3 planeBlue;
#if BOTH
in vec3 sideRed;
in vec3 sideGreen;
in vec3 sideBlue;
#endif
flat in vec4 planeImage;  // filled texels, 1 / texture size
#if BOTH
flat in vec4 sideImage;
#endif
#if TD
flat in float eyeSign;
#endif

out vec4 result;

uniform float FlipY;           // 1: the eye images are stored top row first
uniform float FadeMultiplier;  // 1 − the fade amount
#if BOTH
uniform float SideImage;  // 0: the frame has no side-plane image here; only its overlay is averaged
#endif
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

// Each channel from its own point of the eye image: red of the red point, and so on.
vec3 SampleImage(sampler2D image, vec4 imageSize, vec2 r, vec2 g, vec2 b) {
    return vec3(Bilinear(textureGather(image, GatherCoordinate(r, imageSize.zw), 0), r),
                Bilinear(textureGather(image, GatherCoordinate(g, imageSize.zw), 1), g),
                Bilinear(textureGather(image, GatherCoordinate(b, imageSize.zw), 2), b));
}

vec3 Linear(vec3 color, float alreadyLinear) { return alreadyLinear != 0.0 ? color : DecodeSrgb(color); }

// What one plane adds to a pixel: its linear colour and, per channel, the overlay's.
struct PlaneSample {
    vec3 color;
    vec3 overlayColor;
    vec3 overlayAlpha;
};

#if OVERLAYS
// The overlay targets are this renderer's own, stored bottom row first like every target it
// draws: read at the plane's (u, v) whatever the client's images do. They cover the whole
// plane, however little of its texture the client's image fills. They hold sRGB-encoded
// colours, like every 8-bit image here.
vec2 OverlayCoordinate(vec2 p, vec4 imageSize) {
    vec2 uv = (p + 0.5) / imageSize.xy;  // (u, v or 1 − v)
    return vec2(uv.x, FlipY != 0.0 ? 1.0 - uv.y : uv.y);
}
#endif

PlaneSample SamplePlane(sampler2D image, sampler2D overlay, vec4 imageSize, vec2 factors, float alreadyLinear,
                        vec2 r, vec2 g, vec2 b) {
    PlaneSample s;
    s.color = Linear(SampleImage(image, imageSize, r, g, b), alreadyLinear);
#if OVERLAYS
    vec4 or = textureLod(overlay, OverlayCoordinate(r, imageSize), 0.0);
    vec4 og = textureLod(overlay, OverlayCoordinate(g, imageSize), 0.0);
    vec4 ob = textureLod(overlay, OverlayCoordinate(b, imageSize), 0.0);
    s.overlayColor = DecodeSrgb(vec3(or.r, og.g, ob.b));
    s.overlayAlpha = vec3(or.a, og.a, ob.a);
#else
    s.overlayColor = vec3(0.0);
    s.overlayAlpha = vec3(0.0);
#endif
    return s;
}

vec4 Finish(PlaneSample s) {
    vec3 color = s.overlayColor * s.overlayAlpha + s.color * (1.0 - s.overlayAlpha);
    return EncodeSrgb(vec4(color, 1.0) * FadeMultiplier);
}

// The texel-space points of the three channels on the pass's plane(s).
vec2 pr, pg, pb;
#if BOTH
vec2 sr, sg, sb;
#endif

#if BOTH
// Where both planes cover the pixel: the mean of their linear colours and of their overlays.
vec4 Shade(sampler2D front, sampler2D frontOverlay, vec2 frontFactors, float frontLinear,
           sampler2D side, sampler2D sideOverlay, vec2 sideFactors, float sideLinear) {
#if PASSTHROUGH
    vec3 f = SampleImage(front, planeImage, pr, pg, pb);
    if (SideImage == 0.0) return vec4(f, 1.0);
    vec3 s = SampleImage(side, sideImage, sr, sg, sb);
    return vec4(EncodeSrgb(0.5 * (DecodeSrgb(f) + DecodeSrgb(s))), 1.0);
#else
    PlaneSample f = SamplePlane(front, frontOverlay, planeImage, frontFactors, frontLinear, pr, pg, pb);
    PlaneSample s = SamplePlane(side, sideOverlay, sideImage, sideFactors, sideLinear, sr, sg, sb);
    PlaneSample m;
    m.color = SideImage != 0.0 ? 0.5 * (f.color + s.color) : f.color;
    m.overlayColor = 0.5 * (f.overlayColor + s.overlayColor);
    m.overlayAlpha = 0.5 * (f.overlayAlpha + s.overlayAlpha);
    return Finish(m);
#endif
}
#else
vec4 Shade(sampler2D image, sampler2D overlay, vec2 factors, float alreadyLinear) {
#if PASSTHROUGH
    return vec4(SampleImage(image, planeImage, pr, pg, pb), 1.0);
#else
    return Finish(SamplePlane(image, overlay, planeImage, factors, alreadyLinear, pr, pg, pb));
#endif
}
#endif

void main() {
    if (!CoversImage(planeRed, planeGreen, planeBlue, planeImage.xy, pr, pg, pb)) discard;
#if BOTH
    if (!CoversImage(sideRed, sideGreen, sideBlue, sideImage.xy, sr, sg, sb)) discard;
#endif
#if TD && BOTH
    if (eyeSign > 0.0)
        result = Shade(BaseFL, OverlayFL, UvFactorsFL, SRGB, BaseSL, OverlaySL, UvFactorsSL, SRGB);
    else
        result = Shade(BaseFR, OverlayFR, UvFactorsFR, SRGB, BaseSR, OverlaySR, UvFactorsSR, SRGB);
#elif TD && FIRST_PLANE == 1
    if (eyeSign > 0.0)
        result = Shade(BaseSL, OverlaySL, UvFactorsSL, SRGB);
    else
        result = Shade(BaseSR, OverlaySR, UvFactorsSR, SRGB);
#elif TD
    if (eyeSign > 0.0)
        result = Shade(BaseFL, OverlayFL, UvFactorsFL, SRGB);
    else
        result = Shade(BaseFR, OverlayFR, UvFactorsFR, SRGB);
#elif BOTH
    result = Shade(FrontColor, OverlayFront, FrontUvFactors, FrontSRGB, SideColor, OverlaySide, SideUvFactors, SideSRGB);
#elif FIRST_PLANE == 1
    result = Shade(SideColor, OverlaySide, SideUvFactors, SideSRGB);
#else
    result = Shade(FrontColor, OverlayFront, FrontUvFactors, FrontSRGB);
#endif
}
