// GLSL of the HUD and bounds layers.
#include "ui/ui_shaders.h"

namespace qarnix {

const char* const kHudVertexShader = R"(#version 450 core
in vec4 Position;
in vec2 TexCoord;
uniform mat4 mvp;
out vec2 uv;
void main() {
    uv = TexCoord;
    gl_Position = mvp * Position;
}
)";

const char* const kHudFragmentShader = R"(#version 450 core
in vec2 uv;
uniform sampler2D BaseTex;
uniform vec4 Color;
out vec4 result;
void main() {
    vec4 texel = texture(BaseTex, uv) * Color;
    if (texel.a <= 0.0) discard;
    result = texel;
}
)";

const char* const kBoundsVertexShader = R"(#version 450 core
in vec4 Position;
in vec2 TexCoord;
uniform mat4 vp;
out vec2 uv;
out vec3 world;
void main() {
    uv = TexCoord;
    world = Position.xyz;
    gl_Position = vp * Position;
}
)";

// The wall shows only within FadeDistance of the eye (distance across the floor), fully at the
// eye's own spot and fading out linearly. The texture is dim: Brightness lifts its colour.
const char* const kBoundsFragmentShader = R"(#version 450 core
in vec2 uv;
in vec3 world;
uniform sampler2D BaseTex;
uniform vec4 Color;
uniform vec3 CamPos;
uniform float FadeDistance;
uniform float Brightness;
uniform vec2 UVScale;
out vec4 result;
void main() {
    vec4 texel = texture(BaseTex, uv * UVScale);
    float distanceMm = length(world.xz - CamPos.xz);
    float fade = FadeDistance > 0.0 ? clamp(1.0 - distanceMm / FadeDistance, 0.0, 1.0) : 0.0;
    float alpha = texel.a * Color.a * fade;
    if (alpha <= 0.0) discard;
    result = vec4(min(texel.rgb * Color.rgb * Brightness, vec3(1.0)), alpha);
}
)";

}  // namespace qarnix
