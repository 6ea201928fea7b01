// The shared GL state of the compositor tests and the image helpers.
#include "tests/compositor/gl_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/file_system.h"
#include "rendering/distortion_mesh_reader.h"

namespace qarnix::testing {
namespace {

// The same name goes both to MeshPath for the CPU arrays and to DistortionMesh::Load, so the CPU
// reference and the GPU buffers come from one file.
constexpr const char* kMeshName = "rev1";

// Reads the first mesh block of the SDK's rev1 file: what Load gives for the first IPD.
float ReadFirstBlock(std::vector<DistortionMeshVertex>* vertices, std::vector<uint16_t>* indices) {
    // The reads run in file order: version, header, then the first block. Any failed step, or a
    // version other than the IPD series, returns 0, which Gl takes as no mesh.
    auto file = framework::File::Open(DistortionMesh::MeshPath(QARNIX_SDK_DIR "/", kMeshName));
    MeshHeader header;
    MeshData data;
    if (!file || ReadMeshVersion(*file, &header) != MeshReadStatus::Ok || !ReadMeshHeader(*file, &header) ||
        header.version != kMeshVersionIpdSeries || !ReadMeshBlock(*file, &data))
        return 0.0f;
    *vertices = data.vertices;
    *indices = data.indices;
    // The caller passes this IPD to both Load and GetMeshForIpd, so the GPU buffers belong to the
    // same block as the arrays just copied.
    return header.firstIpd;
}

// A soft square wave: low for half a period, high for the other, with ramps between.
double SoftSquare(double x, double period, double rampTexels) {
    // For the non-negative x that GridImage passes, phase lies in [0, 1). Example with period 16
    // and ramp 4 (ramp = 0.25): x = 2 gives 0.5 on the rising ramp, x = 6 gives 1, x = 9 gives
    // 0.75 on the falling ramp, and x = 13 gives 0.
    const double phase = std::fmod(x, period) / period;
    const double ramp = rampTexels / period;
    if (phase < ramp) return phase / ramp;
    if (phase < 0.5) return 1.0;
    if (phase < 0.5 + ramp) return 1.0 - (phase - 0.5) / ramp;
    return 0.0;
}

// Maps 0 … 1 onto 30 … 220, rounded, so no channel reaches 0 or 255. For example, 0.5 becomes 125.
uint8_t Level(double x) { return static_cast<uint8_t>(std::lround(30.0 + 190.0 * x)); }

}  // namespace

SharedGl& Gl() {
    // The function-local static is initialised once, on the first call. The SharedGl lives on the
    // heap and is never deleted, so the pointers into it that the mesh keeps stay valid.
    static SharedGl* shared = [] {
        auto* gl = new SharedGl;
        gl->renderer = framework::Renderer::Create();
        // Without a renderer every other member stays empty and buffers stays zeroed, which the
        // tests detect through buffers.indexCount.
        if (!gl->renderer) return gl;
        gl->programs = std::make_unique<DistortionPrograms>(*gl->renderer);
        // The quads must exist before the mesh, which is given meshQuads and a pointer to
        // parameters inside this same object.
        MakeProjectionQuads(gl->parameters, gl->meshQuads);
        gl->mesh = std::make_unique<DistortionMesh>(*gl->renderer, gl->meshQuads, &gl->parameters, QARNIX_SDK_DIR "/");
        const float ipd = ReadFirstBlock(&gl->vertices, &gl->indices);
        // buffers is filled only if the CPU read gave an IPD and Load succeeded; otherwise its
        // zero initialisation remains.
        if (ipd > 0.0f && gl->mesh->Load(kMeshName, ipd)) gl->buffers = gl->mesh->GetMeshForIpd(ipd);
        // The handler calls Gl() again and gets the existing object. It frees the mesh and
        // programs before the renderer they were created with, and leaves the CPU arrays alone.
        std::atexit([] {
            SharedGl& g = Gl();
            g.mesh.reset();
            g.programs.reset();
            g.renderer.reset();
        });
        return gl;
    }();
    return *shared;
}

CpuImage GridImage(uint32_t width, uint32_t height, uint32_t seed, double rampTexels) {
    // The size is computed in size_t so that width · height · 4 cannot overflow 32 bits.
    CpuImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    // Each seed moves all three patterns by 3 texels, so images with different seeds differ
    // everywhere.
    const double shift = seed * 3.0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* texel = &image.texels[(size_t(y) * width + x) * 4];
            // The periods scale with the ramp: with the default ramp of 4 they are 16, 24 and 40
            // texels. Blue follows x + y, which makes the diagonals, and its fixed offset moves
            // its phase away from red's and green's.
            texel[0] = Level(SoftSquare(x + shift, 16.0 * rampTexels / 4.0, rampTexels));
            texel[1] = Level(SoftSquare(y + shift, 24.0 * rampTexels / 4.0, rampTexels));
            texel[2] = Level(SoftSquare(x + y + 1000.0 + shift, 40.0 * rampTexels / 4.0, rampTexels));
            texel[3] = 255;
        }
    return image;
}

