// A plain textured copy over the whole target (with the preview vertex stage): the yardstick
// the distortion passes are measured against.

in vec2 uv;
out vec4 result;
uniform sampler2D Source;

void main() {
    result = textureLod(Source, uv, 0.0);
}
