// Device render info (".ri") files, loaded from a real file as the user interface service
// loads a hardware model's; whatever loads must hold arrays of the sizes its counts say.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/input_file.h"
#include "ui/device_render_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& directory = qarnix::fuzz::ScratchDirectory();
    qarnix::fuzz::WriteInputFile(directory + "/fuzz.ri", data, size);
    qarnix::RenderInfo info;
    if (qarnix::DeviceRenderInfo::Load("fuzz", &info, directory.c_str()) != qarnix::RenderInfoStatus::Loaded) {
        if (!info.meshes.empty() || !info.textures.empty()) std::abort();  // a failed load returns nothing
        return 0;
    }
    for (const qarnix::RenderInfoMesh& mesh : info.meshes) {
        const size_t v = mesh.vertexCount;
        if (mesh.indices.size() != mesh.indexCount || mesh.texCoords.size() != 2 * v || mesh.positions.size() != 3 * v ||
            mesh.normals.size() != 3 * v || mesh.tangents.size() != 3 * v || mesh.binormals.size() != 3 * v)
            std::abort();
        for (uint32_t index : mesh.indices)
            if (index >= v) std::abort();
    }
    return 0;
}
