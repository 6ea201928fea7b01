// The room is one triangle list: gridded surfaces, shaded boxes and text labels, told apart
// by a per-vertex kind; the labels' text comes from one texture holding all of them.
#include "room_scene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "text_image.h"

namespace sample {

namespace {

// x and z run from −3000 to 3000 mm, and y runs from the floor at 0 up to the ceiling at
// kHeightMm.
constexpr float kHalfWidthMm = 3000.0f;  // the room spans ±3 m around the viewer
constexpr float kHeightMm = 3000.0f;
constexpr float kWallLabelWidthMm = 1800.0f;
constexpr float kObjectLabelWidthMm = 700.0f;
constexpr uint32_t kLabelFontScale = 4;

// Vertex kinds, read by the fragment shader.
constexpr float kGridded = 0.0f;  // surface coordinates in millimetres: a line every 500 mm
// The fragment shader tests ranges (below 0.5, between 0.5 and 1.5) rather than exact values.
// Every vertex of a triangle has the same kind.
constexpr float kLabel = 1.0f;    // surface coordinates are label texture coordinates
// Falls into neither shader branch, so the vertex colour is drawn as it is.
constexpr float kPlain = 2.0f;

struct Vec3 {
    float x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Create passes offsetof of these fields to GL as four float attributes; their order and float
// type must match those formats and the shader's locations 0 to 3.
struct Vertex {
    Vec3 position;
    Vec3 color;
    float surface[2];
    float kind;
};

struct Label {
    std::string text;
    Vec3 centre;
    Vec3 right;  // horizontal, unit length, as the viewer sees the label
    float widthMm;
};

// The text of every label, stacked into one image; each label's rows in it.
struct LabelAtlas {
    TextImage image;
    std::vector<float> v0, v1;  // texture coordinates of each label's top and bottom row
    std::vector<float> u1;      // of its right edge
    std::vector<float> aspect;  // height / width
};

constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
const Vec3 kFloorColor{0.30f, 0.30f, 0.33f};
const Vec3 kCeilingColor{0.62f, 0.62f, 0.60f};

// Non-indexed triangles: each Quad appends six vertices, and the whole list goes into one vertex
// buffer in Create.
class TriangleList {
public:
    // A parallelogram from `origin` along `u` and `v`; `s` gives the surface coordinates of the
    // corners origin, origin+u, origin+u+v, origin+v.
    void Quad(Vec3 origin, Vec3 u, Vec3 v, Vec3 color, float kind, const float s[4][2]) {
        const Vec3 corners[4] = {origin, origin + u, origin + u + v, origin + v};
        // Two triangles, 0-1-2 and 0-2-3, that share the origin corner and the far corner.
        for (int i : {0, 1, 2, 0, 2, 3}) vertices.push_back({corners[i], color, {s[i][0], s[i][1]}, kind});
    }
    void GriddedQuad(Vec3 origin, Vec3 u, Vec3 v, Vec3 color, float lengthU, float lengthV) {
        // Surface coordinates run in millimetres along each edge, so the shader's 500 mm grid
        // lines fall at true distances; the 6000 mm floor gets 12 cells a side.
        const float s[4][2] = {{0, 0}, {lengthU, 0}, {lengthU, lengthV}, {0, lengthV}};
        Quad(origin, u, v, color, kGridded, s);
    }
    // An axis-aligned box, its faces shaded as if lit from above.
    void Box(Vec3 low, Vec3 high, Vec3 color) {
        const Vec3 size = high - low;
        const float s[4][2] = {};
        Quad({low.x, high.y, low.z}, {size.x, 0, 0}, {0, 0, size.z}, color, kPlain, s);
        Quad(low, {size.x, 0, 0}, {0, size.y, 0}, color * 0.8f, kPlain, s);
        Quad({low.x, low.y, high.z}, {size.x, 0, 0}, {0, size.y, 0}, color * 0.8f, kPlain, s);
        Quad(low, {0, 0, size.z}, {0, size.y, 0}, color * 0.65f, kPlain, s);
        Quad({high.x, low.y, low.z}, {0, 0, size.z}, {0, size.y, 0}, color * 0.65f, kPlain, s);
    }
    void LabelQuad(const Label& label, const LabelAtlas& atlas, size_t index) {
        // The height follows the text's aspect, so the label keeps the text's proportions: 700 mm
        // wide at aspect 0.25 gives 175 mm high.
        const float height = label.widthMm * atlas.aspect[index];
        const Vec3 origin = label.centre - label.right * (label.widthMm / 2) - kUp * (height / 2);
        // The bottom corners take v1 and the top corners v0, because atlas rows run downward from
        // the top. u stops at u1, so a label narrower than the widest one samples only its own
        // part of the atlas.
        const float s[4][2] = {{0, atlas.v1[index]}, {atlas.u1[index], atlas.v1[index]},
                               {atlas.u1[index], atlas.v0[index]}, {0, atlas.v0[index]}};
        Quad(origin, label.right * label.widthMm, kUp * height, {1, 1, 1}, kLabel, s);
    }

