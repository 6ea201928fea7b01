// Boxes and prisms as triangle lists with per-face frames.
#include "tools/hardware_models/model_shapes.h"

#include <cmath>

namespace qarnix::tools {

namespace {

struct V3 {
    float x, y, z;
};

V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

void Push(std::vector<float>& out, V3 v) { out.insert(out.end(), {v.x, v.y, v.z}); }

// One flat quad a, b, c, d (counter-clockwise seen from outside) with u along a→b, v along a→d.
void AddQuad(RiMesh* mesh, V3 a, V3 b, V3 c, V3 d) {
    // The tangent and binormal are the unnormalised edges a→b and a→d. The normal is their cross
    // product, normalised; a zero-length cross leaves the normal at zero.
    const V3 tangent{b.x - a.x, b.y - a.y, b.z - a.z};
    const V3 binormal{d.x - a.x, d.y - a.y, d.z - a.z};
    V3 normal = Cross(tangent, binormal);
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (length > 0.0f) normal = {normal.x / length, normal.y / length, normal.z / length};
    // Taken before the pushes, so the six indices below refer to this quad's own four vertices.
    // Quads never share vertices.
    const uint32_t first = mesh->VertexCount();
    const V3 corners[4] = {a, b, c, d};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        Push(mesh->positions, corners[i]);
        mesh->texCoords.insert(mesh->texCoords.end(), {uv[i][0], uv[i][1]});
        Push(mesh->normals, normal);
        Push(mesh->tangents, tangent);
        Push(mesh->binormals, binormal);
    }
    // Two triangles, a b c and a c d, so each quad adds 4 vertices and 6 indices.
    mesh->indices.insert(mesh->indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
}

}  // namespace

// The sizes are full extents about the centre: the wand handle at z −90 with size 240 spans z −210
// to 30.
void AddBox(RiMesh* mesh, const float c[3], const float s[3]) {
    const float x0 = c[0] - s[0] / 2, x1 = c[0] + s[0] / 2;
    const float y0 = c[1] - s[1] / 2, y1 = c[1] + s[1] / 2;
    const float z0 = c[2] - s[2] / 2, z1 = c[2] + s[2] / 2;
    // Corner order fixes each face's texture axes and its normal, which is the cross product of
    // a→b and a→d.
    AddQuad(mesh, {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0});  // −z
    AddQuad(mesh, {x1, y0, z1}, {x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1});  // +z
    AddQuad(mesh, {x0, y0, z1}, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1});  // −x
    AddQuad(mesh, {x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0});  // +x
    AddQuad(mesh, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1});  // +y
    AddQuad(mesh, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0});  // −y
}

// The step is 2π/sides, so 8 sides gives 45° per side. Each side adds a wall quad and two cap
// quads, which is 12 vertices and 18 indices.
void AddPrism(RiMesh* mesh, const float c[3], float radius, float height, int sides) {
    const float y0 = c[1] - height / 2, y1 = c[1] + height / 2;
    const float step = 2.0f * 3.14159265f / float(sides);
    for (int i = 0; i < sides; ++i) {
        const float a0 = step * float(i), a1 = step * float(i + 1);
        // The y of 0 is never used; only x and z are taken into the quads.
        const V3 p0{c[0] + radius * std::cos(a0), 0, c[2] + radius * std::sin(a0)};
        const V3 p1{c[0] + radius * std::cos(a1), 0, c[2] + radius * std::sin(a1)};
        AddQuad(mesh, {p1.x, y0, p1.z}, {p0.x, y0, p0.z}, {p0.x, y1, p0.z}, {p1.x, y1, p1.z});
        // Caps as thin quads from the centre, one per side.
        const V3 top{c[0], y1, c[2]}, bottom{c[0], y0, c[2]};
        // The quad's last corner repeats the centre, so only its first triangle covers the cap's
        // wedge and the second has zero area.
        AddQuad(mesh, top, {p1.x, y1, p1.z}, {p0.x, y1, p0.z}, top);
        AddQuad(mesh, bottom, {p0.x, y0, p0.z}, {p1.x, y0, p1.z}, bottom);
    }
}

}  // namespace qarnix::tools
