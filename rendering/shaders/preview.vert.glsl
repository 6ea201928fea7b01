// Vertex stage of the preview passes: one triangle from the vertex id covering the target;
// uv runs 0 … 1 over it, v = 0 at the bottom.

out vec2 uv;

void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
