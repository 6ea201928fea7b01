// Texture reference counts and the path map of file textures.
#include "ui/texture_registry.h"

namespace qarnix {

namespace {
constexpr uint32_t kNoTexture = 0xFFFFFFFFu;
}

// operator[] inserts a count of 0 and the increment makes it 1, so the first reference registers
// the texture.
void TextureRegistry::AddReference(uint32_t texture) { ++counts_[texture]; }

// An unknown texture returns false. Only the reference that brings the count to 0 erases it, and
// it then scans every path, since several paths may name the same texture.
bool TextureRegistry::Release(uint32_t texture) {
    auto found = counts_.find(texture);
    if (found == counts_.end()) return false;
    if (--found->second > 0) return false;
    counts_.erase(found);
    for (auto file = files_.begin(); file != files_.end();) {
        if (file->second == texture) file = files_.erase(file);
        else ++file;
    }
    return true;
}

uint32_t TextureRegistry::Count(uint32_t texture) const {
    auto found = counts_.find(texture);
    return found == counts_.end() ? 0 : found->second;
}

uint32_t TextureRegistry::FileTexture(const std::string& path) const {
    auto found = files_.find(path);
    return found == files_.end() ? kNoTexture : found->second;
}

void TextureRegistry::SetFilePath(uint32_t texture, const std::string& path) { files_[path] = texture; }

// Ids come out in ascending order with their counts discarded, so the caller removes each texture
// once, however many references it had.
std::vector<uint32_t> TextureRegistry::TakeAll() {
    std::vector<uint32_t> all;
    for (const auto& [texture, count] : counts_) all.push_back(texture);
    counts_.clear();
    files_.clear();
    return all;
}

}  // namespace qarnix
