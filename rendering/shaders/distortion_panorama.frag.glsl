// Pixel stage of the panorama passes: where the eye's planes cover the pixel, each channel's
// ray, turned by the inverse view rotation, looks up its own channel of an equirectangular
// image; the overlay is blended per channel as in the eye-image passes.
//
// Equirectangular convention: u = 0.5 straight ahead (−z in view space), growing towards +x
// (to the right), wrapping at the back; v runs from the bottom (straight down) to the top,
// so an image stored top row first is read at 1 − v ("FlipY"), like the eye images.
// Variant switches: TD, DUAL, OVERLAYS.

in vec3 frontRed;
in vec3 frontGreen;
in vec3 frontBlue;
#if DUAL
in vec3 sideRed;
in vec3 sideGreen;
in vec3 sideBlue;
#endif
in vec3 rayRed;
in vec3 rayGreen;
in vec3 rayBlue;
#if TD
flat in float eyeSign;
#endif

out vec4 result;

// Column-major, as OpenGL stores a mat4: element (row, column) at [column · 4 + row].
layout(std140) uniform LateLatchCB1 {
    mat4 InvViewMatrix;
};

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
    vec3 d = normalize(mat3(InvViewMatrix) * normalize(vec3(ray.xy, -ray.z)));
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

// Adds one plane's overlay samples (sRGB-encoded); the overlay targets are stored bottom row
// first.
void AddOverlay(sampler2D overlay, vec2 r, vec2 g, vec2 b, inout vec3 color, inout vec3 alpha) {
#if OVERLAYS
    vec4 sr = textureLod(overlay, r, 0.0), sg = textureLod(overlay, g, 0.0), sb = textureLod(overlay, b, 0.0);
    color += DecodeSrgb(vec3(sr.r, sg.g, sb.b));
    alpha += vec3(sr.a, sg.a, sb.a);
#endif
}

vec4 Shade(sampler2D image, sampler2D frontOverlay
#if DUAL
           , sampler2D sideOverlay
#endif
) {
    vec2 fr, fg, fb;
    bool inFront = Covers(frontRed, frontGreen, frontBlue, fr, fg, fb);
    float planes = inFront ? 1.0 : 0.0;
    vec3 overlayColor = vec3(0.0), overlayAlpha = vec3(0.0);
    if (inFront) AddOverlay(frontOverlay, fr, fg, fb, overlayColor, overlayAlpha);
#if DUAL
    vec2 sr, sg, sb;
    bool inSide = Covers(sideRed, sideGreen, sideBlue, sr, sg, sb);
    planes += inSide ? 1.0 : 0.0;
    if (inSide) AddOverlay(sideOverlay, sr, sg, sb, overlayColor, overlayAlpha);
#endif
    if (planes == 0.0) return EncodeSrgb(vec4(0.0, 0.0, 0.0, FadeMultiplier));
    overlayColor /= planes;
    overlayAlpha /= planes;
    vec3 color = Panorama(image);
    color = overlayColor * overlayAlpha + color * (1.0 - overlayAlpha);
    return EncodeSrgb(vec4(color, 1.0) * FadeMultiplier);
}

void main() {
    if (dot(rayRed, rayRed) == 0.0 || dot(rayGreen, rayGreen) == 0.0 || dot(rayBlue, rayBlue) == 0.0) {
        result = vec4(0.0);
        return;
    }
#if TD && DUAL
    if (eyeSign > 0.0) result = Shade(EquirectTexL, OverlayFL, OverlaySL);
    else result = Shade(EquirectTexR, OverlayFR, OverlaySR);
#elif TD
    if (eyeSign > 0.0) result = Shade(EquirectTexL, OverlayFL);
    else result = Shade(EquirectTexR, OverlayFR);
#elif DUAL
    result = Shade(EquirectTex, OverlayFront, OverlaySide);
#else
    result = Shade(EquirectTex, OverlayFront);
#endif
}
