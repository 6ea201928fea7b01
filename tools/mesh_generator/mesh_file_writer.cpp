// Grid meshes and their little-endian ".mesh" files.
#include "tools/mesh_generator/mesh_file_writer.h"

#include <cstring>
#include <fstream>

namespace qarnix::tools {
namespace {

// Fields are written as they lie in memory; the file is little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "mesh fields are written as they are");

// Writes raw bytes to a binary file opened with truncation. Put and PutArray do not check each
// write; a failure stays in the stream state until Good reports it.
class Writer {
public:
    explicit Writer(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}
    template <typename T>
    void Put(const T& value) {
        out_.write(reinterpret_cast<const char*>(&value), sizeof value);
    }
    template <typename T>
    void PutArray(const std::vector<T>& values) {
        out_.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(T)));
    }
    // The loader skips these bytes; they record the grid and the lens revision.
    void Reserved(const LensModel& lens) {
        Put(lens.gridColumns);
        Put(lens.gridRows);
        Put(lens.revision);
    }
    // Flushes first, so that write errors still held in the stream buffer show up in the state
    // that is checked.
    bool Good() {
        out_.flush();
        return out_.good();
    }

private:
    std::ofstream out_;
};

}  // namespace

// Emits (columns + 1) * (rows + 1) vertices, row by row, each at grid coordinates from -1 to 1.
// For example, columns = 2 gives x = -1, 0, 1. Each cell then gets two triangles.
MeshData BuildGridMesh(const LensModel& lens, float ipdMm) {
    MeshData mesh;
    const uint32_t columns = lens.gridColumns, rows = lens.gridRows;
    for (uint32_t j = 0; j <= rows; ++j) {
        const float y = -1.0f + 2.0f * static_cast<float>(j) / static_cast<float>(rows);
        for (uint32_t i = 0; i <= columns; ++i) {
            const float x = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(columns);
            mesh.vertices.push_back(TraceVertex(lens, ipdMm, x, y));
        }
    }
    for (uint32_t j = 0; j < rows; ++j) {
        for (uint32_t i = 0; i < columns; ++i) {
            // corner is the cell's lower-left vertex in the row-major vertex list, and above is
            // the same column one row up. With columns = 2, cell (i = 1, j = 0) gives corner 1 and
            // above 4, so its triangles are (1, 2, 5) and (1, 5, 4).
            const auto corner = static_cast<uint16_t>(j * (columns + 1) + i);
            const auto above = static_cast<uint16_t>(corner + columns + 1);
            mesh.indices.insert(mesh.indices.end(), {corner, uint16_t(corner + 1), uint16_t(above + 1), corner,
                                                     uint16_t(above + 1), above});
        }
    }
    return mesh;
}

// Version 0 layout: version, reserved bytes, the byte sizes of the index and vertex arrays, then
// the two arrays themselves.
bool WriteMeshVersion0(const std::string& path, const LensModel& lens, float ipdMm) {
    const MeshData mesh = BuildGridMesh(lens, ipdMm);
    Writer out(path);
    out.Put(kMeshVersionSingle);
    out.Reserved(lens);
    // Sizes here are in bytes, whereas version 1 writes element counts per mesh.
    out.Put(static_cast<uint32_t>(mesh.indices.size() * sizeof(uint16_t)));
    out.Put(static_cast<uint32_t>(mesh.vertices.size() * sizeof(DistortionMeshVertex)));
    out.PutArray(mesh.indices);
    out.PutArray(mesh.vertices);
    return out.Good();
}

// Version 1 layout: version, reserved bytes, first IPD, step and mesh count. Each mesh follows as
// a 32-bit index count, a 16-bit vertex count, then the index and vertex arrays.
bool WriteMeshVersion1(const std::string& path, const LensModel& lens, float firstIpdMm, float stepMm,
                       uint16_t count) {
    Writer out(path);
    out.Put(kMeshVersionIpdSeries);
    out.Reserved(lens);
    out.Put(firstIpdMm);
    out.Put(stepMm);
    out.Put(count);
    // Computing firstIpdMm + k * stepMm instead could round differently from this repeated sum,
    // giving IPDs that differ from the loader's.
    float ipd = firstIpdMm;  // the loader adds the step the same way
    for (uint16_t k = 0; k < count; ++k, ipd += stepMm) {
        const MeshData mesh = BuildGridMesh(lens, ipd);
        // This is a count of indices, not bytes, unlike the version 0 header.
        out.Put(static_cast<uint32_t>(mesh.indices.size()));
        out.Put(static_cast<uint16_t>(mesh.vertices.size()));
        out.PutArray(mesh.indices);
        out.PutArray(mesh.vertices);
    }
    return out.Good();
}

}  // namespace qarnix::tools
