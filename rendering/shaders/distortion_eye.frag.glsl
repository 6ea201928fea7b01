// Pixel stage of the eye-image passes: each colour channel from its own ray's point on the
// eye texture, the user-interface overlay blended per channel, the fade, sRGB encoding.
//
// Variant switches: TD, DUAL, OVERLAYS (off when the overlay targets are known to be empty:
// blending a transparent overlay changes nothing, so skipping it is exact), PASSTHROUGH (on
// while nothing is faded or blended and the images are sRGB-encoded: decoding and encoding
// again give back the sampled value, so a pixel from one plane keeps its encoding).

in vec3 frontRed;
in vec3 frontGreen;
in vec3 frontBlue;
#if DUAL
in vec3 sideRed;
in vec3 sideGreen;
in vec3 sideBlue;
#endif
flat in vec4 frontImage;  // filled texels, 1 / texture size
#if DUAL
flat in vec4 sideImage;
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
// draws: read at the plane's (u, v) whatever the client's images do. They hold sRGB-encoded
// colours, like every 8-bit image here.
vec2 OverlayCoordinate(vec2 p, vec4 imageSize, vec2 factors) {
    vec2 uv = (p + 0.5) * imageSize.zw;  // (u, v or 1 − v), scaled by the factors
    return vec2(uv.x, FlipY != 0.0 ? factors.y - uv.y : uv.y);
}
#endif

PlaneSample SamplePlane(sampler2D image, sampler2D overlay, vec4 imageSize, vec2 factors, float alreadyLinear,
                        vec2 r, vec2 g, vec2 b) {
    PlaneSample s;
    s.color = Linear(SampleImage(image, imageSize, r, g, b), alreadyLinear);
#if OVERLAYS
    vec4 or = textureLod(overlay, OverlayCoordinate(r, imageSize, factors), 0.0);
    vec4 og = textureLod(overlay, OverlayCoordinate(g, imageSize, factors), 0.0);
    vec4 ob = textureLod(overlay, OverlayCoordinate(b, imageSize, factors), 0.0);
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

const vec4 kUncovered = vec4(0.0, 0.0, 0.0, 1.0);  // black, as encoded without a fade

#if DUAL
// A software rasteriser runs every branch for every pixel: both planes are sampled once each
// and their contributions weighed by their coverage, instead of branching per pixel.
vec4 Shade(sampler2D front, sampler2D frontOverlay, vec2 frontFactors, float frontLinear,
           sampler2D side, sampler2D sideOverlay, vec2 sideFactors, float sideLinear) {
    vec2 fr, fg, fb, sr, sg, sb;
    bool inFront = CoversImage(frontRed, frontGreen, frontBlue, frontImage.xy, fr, fg, fb);
    bool inSide = CoversImage(sideRed, sideGreen, sideBlue, sideImage.xy, sr, sg, sb);
#if PASSTHROUGH
    vec3 f = SampleImage(front, frontImage, fr, fg, fb);
    vec3 s = SampleImage(side, sideImage, sr, sg, sb);
    // Where both planes cover the pixel, the mean of their linear colours.
    vec3 both = EncodeSrgb(0.5 * (DecodeSrgb(f) + DecodeSrgb(s)));
    vec3 color = inFront && inSide ? both : (inFront ? f : s);
    return inFront || inSide ? vec4(color, 1.0) : kUncovered;
#else
    PlaneSample f = SamplePlane(front, frontOverlay, frontImage, frontFactors, frontLinear, fr, fg, fb);
    PlaneSample s = SamplePlane(side, sideOverlay, sideImage, sideFactors, sideLinear, sr, sg, sb);
    // Each covering plane's share: the mean where both cover, nothing where none does.
    float wf = inFront ? 1.0 : 0.0, ws = inSide ? 1.0 : 0.0;
    float scale = 1.0 / max(wf + ws, 1.0);
    wf *= scale;
    ws *= scale;
    PlaneSample m;
    m.color = wf * f.color + ws * s.color;
    m.overlayColor = wf * f.overlayColor + ws * s.overlayColor;
    m.overlayAlpha = wf * f.overlayAlpha + ws * s.overlayAlpha;
    return Finish(m);
#endif
}
#else
vec4 Shade(sampler2D front, sampler2D frontOverlay, vec2 frontFactors, float frontLinear) {
    vec2 r, g, b;
    bool inFront = CoversImage(frontRed, frontGreen, frontBlue, frontImage.xy, r, g, b);
#if PASSTHROUGH
    vec3 color = SampleImage(front, frontImage, r, g, b);
    return inFront ? vec4(color, 1.0) : kUncovered;
#else
    PlaneSample s = SamplePlane(front, frontOverlay, frontImage, frontFactors, frontLinear, r, g, b);
    float w = inFront ? 1.0 : 0.0;  // uncovered: black
    s.color *= w;
    s.overlayColor *= w;
    s.overlayAlpha *= w;
    return Finish(s);
#endif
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
