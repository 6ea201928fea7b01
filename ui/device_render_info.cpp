// The ".ri" loader: path rules, and the contents read with every count checked against the
// bytes that are left.
#include "ui/device_render_info.h"

#include <cstring>

#include "core/log.h"
#include "framework/file_system.h"
#include "ui/ui_texts.h"

namespace qarnix {

namespace {

// Reads forward through the file's bytes; every read is checked against what is left.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Never underflows: Bytes advances position_ only after checking the read fits, so position_
    // never exceeds size_.
    size_t Remaining() const { return size_ - position_; }
    bool U32(uint32_t* value) { return Bytes(value, sizeof *value); }
    bool I32(int32_t* value) { return Bytes(value, sizeof *value); }
    // Fails without moving when the read would pass the end. A zero-byte read succeeds and skips
    // memcpy, so an empty vector's possibly null data() is never handed to it.
    bool Bytes(void* out, size_t bytes) {
        if (bytes > Remaining()) return false;
        if (bytes > 0) std::memcpy(out, data_ + position_, bytes);
        position_ += bytes;
        return true;
    }
    template <typename T>
    bool Array(std::vector<T>* out, uint64_t count) {
        // Compares by division so that count * sizeof(T) cannot overflow. With 100 bytes left and
        // a 4-byte T, at most 25 elements are allowed.
        if (count > Remaining() / sizeof(T)) return false;
        out->resize(size_t(count));
        return Bytes(out->data(), size_t(count) * sizeof(T));
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Logs the file and the failing part, then returns Malformed, so every failure in Parse is a
// single return.
RenderInfoStatus Malformed(const std::string& what, const char* part) {
    SdkLog(kDeviceUtilsCategory, LogLevel_Error, kMsgRiMalformed, what.c_str(), part);
    return RenderInfoStatus::Malformed;
}

bool ReadMesh(Reader& reader, RenderInfoMesh* mesh) {
    if (!reader.U32(&mesh->firstWord) || !reader.U32(&mesh->vertexCount) || !reader.U32(&mesh->indexCount))
        return false;
    // Both counts against the bytes left before anything is allocated.
    const uint64_t body = 4ull * mesh->indexCount + uint64_t(kRiBytesPerVertex) * mesh->vertexCount;
    if (body > reader.Remaining()) return false;
    const uint64_t v = mesh->vertexCount;
    // Reads in file order: indices, then per vertex 2 texture coordinates and 3 components each of
    // position, normal, tangent and binormal.
    return reader.Array(&mesh->indices, mesh->indexCount) && reader.Array(&mesh->texCoords, 2 * v) &&
           reader.Array(&mesh->positions, 3 * v) && reader.Array(&mesh->normals, 3 * v) &&
           reader.Array(&mesh->tangents, 3 * v) && reader.Array(&mesh->binormals, 3 * v);
}

// Refuses any index at or beyond vertexCount; an empty index list passes.
bool IndicesInRange(const RenderInfoMesh& mesh) {
    for (uint32_t index : mesh.indices)
        if (index >= mesh.vertexCount) return false;
    return true;
}

bool ReadTexture(Reader& reader, RenderInfoTexture* texture) {
    // The whole fixed-size record is copied first, and the name is then read from inside it.
    if (!reader.Bytes(texture->record.data(), kRiTextureRecordSize)) return false;
    const char* name = reinterpret_cast<const char*>(texture->record.data());
    const size_t length = strnlen(name, kRiImageNameSize);
    // A name that fills all kRiImageNameSize bytes without a zero byte is refused.
    if (length == kRiImageNameSize) return false;
    texture->imageName.assign(name, length);
    // The values follow the name field inside the record.
    std::memcpy(texture->values, texture->record.data() + kRiImageNameSize, sizeof texture->values);
    return true;
}

}  // namespace

// A null directory means the framework's model directory, and a separator is added only when one
// is missing. Example: "models" and "hmd" give "models/hmd.ri". Results of kRiPathLimit characters
// or more are refused.
bool DeviceRenderInfo::PathFor(const char* deviceName, const char* directory, std::string* path) {
    std::string result = directory != nullptr ? directory : framework::ModelDirectory();
    if (!result.empty() && result.back() != '/' && result.back() != '\\') result += '/';
    result += deviceName != nullptr ? deviceName : "";
    result += ".ri";
    if (result.size() >= kRiPathLimit) return false;
    *path = std::move(result);
    return true;
}

RenderInfoStatus DeviceRenderInfo::Load(const char* deviceName, RenderInfo* out, const char* directory) {
    *out = RenderInfo{};
    std::string path;
    if (!PathFor(deviceName, directory, &path)) {
        SdkLog(kDeviceUtilsCategory, LogLevel_Error, "%s", kMsgRiPathTooLong);
        return RenderInfoStatus::PathTooLong;
    }
    std::vector<uint8_t> data;
    // A file that cannot be read is reported as Missing without a log line, unlike a malformed
    // one.
    if (!framework::ReadWholeFile(path, &data)) return RenderInfoStatus::Missing;
    return Parse(data.data(), data.size(), path, out);
}

RenderInfoStatus DeviceRenderInfo::Parse(const uint8_t* data, size_t size, const std::string& what, RenderInfo* out) {
    *out = RenderInfo{};
    Reader reader(data, size);
    uint32_t unused = 0;
    int32_t meshCount = 0, textureCount = 0;
    // The header has four 32-bit words; the first and third are read into unused and ignored.
    if (!reader.U32(&unused) || !reader.I32(&meshCount) || !reader.U32(&unused) || !reader.I32(&textureCount))
        return Malformed(what, "its header is cut short");
    if (meshCount < 0) return Malformed(what, "its mesh count is negative");
    if (textureCount < 0) return Malformed(what, "its texture count is negative");
    // Every mesh takes at least its 12-byte header: a count beyond that is refused unread.
    if (uint64_t(meshCount) * kRiMeshHeaderSize > reader.Remaining()) return Malformed(what, "its meshes run past the end of the file");

    // Filled in a local and moved into out only once everything has parsed, so out stays empty on
    // any failure.
    RenderInfo info;
    info.meshes.resize(size_t(meshCount));
    for (RenderInfoMesh& mesh : info.meshes) {
        if (!ReadMesh(reader, &mesh)) return Malformed(what, "its meshes run past the end of the file");
        if (!IndicesInRange(mesh)) return Malformed(what, "an index is past its mesh's vertices");
    }
    // The same up-front bound as for the meshes, before the texture records are allocated.
    if (uint64_t(textureCount) * kRiTextureRecordSize > reader.Remaining()) return Malformed(what, "its texture records run past the end of the file");
    info.textures.resize(size_t(textureCount));
    for (RenderInfoTexture& texture : info.textures)
        if (!ReadTexture(reader, &texture)) return Malformed(what, "an image name has no terminator");
    *out = std::move(info);
    return RenderInfoStatus::Loaded;
}

}  // namespace qarnix
