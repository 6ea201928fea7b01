// Loading ".mesh" files: version check, nearest-IPD choice, buffers and area meshes.
#include "rendering/distortion_mesh.h"

#include <algorithm>
#include <cmath>

#include "rendering/distortion_mesh_area.h"
#include "core/log.h"

namespace qarnix {
namespace {

constexpr const char* kCategory = "Distortion Mesh";
constexpr const char* kMeshFolder = "SDK_Assets/DistortionMeshes/";
constexpr const char* kMeshExtension = ".mesh";
constexpr const char* kCouldNotOpen = "Could not open distortion mesh %s.";
constexpr const char* kOpening = "Opening distortion mesh %s.";
constexpr const char* kBadVersion = "Bad distortion mesh file.  Could not retrieve valid version.";
constexpr const char* kCorrupted = "Bad distortion mesh file.  Corrupted data.";
constexpr const char* kLoadingVersion0 = "Loading distortion mesh version 0.";
constexpr const char* kLoadingAll = "Loading distortion mesh version 1. Loading all IPD meshes (%.3f to %.3f with step %.3f)";
constexpr const char* kLoadingOne = "Loading distortion mesh version 1. Loading IPD (%.3f)";
constexpr const char* kCouldNotCreateBuffers = "Could not create vertex/index buffers for distortion mesh.";
constexpr const char* kNothingLoaded = "No distortion mesh loaded!";

// Indices are 16-bit, so each takes 2 bytes in the index buffer.
constexpr uint32_t kBytesPerIndex = sizeof(uint16_t);

}  // namespace

// A load collects its buffers and area lists here until Keep. Because of this, a failed parse
// never touches meshes_. When areasComputed is false, Keep leaves the kept area lists as they
// were.
struct DistortionMesh::Staged {
    std::map<float, DistortionMeshBuffers> meshes;
    bool areasComputed = false;
    AreaTriangleList visible[kMaxViews];
    AreaTriangleList hidden[kMaxViews];
};

DistortionMesh::DistortionMesh(framework::Renderer& renderer, const ProjectionQuad* quads,
                               const RenderParameters* parameters, std::string sdkDirectory)
    : renderer_(renderer), quads_(quads), parameters_(parameters), sdkDirectory_(std::move(sdkDirectory)) {}

// The destructor hands every kept buffer back to the renderer through Clear.
DistortionMesh::~DistortionMesh() { Clear(); }

std::string DistortionMesh::MeshPath(const std::string& sdkDirectory, const std::string& name) {
    std::string path = sdkDirectory;
    // A separator is added only when missing. For example, "sdk" and "hmd" give
    // "sdk/SDK_Assets/DistortionMeshes/hmd.mesh", and an empty directory gives a relative path.
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return path + kMeshFolder + name + kMeshExtension;
}

bool DistortionMesh::Load(const std::string& name, float ipd) {
    // No work is needed for the same file with something loaded, if it is version 0 (one mesh
    // serves every IPD), the request is for all meshes, or that exact IPD key is already kept.
    if (name == name_ && !meshes_.empty() &&
        (version_ == 0 || ipd == kMeshSingleIpdKey || meshes_.count(ipd) != 0))
        return true;
    const std::string path = MeshPath(sdkDirectory_, name);
    auto file = framework::File::Open(path);
    if (!file) {
        SdkLog(kCategory, LogLevel_Error, kCouldNotOpen, path.c_str());
        return false;
    }
    SdkLog(kCategory, LogLevel_Info, kOpening, path.c_str());
    // The clear comes after the file opened, so a missing file keeps the old meshes. With the same
    // name nothing is cleared, and a newly loaded IPD joins those already kept.
    if (name != name_) Clear();

    MeshHeader header;
    const MeshReadStatus status = ReadMeshVersion(*file, &header);
    if (status != MeshReadStatus::Ok) {
        SdkLog(kCategory, LogLevel_Error, status == MeshReadStatus::BadVersion ? kBadVersion : kCorrupted);
        return false;
    }
    Staged staged;
    bool loaded = ReadMeshHeader(*file, &header);
    if (loaded && header.version == kMeshVersionSingle) {
        SdkLog(kCategory, LogLevel_Info, kLoadingVersion0);
        MeshData mesh;
        loaded = ReadMeshVersion0Body(*file, header, &mesh) && MakeMesh(mesh, kMeshSingleIpdKey, staged);
    } else if (loaded) {
        loaded = LoadVersion1(*file, header, ipd, staged);
    }
    // Buffers made before the failing block are released here, since Keep never saw them.
    if (!loaded) {
        // Nothing of a failed load stays behind: what it created goes back to the renderer.
        for (const auto& [key, buffers] : staged.meshes) Release(buffers);
        SdkLog(kCategory, LogLevel_Error, kCorrupted);
        return false;
    }
    Keep(staged);
    // The version and name are recorded only after a successful load; Clear resets them to -1 and
    // empty.
    version_ = static_cast<int32_t>(header.version);
    name_ = name;
    return true;
}

bool DistortionMesh::LoadVersion1(framework::File& file, const MeshHeader& header, float ipd, Staged& staged) const {
    const float first = header.firstIpd, step = header.ipdStep;
    const uint16_t count = header.meshCount;
    // count is promoted to int, so a count of 0 gives last = first - step, which the check for
    // count == 0 below catches.
    const float last = first + static_cast<float>(count - 1) * step;
    // The IPDs become the keys of sorted containers, which a NaN would break.
    if (!std::isfinite(first) || !std::isfinite(step) || !std::isfinite(last)) return false;
    if (ipd == kMeshSingleIpdKey) {
        SdkLog(kCategory, LogLevel_Info, kLoadingAll, first, last, step);
        float key = first;
        // Keys accumulate by adding step block after block. With first 58, step 2 and count 3, the
        // keys are 58, 60 and 62.
        for (uint32_t k = 0; k < count; ++k, key += step)
            if (!std::isfinite(key) || !LoadBlock(file, key, staged)) return false;
        return true;
    }
    // This returns true having staged nothing, so Load still succeeds and records the version and
    // name with no mesh added.
    if (count == 0 || last < first) return true;  // no mesh to choose from
    // Walk while the next block is strictly nearer: ties stay with the lower IPD.
    float best = first;
    // Blocks are read in file order, so each passed block must be skipped. For example, with first
    // 58, step 2, count 5 and ipd 61.2: 60 and 62 are each nearer, 64 is not, so 62 loads. With
    // ipd 61, the tie keeps 60.
    for (uint32_t k = 0; k + 1 < count; ++k) {
        const float next = best + step;
        if (next > last || !(std::fabs(next - ipd) < std::fabs(best - ipd))) break;
        if (!SkipMeshBlock(file)) return false;
        best = next;
    }
    if (!LoadBlock(file, best, staged)) return false;
    SdkLog(kCategory, LogLevel_Info, kLoadingOne, best);
    return true;
}

bool DistortionMesh::LoadBlock(framework::File& file, float key, Staged& staged) const {
    MeshData mesh;
    return ReadMeshBlock(file, &mesh) && MakeMesh(mesh, key, staged);
}

bool DistortionMesh::MakeMesh(MeshData& mesh, float key, Staged& staged) const {
    // An index past the vertices would make the GPU read outside the vertex buffer.
    if (!MeshIndicesInRange(mesh)) return false;
    const auto indexCount = static_cast<uint32_t>(mesh.indices.size());
    const uint32_t indexBuffer = renderer_.CreateIndexBuffer(indexCount, kBytesPerIndex,
                                                             framework::BufferUsage::Static, mesh.indices.data());
    // The vertex buffer is attempted only after the index buffer succeeds, so one check below
    // covers both failures.
    const uint32_t vertexBuffer =
        indexBuffer == framework::kInvalidId
            ? framework::kInvalidId
            : renderer_.CreateVertexBuffer(mesh.vertices.size() * sizeof(DistortionMeshVertex),
                                           framework::BufferUsage::Static, mesh.vertices.data());
    if (vertexBuffer == framework::kInvalidId) {
        renderer_.RemoveIndexBuffer(indexBuffer);
        SdkLog(kCategory, LogLevel_Error, kCouldNotCreateBuffers);
        return false;
    }
    // The areas are recomputed from each mesh made, so when all meshes load, the last block's
    // areas are kept.
    const uint32_t views = ViewCount();
    for (uint32_t view = 0; view < views; ++view) {
        const auto hull =
            MonotoneChainHull(ProjectRaysOntoQuad(mesh.vertices.data(), mesh.vertices.size(), quads_[view], view));
        staged.visible[view] = VisibleAreaFromHull(hull);
        staged.hidden[view] = HiddenAreaFromHull(hull);
    }
    staged.areasComputed = views > 0;
    auto replaced = staged.meshes.find(key);
    // A key staged twice gives its earlier buffers back to the renderer before the new pair
    // replaces them.
    if (replaced != staged.meshes.end()) Release(replaced->second);
    staged.meshes[key] = DistortionMeshBuffers{static_cast<uint32_t>(mesh.vertices.size()), indexCount,
                                               vertexBuffer, indexBuffer};
    // The file's arrays are not kept: only the renderer holds the geometry.
    mesh = MeshData{};
    return true;
}

void DistortionMesh::Keep(Staged& staged) {
    for (auto& [key, buffers] : staged.meshes) {
        auto existing = meshes_.find(key);
        if (existing != meshes_.end()) Release(existing->second);  // a block loaded again replaces its buffers
        meshes_[key] = buffers;
        ipds_.insert(key);
    }
    if (!staged.areasComputed) return;
    const uint32_t views = ViewCount();
    for (uint32_t view = 0; view < views; ++view) {
        visible_[view] = std::move(staged.visible[view]);
        hidden_[view] = std::move(staged.hidden[view]);
    }
}

uint32_t DistortionMesh::ViewCount() const {
    if (!quads_ || !parameters_) return 0;
    // For example, one plane per eye gives 2 views, and the count is capped at kMaxViews. Without
    // quads or parameters there are no views and no areas.
    return std::min<uint32_t>(2 * parameters_->projectionPlanesPerEye, kMaxViews);
}

void DistortionMesh::Release(const DistortionMeshBuffers& buffers) const {
    renderer_.RemoveVertexBuffer(buffers.VertexBufferID);
    renderer_.RemoveIndexBuffer(buffers.IndexBufferID);
}

bool DistortionMesh::Reload() {
    const std::string name = name_;
    // A single kept IPD is reloaded alone; otherwise everything is requested. The name is copied
    // first because Clear empties name_.
    const float ipd = ipds_.size() == 1 ? *ipds_.begin() : kMeshSingleIpdKey;
    Clear();
    return Load(name, ipd);
}

void DistortionMesh::Clear() {
    for (const auto& [key, buffers] : meshes_) Release(buffers);
    for (uint32_t view = 0; view < kMaxViews; ++view) {
        visible_[view] = AreaTriangleList{};
        hidden_[view] = AreaTriangleList{};
    }
    version_ = -1;
    name_.clear();
    ipds_.clear();
    meshes_.clear();
}

DistortionMeshBuffers DistortionMesh::GetMeshForIpd(float ipd) const {
    // With exactly one mesh kept, it serves every IPD, as version 0 files need. ipds_ and meshes_
    // gain and lose keys together, so at() finds it.
    if (ipds_.size() == 1) return meshes_.at(*ipds_.begin());
    if (ipds_.empty()) {
        SdkLog(kCategory, LogLevel_Error, kNothingLoaded);
        return kEmptyDistortionMeshBuffers;
    }
    auto it = ipds_.begin();
    float best = *it;
    // The walk goes up the sorted IPDs while each one is strictly nearer, so an ipd at or below
    // the smallest returns the smallest. With {58, 60, 62} and ipd 61, the result is 60.
    if (best != ipd && ipd > best) {
        for (++it; it != ipds_.end() && std::fabs(*it - ipd) < std::fabs(best - ipd); ++it) best = *it;
    }
    return meshes_.at(best);
}

}  // namespace qarnix
