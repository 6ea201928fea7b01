// Pixel stage of the preview passes (screen capture, mirror window): the current frame as
// one flat image, the left and right images side by side, or the panorama seen through
// each eye's front plane with the current head rotation. A preview copies the images as
// they are encoded; it is a picture of the frame, not a display image.
//
// Variant switches: SIDE_BY_SIDE (left eye in the left half, right eye in the right half),
// PANORAMA (implies side by side).

in vec2 uv;
out vec4 result;

uniform float OpenGL;  // 1: the images are stored bottom row first
uniform float FlipY;   // 1: draw the picture upside down
uniform vec2 frontUvFactors;

#if PANORAMA
uniform vec4 leftParams[4];   // the eyes' front planes, as in the distortion constants
uniform vec4 rightParams[4];
uniform mat4 InvViewMatrix;
uniform sampler2D EquirectTex;
uniform sampler2D OverlayFrontL;
uniform sampler2D OverlayFrontR;
#elif SIDE_BY_SIDE
uniform sampler2D BaseLeft;
uniform sampler2D BaseRight;
#else
uniform sampler2D Base;
#endif

const float kPi = 3.14159265358979;

vec2 ImageCoordinates(vec2 p) {
    return vec2(p.x, OpenGL != 0.0 ? p.y : 1.0 - p.y) * frontUvFactors;
}

#if PANORAMA
vec4 PanoramaThrough(vec4 plane[4], sampler2D overlay, vec2 p) {
    // The point of the plane's rectangle at p, as a ray with its z pointing ahead.
    vec3 point = plane[1].xyz + p.x * plane[2].w * plane[2].xyz + p.y * plane[3].w * plane[3].xyz;
    vec3 d = normalize(mat3(InvViewMatrix) * normalize(point));
    vec2 e = vec2(fract(atan(d.x, d.z) / (2.0 * kPi) + 0.5), 1.0 - acos(clamp(d.y, -1.0, 1.0)) / kPi);
    vec3 color = textureLod(EquirectTex, vec2(e.x, OpenGL != 0.0 ? e.y : 1.0 - e.y), 0.0).rgb;
    vec4 o = textureLod(overlay, p, 0.0);
    return vec4(o.rgb * o.a + color * (1.0 - o.a), 1.0);
}
#endif

void main() {
    vec2 p = vec2(uv.x, FlipY != 0.0 ? 1.0 - uv.y : uv.y);
#if PANORAMA || SIDE_BY_SIDE
    bool left = p.x < 0.5;
    vec2 q = vec2(left ? p.x * 2.0 : p.x * 2.0 - 1.0, p.y);
#endif
#if PANORAMA
    if (left) result = PanoramaThrough(leftParams, OverlayFrontL, q);
    else result = PanoramaThrough(rightParams, OverlayFrontR, q);
#elif SIDE_BY_SIDE
    if (left) result = vec4(textureLod(BaseLeft, ImageCoordinates(q), 0.0).rgb, 1.0);
    else result = vec4(textureLod(BaseRight, ImageCoordinates(q), 0.0).rgb, 1.0);
#else
    result = vec4(textureLod(Base, ImageCoordinates(p), 0.0).rgb, 1.0);
#endif
}