    std::vector<Vertex> vertices;
};

// The right-hand direction of a label the viewer at the room's centre looks at.
Vec3 FacingViewer(Vec3 centre) {
    const float length = std::hypot(centre.x, centre.z);
    return {-centre.z / length, 0.0f, centre.x / length};
}

std::vector<Label> Labels() {
    // Wall labels sit 600 mm above eye height, that is 2250 mm above the floor.
    const float wallY = kRoomEyeHeightMm + 600.0f;
    // Keeping the labels 10 mm off the wall stops them sharing depth with the wall quad.
    const float inset = kHalfWidthMm - 10.0f;  // just in front of the wall
    std::vector<Label> labels = {
        {"NORTH", {0, wallY, -inset}, {1, 0, 0}, kWallLabelWidthMm},
        {"EAST", {inset, wallY, 0}, {0, 0, 1}, kWallLabelWidthMm},
        {"SOUTH", {0, wallY, inset}, {-1, 0, 0}, kWallLabelWidthMm},
        {"WEST", {-inset, wallY, 0}, {0, 0, -1}, kWallLabelWidthMm},
    };
    const struct {
        const char* text;
        Vec3 top;
    } objects[] = {{"CUBE", {0, 600, -1500}}, {"PILLAR", {1500, 2000, -1500}},
                   {"TABLE", {-1400, 750, -1100}}, {"CRATE", {1800, 800, 1200}}};
    for (const auto& object : objects) {
        // Each object's label floats 250 mm above its top: the cube's top at 600 mm puts its label
        // centre at 850 mm.
        const Vec3 centre = object.top + Vec3{0, 250, 0};
        labels.push_back({object.text, centre, FacingViewer(centre), kObjectLabelWidthMm});
    }
    return labels;
}

// The first pass renders every label and sizes the atlas (widest width, summed heights). The
// second pass copies each image in at its row, left-aligned, with zero pixels to the right of
// narrower ones. The index of each label matches its index in the v0, v1, u1 and aspect vectors.
LabelAtlas MakeAtlas(const std::vector<Label>& labels) {
    std::vector<TextImage> images;
    LabelAtlas atlas;
    for (const Label& label : labels) {
        images.push_back(RenderText(label.text, kLabelFontScale, Rgba(20, 20, 28), Rgba(245, 245, 240)));
        atlas.image.width = std::max(atlas.image.width, images.back().width);
        atlas.image.height += images.back().height;
    }
    atlas.image.pixels.assign(size_t(atlas.image.width) * atlas.image.height, 0);
    uint32_t row = 0;
    for (const TextImage& image : images) {
        for (uint32_t y = 0; y < image.height; ++y)
            std::copy_n(&image.pixels[size_t(y) * image.width], image.width,
                        &atlas.image.pixels[size_t(row + y) * atlas.image.width]);
        // For example, with images 40 and 60 rows high the atlas is 100 rows, and the second label
        // gets v0 = 0.4 and v1 = 1.0.
        atlas.v0.push_back(float(row) / float(atlas.image.height));
        atlas.v1.push_back(float(row + image.height) / float(atlas.image.height));
        atlas.u1.push_back(float(image.width) / float(atlas.image.width));
        atlas.aspect.push_back(float(image.height) / float(image.width));
        row += image.height;
    }
    return atlas;
}

void AddRoom(TriangleList& list) {
    const float w = kHalfWidthMm, full = 2 * kHalfWidthMm;
    list.GriddedQuad({-w, 0, -w}, {full, 0, 0}, {0, 0, full}, kFloorColor, full, full);
    list.GriddedQuad({-w, kHeightMm, -w}, {full, 0, 0}, {0, 0, full}, kCeilingColor, full, full);
    // Every wall is a full 6000 mm wide and kHeightMm high, gridded in millimetres along both of
    // its edges.
    list.GriddedQuad({-w, 0, -w}, {full, 0, 0}, {0, kHeightMm, 0}, {0.72f, 0.18f, 0.16f}, full, kHeightMm);  // north
    list.GriddedQuad({w, 0, -w}, {0, 0, full}, {0, kHeightMm, 0}, {0.16f, 0.32f, 0.78f}, full, kHeightMm);   // east
    list.GriddedQuad({-w, 0, w}, {full, 0, 0}, {0, kHeightMm, 0}, {0.85f, 0.72f, 0.16f}, full, kHeightMm);  // south
    list.GriddedQuad({-w, 0, -w}, {0, 0, full}, {0, kHeightMm, 0}, {0.18f, 0.62f, 0.28f}, full, kHeightMm);  // west
    list.Box({-300, 0, -1800}, {300, 600, -1200}, {0.92f, 0.92f, 0.92f});    // cube
    list.Box({1350, 0, -1650}, {1650, 2000, -1350}, {0.95f, 0.55f, 0.15f});  // pillar
    // The top is a 50 mm slab from 700 to 750 mm; the legs below run from the floor up to its
    // underside.
    list.Box({-1900, 700, -1500}, {-900, 750, -700}, {0.55f, 0.35f, 0.2f});   // table top and legs
    for (float x : {-1850.0f, -1000.0f})
        for (float z : {-1450.0f, -800.0f}) list.Box({x, 0, z}, {x + 50, 700, z + 50}, {0.45f, 0.28f, 0.16f});
    list.Box({1400, 0, 800}, {2200, 800, 1600}, {0.2f, 0.75f, 0.75f});  // crate
}

constexpr const char* kVertexShader = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 color;
layout(location = 2) in vec2 surface;
layout(location = 3) in float kind;
uniform mat4 viewProjection;
out vec3 vColor;
out vec2 vSurface;
out float vKind;
void main() {
    gl_Position = viewProjection * vec4(position, 1.0);
    vColor = color;
    vSurface = surface;
    vKind = kind;
}
)";

// For gridded surfaces, d is the distance in millimetres to the nearest multiple of 500. For
// example, vSurface 1010 gives fract(2.52) − 0.5 = 0.02, times 500 = 10 mm. The smoothstep fades
// lines between w/2 and w, and w is at least 15 mm.
constexpr const char* kFragmentShader = R"(#version 450 core
in vec3 vColor;
in vec2 vSurface;
in float vKind;
layout(binding = 0) uniform sampler2D labels;
out vec4 fragColor;
void main() {
    if (vKind > 0.5 && vKind < 1.5) {
        fragColor = vec4(texture(labels, vSurface).rgb, 1.0);
        return;
    }
    vec3 color = vColor;
    if (vKind < 0.5) {
        // Distance to the nearest grid line in millimetres; lines stay at least 1.5 pixels wide.
        vec2 d = abs(fract(vSurface / 500.0 + 0.5) - 0.5) * 500.0;
        vec2 w = max(fwidth(vSurface) * 1.5, vec2(15.0));
        vec2 off = smoothstep(w * 0.5, w, d);
        color = mix(color, vec3(0.95), (1.0 - min(off.x, off.y)) * 0.85);
    }
    fragColor = vec4(color, 1.0);
}
)";

// Returns 0 on a compile error without reporting the log; LinkProgram then skips linking.
GLuint CompileShader(GLenum stage, const char* source) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    glDeleteShader(shader);
    return 0;
}

