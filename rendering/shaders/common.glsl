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
    uv = projection.xy / projection.z;
    return projection.z > 0.0 && uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0;
}
