// Shared by every distortion and preview program: sRGB conversions and the projective
// mapping of a view-space ray onto a projection plane.
//
// The conversions are polynomial fits (minimax, fitted against the exact sRGB curves): on a
// software rasteriser pow() costs several texture fetches, and the fits stay well below
// half a step of an 8-bit channel.

// sRGB-encoded value to linear light.
vec3 DecodeSrgb(vec3 x) {
    vec3 curve = (((-0.12822802 * x + 0.54961223) * x + 0.54691153) * x + 0.030647388) * x + 0.00096334199;
    return mix(x * (1.0 / 12.92), curve, step(vec3(0.04045), x));
}

// Linear light to sRGB encoding, as a cubic in the fourth root.
vec3 EncodeSrgb(vec3 l) {
    l = clamp(l, 0.0, 1.0);
    vec3 t = sqrt(sqrt(l));
    vec3 curve = ((-0.14118882 * t + 0.96093233) * t + 0.25095988) * t - 0.071004958;
    return clamp(mix(l * 12.92, curve, step(vec3(0.0031308), l)), 0.0, 1.0);
}

vec4 EncodeSrgb(vec4 l) {
    l = clamp(l, 0.0, 1.0);
    vec4 t = sqrt(sqrt(l));
    vec4 curve = ((-0.14118882 * t + 0.96093233) * t + 0.25095988) * t - 0.071004958;
    return clamp(mix(l * 12.92, curve, step(vec4(0.0031308), l)), 0.0, 1.0);
}

// One plane of an eye's distortion constants: (normal, distance), (origin, eye sign),
// (horizontal axis, width), (vertical axis, height).
//
// The texture coordinates of a ray r meeting the plane are ratios of two functions that are
// linear in r: (u, v) = (U·r, V·r) / (D·r). Rays are interpolated linearly over a triangle,
// so interpolating the numerators and the denominator instead of the ray is exact and
// leaves one division per channel to the pixel stage. The result is (u·den, v·den, den)
// with den > 0 exactly where the ray meets the plane in front of the eye (t > 0).
vec3 PlaneProjection(vec4 plane[4], vec3 ray) {
    vec3 d = vec3(ray.xy, -ray.z);
    float k = -plane[0].w;
    float nd = dot(plane[0].xyz, d);
    float nu = k * (k * dot(d, plane[2].xyz) - dot(plane[1].xyz, plane[2].xyz) * nd) / plane[2].w;
    float nv = k * (k * dot(d, plane[3].xyz) - dot(plane[1].xyz, plane[3].xyz) * nd) / plane[3].w;
    return vec3(nu, nv, k * nd);
}

// Texture coordinates of one channel from its interpolated projection; false outside the
// plane's rectangle or behind the eye (a NaN compares false and counts as outside).
bool PlaneCoordinates(vec3 projection, out vec2 uv) {
    uv = projection.xy * (1.0 / projection.z);
    return projection.z > 0.0 && uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0;
}

// The projection of a ray onto an eye image, in that image's texel space: the point p of
// the image (texel centres at whole numbers, as p = uv · size − 0.5) as (p·den, den). The
// part of the texture the client filled (factors · size) and the row order of the image
// (flip: v read at 1 − v) are folded in per vertex, which leaves the pixel stage one
// division per channel.
vec3 ImageProjection(vec4 plane[4], vec3 ray, vec2 filledTexels, float flip) {
    vec3 q = PlaneProjection(plane, ray);
    float v = flip != 0.0 ? q.z - q.y : q.y;
    return vec3(vec2(q.x, v) * filledTexels - 0.5 * q.z, q.z);
}

// Texel-space points of the three channels; true when all three lie on the plane's
// rectangle in front of the eye, which spans −0.5 … filled − 0.5 in texel space.
bool CoversImage(vec3 red, vec3 green, vec3 blue, vec2 filledTexels, out vec2 r, out vec2 g, out vec2 b) {
    r = red.xy * (1.0 / red.z);
    g = green.xy * (1.0 / green.z);
    b = blue.xy * (1.0 / blue.z);
    vec2 low = min(min(r, g), b) + 0.5;
    vec2 high = filledTexels - 0.5 - max(max(r, g), b);
    return all(bvec2(min(min(red.z, green.z), blue.z) > 0.0, all(greaterThanEqual(vec4(low, high), vec4(0.0)))));
}

// One channel of a bilinear sample at texel-space point p, from the channel's 2×2 texels
// (a gather) with exact weights: on a software rasteriser a gather and a little arithmetic
// cost much less than a filtered fetch, and the result is not rounded to 8 bits before it
// is decoded. gathered: (i0 j1, i1 j1, i1 j0, i0 j0).
vec2 GatherCoordinate(vec2 p, vec2 inverseSize) { return (floor(p) + 1.0) * inverseSize; }

float Bilinear(vec4 gathered, vec2 p) {
    vec2 weights = fract(p);
    vec2 rows = mix(gathered.wx, gathered.zy, weights.x);
    return mix(rows.x, rows.y, weights.y);
}