GLuint LinkProgram() {
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    GLuint program = 0;
    if (vertex && fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) glDeleteProgram(program), program = 0;
    }
    // Attached shaders are only flagged here and freed with the program; a 0 from a failed compile
    // is ignored by glDeleteShader.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

}  // namespace

// Returns early only when the program fails. Buffer and texture errors are caught by the single
// glGetError check at the end.
bool RoomScene::Create() {
    program_ = LinkProgram();
    if (!program_) return false;
    viewProjectionLocation_ = glGetUniformLocation(program_, "viewProjection");

    const std::vector<Label> labels = Labels();
    const LabelAtlas atlas = MakeAtlas(labels);
    TriangleList list;
    AddRoom(list);
    for (size_t i = 0; i < labels.size(); ++i) list.LabelQuad(labels[i], atlas, i);
    vertexCount_ = GLsizei(list.vertices.size());

    glCreateBuffers(1, &vertexBuffer_);
    // Immutable storage with flags 0: the vertices cannot be changed from the CPU after this.
    glNamedBufferStorage(vertexBuffer_, GLsizeiptr(list.vertices.size() * sizeof(Vertex)), list.vertices.data(), 0);
    glCreateVertexArrays(1, &vertexArray_);
    // One binding, 0, with stride sizeof(Vertex); the loop below ties attributes 0 to 3 to it.
    glVertexArrayVertexBuffer(vertexArray_, 0, vertexBuffer_, 0, sizeof(Vertex));
    const struct {
        GLint size;
        size_t offset;
    } attributes[] = {{3, offsetof(Vertex, position)}, {3, offsetof(Vertex, color)},
                      {2, offsetof(Vertex, surface)}, {1, offsetof(Vertex, kind)}};
    for (GLuint i = 0; i < 4; ++i) {
        glEnableVertexArrayAttrib(vertexArray_, i);
        glVertexArrayAttribFormat(vertexArray_, i, attributes[i].size, GL_FLOAT, GL_FALSE, GLuint(attributes[i].offset));
        glVertexArrayAttribBinding(vertexArray_, i, 0);
    }

    glCreateTextures(GL_TEXTURE_2D, 1, &labels_);
    // A full mip chain down to 1 × 1: a 1000 × 600 atlas gives floor(log2 1000) + 1 = 10 levels.
    const GLsizei levels = GLsizei(std::log2(std::max(atlas.image.width, atlas.image.height))) + 1;
    glTextureStorage2D(labels_, levels, GL_RGBA8, GLsizei(atlas.image.width), GLsizei(atlas.image.height));
    glTextureSubImage2D(labels_, 0, 0, 0, GLsizei(atlas.image.width), GLsizei(atlas.image.height), GL_RGBA,
                        GL_UNSIGNED_BYTE, atlas.image.pixels.data());
    glGenerateTextureMipmap(labels_);
    glTextureParameteri(labels_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTextureParameteri(labels_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps samples at a label's edge coordinates from wrapping around to the other side
    // of the atlas.
    glTextureParameteri(labels_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(labels_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return glGetError() == GL_NO_ERROR;
}

void RoomScene::Draw(const qarnix::Matrix44& viewProjection) const {
    glEnable(GL_DEPTH_TEST);
    // Leaves the program and label texture bound and depth testing on; only the vertex array is
    // unbound again.
    glUseProgram(program_);
    // Matrix44 is row-major; GL reads column-major unless told to transpose.
    glUniformMatrix4fv(viewProjectionLocation_, 1, GL_TRUE, &viewProjection.m[0][0]);
    glBindTextureUnit(0, labels_);
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, vertexCount_);
    glBindVertexArray(0);
}

void RoomScene::Destroy() {
    glDeleteTextures(1, &labels_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteBuffers(1, &vertexBuffer_);
    glDeleteProgram(program_);
    // Zeroed names make a second Destroy delete only name 0, which GL ignores.
    labels_ = vertexArray_ = vertexBuffer_ = program_ = 0;
}

}  // namespace sample
