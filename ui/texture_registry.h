// Reference counts of the textures overlays show, and the textures loaded from files, shared
// by path. The registry only counts: the caller removes a texture through the renderer when
// its last reference goes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qarnix {

class TextureRegistry {
public:
    // The first reference registers the texture with count 1.
    void AddReference(uint32_t texture);
    // True when that was the last reference (its path, if any, is forgotten too).
    bool Release(uint32_t texture);
    uint32_t Count(uint32_t texture) const;

    // The texture loaded from a path, or all ones.
    uint32_t FileTexture(const std::string& path) const;
    // Names the path of a registered texture.
    void SetFilePath(uint32_t texture, const std::string& path);

    // Every texture, forgetting them all.
    std::vector<uint32_t> TakeAll();
    bool Empty() const { return counts_.empty(); }

private:
    std::map<uint32_t, uint32_t> counts_;
    std::map<std::string, uint32_t> files_;
};

}  // namespace qarnix