CpuImage UniformImage(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    CpuImage image{width, height, {}};
    // Appends one RGBA quadruple per texel; a zero width or height leaves texels empty.
    for (size_t i = 0; i < size_t(width) * height; ++i) image.texels.insert(image.texels.end(), {r, g, b, a});
    return image;
}

CpuImage Flipped(const CpuImage& image) {
    CpuImage out = image;
    // Row y of the source is written to row height − 1 − y of the copy, whose size already
    // matches.
    const size_t row = size_t(image.width) * 4;
    for (uint32_t y = 0; y < image.height; ++y)
        std::copy_n(&image.texels[y * row], row, &out.texels[(image.height - 1 - y) * row]);
    return out;
}

uint32_t UploadTexture(const CpuImage& image) {
    framework::TextureDesc desc;
    desc.width = image.width;
    desc.height = image.height;
    // Formats other than the size come from TextureDesc's defaults; the texels are uploaded in
    // storage order.
    return Gl().renderer->CreateTexture(desc, image.texels.data());
}

uint32_t MakeTarget(uint32_t width, uint32_t height) {
    framework::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.renderTarget = true;
    // A render target is created without initial data.
    return Gl().renderer->CreateTexture(desc);
}

std::vector<uint8_t> ReadStorage(uint32_t target, uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // A failed read is recorded as a non-fatal failure, and the buffer is still returned, so the
    // test carries on.
    EXPECT_TRUE(Gl().renderer->ReadTexture(target, pixels.data(), pixels.size(), framework::RowOrder::Storage));
    return pixels;
}

CpuImage ReadImage(uint32_t texture, uint32_t width, uint32_t height) {
    // Wrapping the storage-order bytes as a CpuImage lets them be sampled with Bilinear like the
    // reference's inputs.
    return CpuImage{width, height, ReadStorage(texture, width, height)};
}

size_t ExpectMatchesReference(const std::vector<uint8_t>& surface, const std::vector<ReferencePixel>& reference,
                              uint32_t width, double tolerance, const std::string& what) {
    // The first pass finds the single worst channel difference and counts the compared pixels. The
    // second pass counts pixels whose largest channel difference exceeds the tolerance, or exceeds
    // 1. surface must hold at least 4 · reference.size() bytes.
    size_t compared = 0;
    double worst = 0.0;
    size_t worstIndex = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const ReferencePixel& expected = reference[i];
        if (!expected.drawn || expected.nearEdge) continue;
        ++compared;
        for (int c = 0; c < 4; ++c) {
            const double difference = std::fabs(surface[i * 4 + c] - expected.rgba[c]);
            // The strict comparison keeps the first pixel that reached the worst difference.
            if (difference > worst) {
                worst = difference;
                worstIndex = i;
            }
        }
    }
    size_t over = 0, overOne = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        if (!reference[i].drawn || reference[i].nearEdge) continue;
        double d = 0;
        for (int c = 0; c < 4; ++c) d = std::max(d, std::fabs(surface[i * 4 + c] - reference[i].rgba[c]));
        over += d > tolerance;
        overOne += d > 1.0;
    }
    // The summary is printed only when QARNIX_TEST_VERBOSE is set; its value does not matter.
    if (std::getenv("QARNIX_TEST_VERBOSE")) std::fprintf(stderr, "%s: worst %.2f, %zu over tolerance, %zu over 1, of %zu\n", what.c_str(), worst, over, overOne, compared);
    if (worst > tolerance) {
        const ReferencePixel& e = reference[worstIndex];
        const uint8_t* got = &surface[worstIndex * 4];
        // The index is turned back into coordinates. Example: index 1030 at width 512 is pixel (6,
        // 2).
        ADD_FAILURE() << what << ": pixel (" << worstIndex % width << ", " << worstIndex / width << ") is (" << int(got[0])
                      << ", " << int(got[1]) << ", " << int(got[2]) << ", " << int(got[3]) << "), the reference ("
                      << e.rgba[0] << ", " << e.rgba[1] << ", " << e.rgba[2] << ", " << e.rgba[3] << ")";
    }
    // The count is returned even after a failure; if no pixel qualifies it is 0 and nothing fails.
    return compared;
}

}  // namespace qarnix::testing
