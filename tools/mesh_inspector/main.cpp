// qarnix_mesh_inspector: prints a ".mesh" file's header and per-IPD statistics, and draws
// the coverage of the four views of the dual-projection layout for one IPD as a PNG.
//   qarnix_mesh_inspector FILE [--png OUT.png] [--ipd MM]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/file_system.h"
#include "framework/image.h"
#include "rendering/distortion_mesh_area.h"
#include "rendering/distortion_mesh_reader.h"
#include "tools/mesh_inspector/coverage_picture.h"

namespace {

using namespace qarnix;

// Degrees per radian, that is 180 / pi.
constexpr float kDegreesPerRadian = 57.2957795f;
constexpr uint32_t kTileSize = 320;     // pixels per view in the picture
constexpr float kDefaultIpdMm = 63.5f;  // the runtime's default IPD

// For each view index: the ray hits on that view's quad and the visible and hidden triangle lists
// built from their hull.
struct ViewAreas {
    AreaTriangleList visible[kMaxViews], hidden[kMaxViews];
    std::vector<AreaPoint> hits[kMaxViews];
};

// Builds the default dual-projection quads once, then for each view projects every mesh vertex's
// rays onto that view's quad. It builds a hull of the hits and derives the visible and hidden
// triangles from it.
ViewAreas ComputeAreas(const MeshData& mesh) {
    ProjectionQuad quads[kMaxViews];
    MakeProjectionQuads(kDualProjectionDefaults, quads);
    ViewAreas areas;
    for (uint32_t v = 0; v < kMaxViews; ++v) {
        areas.hits[v] = ProjectRaysOntoQuad(mesh.vertices.data(), mesh.vertices.size(), quads[v], v);
        const auto hull = MonotoneChainHull(areas.hits[v]);
        areas.visible[v] = VisibleAreaFromHull(hull);
        areas.hidden[v] = HiddenAreaFromHull(hull);
    }
    return areas;
}

// Sums the absolute cross product over 2 for each triangle, in area coordinates. The triangle
// (0,0), (1,0), (0,1) adds 0.5.
float Area(const AreaTriangleList& mesh) {
    float sum = 0;
    for (const auto& t : mesh.triangles) {
        const auto& [p, q, r] = t.points;
        sum += std::fabs((q.a - p.a) * (r.b - p.b) - (q.b - p.b) * (r.a - p.a)) / 2;
    }
    return sum;
}

void PrintStatistics(const char* label, const MeshData& mesh) {
    // The ±1e9 starting values let the first vertex set the ranges; a mesh without vertices would
    // print these starting values.
    float yawMin = 1e9f, yawMax = -1e9f, pitchMin = 1e9f, pitchMax = -1e9f, spread = 0;
    for (const auto& v : mesh.vertices) {
        // Yaw is measured from the -z axis toward +x, so a green ray along -z has yaw 0.
        const float yaw = std::atan2(v.green[0], -v.green[2]) * kDegreesPerRadian;
        // Pitch is the elevation of the green ray above the horizontal x-z plane.
        const float pitch = std::atan2(v.green[1], std::hypot(v.green[0], v.green[2])) * kDegreesPerRadian;
        yawMin = std::min(yawMin, yaw), yawMax = std::max(yawMax, yaw);
        pitchMin = std::min(pitchMin, pitch), pitchMax = std::max(pitchMax, pitch);
        // Treats the dot product as the cosine between the red and blue rays. Clamping it to 1
        // keeps rounding just above 1 from making acos return NaN.
        const float dot = v.red[0] * v.blue[0] + v.red[1] * v.blue[1] + v.red[2] * v.blue[2];
        spread = std::max(spread, std::acos(std::min(1.0f, dot)) * kDegreesPerRadian);
    }
    const ViewAreas areas = ComputeAreas(mesh);
    std::printf("%s: %zu indices (%zu triangles), %zu vertices; green rays yaw %.1f..%.1f deg, pitch %.1f..%.1f deg, "
                "max red-blue spread %.2f deg\n",
                label, mesh.indices.size(), mesh.indices.size() / 3, mesh.vertices.size(), yawMin, yawMax, pitchMin,
                pitchMax, spread);
    // The visible percentage is relative to the square of side 2 * kAreaMargin.
    for (uint32_t v = 0; v < kMaxViews; ++v)
        std::printf("    view %u (%s eye, %s plane): %zu ray hits, visible %u triangles %.1f%% of the texture, "
                    "hidden %u triangles\n",
                    v, ViewEye(v) ? "right" : "left", ViewPlane(v) ? "side" : "front", areas.hits[v].size(),
                    areas.visible[v].TriangleCount(), 100 * Area(areas.visible[v]) / (4 * kAreaMargin * kAreaMargin),
                    areas.hidden[v].TriangleCount());
}

// Lays the four views out as a 2 x 2 grid of tiles. Column and row come from ViewEye(v) and
// ViewPlane(v) times the tile size.
bool WritePicture(const std::string& path, const MeshData& mesh) {
    const ViewAreas areas = ComputeAreas(mesh);
    tools::Picture picture;
    picture.width = 2 * kTileSize;
    picture.height = 2 * kTileSize;
    // Zeroed first; each tile then paints its whole square with the background.
    picture.rgba.assign(size_t{picture.width} * picture.height * 4, 0);
    // Front planes on top, side planes below; left eye on the left.
    for (uint32_t v = 0; v < kMaxViews; ++v)
        tools::DrawCoverageTile(picture, ViewEye(v) * kTileSize, ViewPlane(v) * kTileSize, kTileSize,
                                areas.visible[v], areas.hidden[v], areas.hits[v]);
    return framework::WritePng(path, picture.width, picture.height, 4, picture.rgba.data());
}

// Prints the message and yields exit status 1; a usage error returns 2 instead.
int Fail(const char* message) {
    std::fprintf(stderr, "qarnix_mesh_inspector: %s\n", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qarnix_mesh_inspector FILE [--png OUT.png] [--ipd MM]\n");
        return 2;
    }
    std::string png;
    float pictureIpd = kDefaultIpdMm;
    // Options after FILE are read as key/value pairs. An unknown key is skipped together with its
    // value, and a trailing key without a value is ignored.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--png") png = argv[i + 1];
        else if (key == "--ipd") pictureIpd = std::strtof(argv[i + 1], nullptr);
    }
    auto file = framework::File::Open(argv[1]);
    if (!file) return Fail("cannot open the file");
    MeshHeader header;
    // The version must be read before the header, because the header's layout depends on it.
    if (ReadMeshVersion(*file, &header) != MeshReadStatus::Ok) return Fail("no valid version");
    if (!ReadMeshHeader(*file, &header)) return Fail("header cut short");
    uint16_t columns, rows;
    uint32_t revision;
    // memcpy reads the reserved bytes without any alignment requirement, in the generator's order:
    // columns, rows, revision.
    std::memcpy(&columns, header.reserved, 2);
    std::memcpy(&rows, header.reserved + 2, 2);
    std::memcpy(&revision, header.reserved + 4, 4);
    std::printf("%s: %llu bytes, version %u, reserved bytes: grid %u x %u, lens revision %u\n", argv[1],
                static_cast<unsigned long long>(file->Size()), header.version, columns, rows, revision);
    MeshData chosen;
    // Every version that ReadMeshVersion accepted, other than the single-mesh one, is handled as
    // an IPD series.
    if (header.version == kMeshVersionSingle) {
        if (!ReadMeshVersion0Body(*file, header, &chosen) || !MeshIndicesInRange(chosen)) return Fail("corrupted data");
        PrintStatistics("mesh", chosen);
    } else {
        std::printf("IPDs: %u meshes from %.3f mm in steps of %.3f mm\n", header.meshCount, header.firstIpd,
                    header.ipdStep);
        // The IPD is advanced by repeated addition, as the writer does, so the printed labels
        // match the values the meshes were built for.
        float ipd = header.firstIpd, chosenIpd = 0;
        for (uint32_t k = 0; k < header.meshCount; ++k, ipd += header.ipdStep) {
            MeshData mesh;
            if (!ReadMeshBlock(*file, &mesh) || !MeshIndicesInRange(mesh)) return Fail("corrupted data");
            char label[32];
            std::snprintf(label, sizeof label, "IPD %.3f", ipd);
            PrintStatistics(label, mesh);
            // The first mesh is always taken, then replaced only by one strictly closer to
            // pictureIpd, so ties keep the earlier mesh. With first 60, step 1 and --ipd 63.5,
            // meshes 63 and 64 are both 0.5 away, so 63 is kept.
            if (k == 0 || std::fabs(ipd - pictureIpd) < std::fabs(chosenIpd - pictureIpd)) chosen = mesh, chosenIpd = ipd;
        }
        // Trailing bytes only produce a warning; the exit status stays 0.
        if (file->Remaining() != 0)
            std::printf("warning: %llu bytes after the last mesh\n", static_cast<unsigned long long>(file->Remaining()));
        if (!png.empty()) std::printf("picture of IPD %.3f\n", chosenIpd);
    }
    // A series with zero meshes leaves chosen empty, so no picture is written and the program
    // still exits 0.
    if (!png.empty() && !chosen.vertices.empty() && !WritePicture(png, chosen)) return Fail("cannot write the picture");
    return 0;
}
