// The distortion mesh loader: ".mesh" files into renderer buffers, one pair per IPD, and
// the visible and hidden areas of every view's eye texture.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "framework/file_system.h"
#include "framework/renderer.h"
#include "rendering/area_mesh.h"
#include "rendering/distortion_mesh_buffers.h"
#include "rendering/distortion_mesh_format.h"
#include "rendering/distortion_mesh_reader.h"
#include "rendering/projection_quad.h"
#include "rendering/render_parameters.h"

namespace qarnix {


class DistortionMesh {
public:
    // quads: the active compositor's table, one per view; both must outlive the loader.
    // sdkDirectory: where "SDK_Assets/DistortionMeshes/" lies.
    DistortionMesh(framework::Renderer& renderer, const ProjectionQuad* quads, const RenderParameters* parameters,
                   std::string sdkDirectory);
    ~DistortionMesh();
    DistortionMesh(const DistortionMesh&) = delete;
    DistortionMesh& operator=(const DistortionMesh&) = delete;

    // ipd −1.0 loads every mesh of the file.
    bool Load(const std::string& name, float ipd);
    bool Reload();
    void Clear();
    DistortionMeshBuffers GetMeshForIpd(float ipd) const;

    const AreaTriangleList& VisibleAreaMesh(uint32_t view) const { return visible_[view % kMaxViews]; }
    const AreaTriangleList& HiddenAreaMesh(uint32_t view) const { return hidden_[view % kMaxViews]; }
    int32_t Version() const { return version_; }
    const std::string& Name() const { return name_; }
    const std::set<float>& LoadedIpds() const { return ipds_; }

    static std::string MeshPath(const std::string& sdkDirectory, const std::string& name);

    struct Staged;  // what one load reads before it is kept

private:
    bool LoadVersion1(framework::File& file, const MeshHeader& header, float ipd, Staged& staged) const;
    bool LoadBlock(framework::File& file, float key, Staged& staged) const;
    bool MakeMesh(MeshData& mesh, float key, Staged& staged) const;
    void Release(const DistortionMeshBuffers& buffers) const;
    uint32_t ViewCount() const;  // two per projection plane of an eye
    void Keep(Staged& staged);

    framework::Renderer& renderer_;
    const ProjectionQuad* quads_;
    const RenderParameters* parameters_;
    std::string sdkDirectory_;
    int32_t version_ = -1;
    std::string name_;
    std::set<float> ipds_;
    std::map<float, DistortionMeshBuffers> meshes_;
    AreaTriangleList visible_[kMaxViews];
    AreaTriangleList hidden_[kMaxViews];
};

}  // namespace qarnix
