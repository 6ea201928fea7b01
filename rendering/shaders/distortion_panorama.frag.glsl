// Pixel stage of the panorama passes: where the eye's planes cover the pixel, each channel's
// ray, turned by the inverse view rotation, looks up its own channel of an equirectangular
// image; the overlay is blended per channel as in the eye-image passes.
//
// Equirectangular convention: u = 0.5 straight ahead (−z in view space), growing towards +x
// (to the right), wrapping at the back; v runs from the bottom (straight down) to the top,
// so an image stored top row first is read at 1 − v ("FlipY"), like the eye images.
//
// Like the eye-image passes, a pass draws where its plane covers the pixel (FIRST_PLANE), or
// where both do (BOTH: the means of their overlays), and discards every other pixel first.
//
// Variant switches: TD, DUAL, FIRST_PLANE, BOTH, OVERLAYS.

in vec3 planeRed;
in vec3 planeGreen;
in vec3 planeBlue;
#if BOTH
in vec3 sideRed;
in vec3 sideGreen;
in vec3 sideBlue;
#endif
// The channels' view directions turned by the inverse view rotation (not normalised).
in vec3 rayRed;
in vec3 rayGreen;
in vec3 rayBlue;
#if TD
flat in float eyeSign;
#endif

out vec4 result;

uniform float sRGB;  // 1: the panorama already holds linear values
uniform float FlipY;
uniform float FadeMultiplier;
uniform vec2 EquirectUvFactors;  // the part of the panorama texture the submission filled
#if TD
uniform sampler2D EquirectTexL;
uniform sampler2D EquirectTexR;
uniform sampler2D OverlayFL;
uniform sampler2D OverlayFR;
#if DUAL
uniform sampler2D OverlaySL;
uniform sampler2D OverlaySR;
#endif
#else
uniform sampler2D EquirectTex;
uniform sampler2D OverlayFront;
#if DUAL
uniform sampler2D OverlaySide;
#endif
#endif

const float kPi = 3.14159265358979;

vec2 EquirectCoordinates(vec3 ray) {
    vec3 d = normalize(ray);
    float u = fract(atan(d.x, d.z) / (2.0 * kPi) + 0.5);
    float v = 1.0 - acos(clamp(d.y, -1.0, 1.0)) / kPi;
    return vec2(u, FlipY != 0.0 ? 1.0 - v : v) * EquirectUvFactors;
}

vec3 Panorama(sampler2D image) {
    vec3 c = vec3(textureLod(image, EquirectCoordinates(rayRed), 0.0).r,
                  textureLod(image, EquirectCoordinates(rayGreen), 0.0).g,
                  textureLod(image, EquirectCoordinates(rayBlue), 0.0).b);
    return sRGB != 0.0 ? c : DecodeSrgb(c);
}

bool Covers(vec3 red, vec3 green, vec3 blue, out vec2 r, out vec2 g, out vec2 b) {
    return PlaneCoordinates(red, r) && PlaneCoordinates(green, g) && PlaneCoordinates(blue, b);
}

// One plane's overlay samples (sRGB-encoded) at the channels' points; the overlay targets are
// stored bottom row first.
void SampleOverlay(sampler2D overlay, vec2 r, vec2 g, vec2 b, out vec3 color, out vec3 alpha) {
    vec4 sr = textureLod(overlay, r, 0.0), sg = textureLod(overlay, g, 0.0), sb = textureLod(overlay, b, 0.0);
    color = DecodeSrgb(vec3(sr.r, sg.g, sb.b));
    alpha = vec3(sr.a, sg.a, sb.a);
}

// The points of the three channels on the pass's plane(s), in the planes' unit squares.
vec2 pr, pg, pb;
#if BOTH
vec2 sr, sg, sb;
#endif

vec4 Shade(sampler2D image, sampler2D overlay
#if BOTH
           , sampler2D sideOverlay
#endif
) {
    vec3 color = Panorama(image);
#if OVERLAYS
    vec3 overlayColor, overlayAlpha;
    SampleOverlay(overlay, pr, pg, pb, overlayColor, overlayAlpha);
#if BOTH
    vec3 sideColor, sideAlpha;
    SampleOverlay(sideOverlay, sr, sg, sb, sideColor, sideAlpha);
    overlayColor = 0.5 * (overlayColor + sideColor);
    overlayAlpha = 0.5 * (overlayAlpha + sideAlpha);
#endif
    color = overlayColor * overlayAlpha + color * (1.0 - overlayAlpha);
#endif
    return EncodeSrgb(vec4(color, 1.0) * FadeMultiplier);
}

void main() {
    if (dot(rayRed, rayRed) == 0.0 || dot(rayGreen, rayGreen) == 0.0 || dot(rayBlue, rayBlue) == 0.0) {
        result = vec4(0.0);
        return;
    }
    if (!Covers(planeRed, planeGreen, planeBlue, pr, pg, pb)) discard;
#if BOTH
    if (!Covers(sideRed, sideGreen, sideBlue, sr, sg, sb)) discard;
#endif
#if TD && BOTH
    if (eyeSign > 0.0) result = Shade(EquirectTexL, OverlayFL, OverlaySL);
    else result = Shade(EquirectTexR, OverlayFR, OverlaySR);
#elif TD && FIRST_PLANE == 1
    if (eyeSign > 0.0) result = Shade(EquirectTexL, OverlaySL);
    else result = Shade(EquirectTexR, OverlaySR);
#elif TD
    if (eyeSign > 0.0) result = Shade(EquirectTexL, OverlayFL);
    else result = Shade(EquirectTexR, OverlayFR);
#elif BOTH
    result = Shade(EquirectTex, OverlayFront, OverlaySide);
#elif FIRST_PLANE == 1
    result = Shade(EquirectTex, OverlaySide);
#else
    result = Shade(EquirectTex, OverlayFront);
#endif
}
