// The overlay operations of the user interface service (slots 1-8).
#include <limits>

#include "core/log.h"
#include "framework/image.h"
#include "rendering/rendering_guard.h"
#include "ui/ui_texts.h"
#include "ui/user_interface_impl.h"

namespace qarnix {

using framework::kInvalidId;

namespace {

// Larger textures than this are refused rather than handed to the driver.
constexpr uint64_t kMaxOverlayTextureSize = 16384;

// Both sides must lie in 1..16384: 16384×1 passes, 0×8 and 16385×8 are refused; the bound also
// keeps width within 32 bits for the casts below.
bool UsableSize(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxOverlayTextureSize && height <= kMaxOverlayTextureSize;
}

}  // namespace

// Callers hold at least the service mutex; a null name finds nothing, so each caller reports it as
// not found.
OverlayRecord* VRUserInterfaceImpl::FindOverlay(const char* name) {
    if (name == nullptr) return nullptr;
    auto found = overlays_.find(name);
    return found != overlays_.end() ? found->second.get() : nullptr;
}

void VRUserInterfaceImpl::ReleaseTexture(uint32_t texture) {
    // Release reports whether the last reference went; only then is the texture removed from the
    // renderer. The invalid id counts as no texture.
    if (texture != kInvalidId && textures_.Release(texture) && renderer_ != nullptr) renderer_->RemoveTexture(texture);
}

void VRUserInterfaceImpl::InstallTexture(OverlayRecord& overlay, uint32_t texture, bool created) {
    // The old texture is released before the new one is counted, so installing the overlay's
    // current texture again could remove it; callers compare ids first.
    ReleaseTexture(overlay.textureId);
    overlay.textureId = texture;
    overlay.textureCreated = created;
    if (texture != kInvalidId) textures_.AddReference(texture);
}

uint32_t VRUserInterfaceImpl::CreateOverlay(const char* name, VROverlay** handle) {
    return Guarded(kUserInterfaceCategory, "CreateOverlay", [&]() -> uint32_t {
        if (!initialized_.load()) {
            SdkLog(kUserInterfaceCategory, LogLevel_Error, "%s", kMsgOverlayBeforeInit);
            return VRUserInterfaceError_NotInitialized;
        }
        if (name == nullptr) return VRUserInterfaceError_NotFound;
        std::lock_guard lock(mutex_);
        // Names are unique; a second create fails without touching the existing record or the
        // handle.
        if (overlays_.count(name) != 0) return VRUserInterfaceError_NameInUse;
        auto record = std::make_unique<OverlayRecord>();
        // The handle points into the record owned by the map, and each record is heap allocated,
        // so it stays valid until DestroyOverlay erases it.
        if (handle != nullptr) *handle = record.get();
        overlays_.emplace(name, std::move(record));
        return VRUserInterfaceError_None;
    }, uint32_t(VRUserInterfaceError_NotInitialized));
}

uint32_t VRUserInterfaceImpl::GetOverlayHandle(const char* name, VROverlay** handle) {
    return Guarded(kUserInterfaceCategory, "GetOverlayHandle", [&]() -> uint32_t {
        std::lock_guard lock(mutex_);
        OverlayRecord* overlay = FindOverlay(name);
        if (overlay == nullptr) return VRUserInterfaceError_NotFound;
        if (handle != nullptr) *handle = overlay;
        return VRUserInterfaceError_None;
    }, uint32_t(VRUserInterfaceError_NotFound));
}

uint32_t VRUserInterfaceImpl::DestroyOverlay(const char* name) {
    return Guarded(kUserInterfaceCategory, "DestroyOverlay", [&]() -> uint32_t {
        // Both locks, since releasing the texture may remove it from the renderer.
        Locks locks = LockAll();
        OverlayRecord* overlay = FindOverlay(name);
        if (overlay == nullptr) return VRUserInterfaceError_NotFound;
        // The reference goes before the record, while textureId can still be read.
        ReleaseTexture(overlay->textureId);
        overlays_.erase(name);
        return VRUserInterfaceError_None;
    }, uint32_t(VRUserInterfaceError_NotFound));
}

uint32_t VRUserInterfaceImpl::SetOverlayVisible(const char* name, bool visible) {
    return Guarded(kUserInterfaceCategory, "SetOverlayVisible", [&]() -> uint32_t {
        std::lock_guard lock(mutex_);
        OverlayRecord* overlay = FindOverlay(name);
        if (overlay == nullptr) return VRUserInterfaceError_NotFound;
        // Only the visible bit changes; other flags are kept.
        if (visible) overlay->flags.fetch_or(kOverlayFlagVisible);
        else overlay->flags.fetch_and(~kOverlayFlagVisible);
        return VRUserInterfaceError_None;
    }, uint32_t(VRUserInterfaceError_NotFound));
}

uint32_t VRUserInterfaceImpl::SetOverlayTexture(const char* name, const uint32_t* pixels, uint64_t width,
                                                uint32_t height, uint32_t format, uint32_t* textureId) {
    return Guarded(kUserInterfaceCategory, "SetOverlayTexture", [&]() -> uint32_t {
        // Before initialisation this reports NotFound, not NotInitialized.
        if (renderer_ == nullptr || !initialized_.load()) {
            SdkLog(kUserInterfaceCategory, LogLevel_Error, "%s", kMsgUiRendererNotInitialized);
            return VRUserInterfaceError_NotFound;
        }
        Locks locks = LockAll();
        OverlayRecord* overlay = FindOverlay(name);
        if (overlay == nullptr) {
            SdkLog(kUserInterfaceCategory, LogLevel_Error, "%s", kMsgOverlayNotFound);
            return VRUserInterfaceError_OverlayNotFound;
        }
        // Checked only after the overlay is found, so a missing overlay reports OverlayNotFound
        // even with bad pixels.
        if (format != OverlayTextureFormat_RGBA8 || !UsableSize(width, height) || pixels == nullptr)
            return VRUserInterfaceError_TextureFailed;
        // The overlay's own texture takes the new content in place; a shared one is never
        // written, the overlay gets its own instead.
        const bool reuse = overlay->textureCreated && overlay->textureWidth == width && overlay->textureHeight == height;
        // Example: an overlay whose own texture is 256×256 gets 256×256 pixels written in place;
        // 512×256 pixels make a new texture and the old one is released by InstallTexture.
        if (!reuse) {
            framework::TextureDesc desc;
            desc.width = uint32_t(width);
            desc.height = height;
            const uint32_t texture = renderer_->CreateTexture(desc);
            // On failure the overlay keeps its previous texture.
            if (texture == kInvalidId) return VRUserInterfaceError_TextureFailed;
            InstallTexture(*overlay, texture, true);
            overlay->textureWidth = uint32_t(width);
            overlay->textureHeight = height;
        }
        // The id is reported before the upload, so it is set even when UpdateTexture fails.
        if (textureId != nullptr) *textureId = overlay->textureId;
        return renderer_->UpdateTexture(overlay->textureId, pixels) ? uint32_t(VRUserInterfaceError_None)
                                                                     : uint32_t(VRUserInterfaceError_TextureFailed);
    }, uint32_t(VRUserInterfaceError_TextureFailed));
}

uint32_t VRUserInterfaceImpl::SetOverlayTextureFromFile(const char* name, const char* path) {
    return Guarded(kUserInterfaceCategory, "SetOverlayTextureFromFile", [&]() -> uint32_t {
        if (path == nullptr) return VRUserInterfaceError_ImageFailed;
        {
            Locks locks = LockAll();
            OverlayRecord* overlay = FindOverlay(name);
            if (overlay == nullptr) return VRUserInterfaceError_NotFound;
            // A texture already loaded from this path is shared rather than loaded again.
            const uint32_t shared = textures_.FileTexture(path);
            if (shared != kInvalidId) {
                // Installed as not created, so SetOverlayTexture never writes into the shared
                // texture.
                if (overlay->textureId != shared) InstallTexture(*overlay, shared, false);
                return VRUserInterfaceError_None;
            }
        }
        // The file is read without holding the renderer from the compositor.
        framework::Image image;
        if (!framework::LoadImageFile(path, &image)) return VRUserInterfaceError_ImageFailed;
        Locks locks = LockAll();
        // The overlay is looked up again, since it may have been destroyed while no lock was held.
        OverlayRecord* overlay = FindOverlay(name);
        if (overlay == nullptr) return VRUserInterfaceError_NotFound;
        uint32_t texture = textures_.FileTexture(path);  // another call may have loaded it meanwhile
        const bool loadedHere = texture == kInvalidId;
        // The image becomes a texture only when no other call registered the path meanwhile;
        // otherwise the decoded image is dropped.
        if (loadedHere && renderer_ != nullptr) texture = framework::CreateTextureFromImage(*renderer_, image);
        if (texture == kInvalidId) return VRUserInterfaceError_ImageFailed;
        if (overlay->textureId != texture) InstallTexture(*overlay, texture, false);
        // Recording the path lets later calls with the same path share this texture.
        if (loadedHere) textures_.SetFilePath(texture, path);
        return VRUserInterfaceError_None;
    }, uint32_t(VRUserInterfaceError_ImageFailed));
}

uint32_t VRUserInterfaceImpl::SetOverlayImage(const char* name, const void* pixels, uint32_t width, uint32_t height,
                                              uint32_t format) {
    return Guarded(kUserInterfaceCategory, "SetOverlayImage", [&]() -> uint32_t {
        // Every failing check here except a missing overlay reports ImageFailed.
        if (pixels == nullptr || format != OverlayTextureFormat_RGBA8 || !UsableSize(width, height))
            return VRUserInterfaceError_ImageFailed;
        Locks locks = LockAll();
        OverlayRecord* overlay = FindOverlay(name);
        if (overlay == nullptr) return VRUserInterfaceError_NotFound;
        if (renderer_ == nullptr) return VRUserInterfaceError_ImageFailed;
        framework::TextureDesc desc;
        desc.width = width;
        desc.height = height;
        // A new texture is made on each call, filled from pixels at creation.
        const uint32_t texture = renderer_->CreateTexture(desc, pixels);
        if (texture == kInvalidId) return VRUserInterfaceError_ImageFailed;
        // Marked as not created, so a later SetOverlayTexture makes a fresh texture instead of
        // writing over this one.
        InstallTexture(*overlay, texture, false);
        return VRUserInterfaceError_None;
    }, uint32_t(VRUserInterfaceError_ImageFailed));
}

bool VRUserInterfaceImpl::IntersectOverlay(const float origin[3], const float direction[3], const float* maxDistance,
                                           const char* name, float hit[2], float* distance) {
    return Guarded(kUserInterfaceCategory, "IntersectOverlay", [&] {
        if (origin == nullptr || direction == nullptr) return false;
        OverlayCorners corners;
        {
            std::lock_guard lock(mutex_);
            const OverlayRecord* overlay = FindOverlay(name);
            if (overlay == nullptr) return false;
            // The corners are copied under the lock and the ray is tested without it, so the
            // record may change or go meanwhile without affecting this test.
            corners = CornersOf(*overlay);
        }
        QuadHit quadHit;
        // hit and distance are written only on a hit, and each only when its pointer isn't null.
        if (!IntersectQuad(corners, LoadVec3(origin), LoadVec3(direction), maxDistance, &quadHit)) return false;
        if (hit != nullptr) {
            hit[0] = quadHit.u;
            hit[1] = quadHit.v;
        }
        if (distance != nullptr) *distance = quadHit.distance;
        return true;
    }, false);
}

}  // namespace qarnix
