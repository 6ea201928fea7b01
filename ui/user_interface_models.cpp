// The hardware model operations of the user interface service (slots 10-14).
#include "framework/file_system.h"
#include "rendering/rendering_guard.h"
#include "ui/ui_texts.h"
#include "core/log.h"
#include "ui/user_interface_impl.h"

namespace qarnix {

// Shared by load and reload: replace decides whether an already loaded model is refused or
// rebuilt.
uint32_t VRUserInterfaceImpl::LoadModel(const char* name, uint32_t rigidId, bool replace) {
    if (name == nullptr) return VRUserInterfaceError_NotFound;
    if (!initialized_.load() || renderer_ == nullptr) return VRUserInterfaceError_NotInitialized;
    // For example an SDK directory "X/" makes the loader look in "X/SDK_Assets/Hardware/".
    framework::SetModelDirectory(env_.sdkDirectory + kHardwareModelDirectory);
    {
        // A first name check under the service mutex alone, so a duplicate load is refused before
        // any file is read.
        std::lock_guard lock(mutex_);
        auto found = models_.find(name);
        if (!replace && found != models_.end() && found->second.loaded) return VRUserInterfaceError_NameInUse;
    }
    // Files are read without holding the renderer from the compositor.
    HardwareModelFiles files;
    if (const uint32_t result = ReadHardwareModel(name, &files); result != VRUserInterfaceError_None) {
        SdkLog(kUserInterfaceCategory, LogLevel_Error, kMsgModelLoadFailed, "LoadHardwareModel", name);
        return result;
    }
    Locks locks = LockAll();
    // operator[] may create the record; it also keeps any visibility set earlier by
    // SetHardwareModelVisible.
    HardwareModel& model = models_[name];
    if (model.loaded) {
        if (!replace) return VRUserInterfaceError_NameInUse;  // loaded by another call meanwhile
        // Reload frees the old meshes before the new ones are made, with both locks held so the
        // compositor cannot draw in between.
        ReleaseModelResources(*renderer_, &model);
    }
    // The rigid body is set before resources are made, so it stays even if that fails.
    model.rigidId = rigidId;
    if (!CreateModelResources(*renderer_, files, &model)) {
        SdkLog(kUserInterfaceCategory, LogLevel_Error, kMsgModelLoadFailed, "LoadHardwareModel", name);
        return VRUserInterfaceError_ImageFailed;
    }
    return VRUserInterfaceError_None;
}

uint32_t VRUserInterfaceImpl::LoadHardwareModel(const char* name, uint32_t rigidId) {
    return Guarded(kUserInterfaceCategory, "LoadHardwareModel", [&] { return LoadModel(name, rigidId, false); },
                   uint32_t(VRUserInterfaceError_NotFound));
}

uint32_t VRUserInterfaceImpl::ReloadHardwareModel(const char* name, uint32_t rigidId) {
    return Guarded(kUserInterfaceCategory, "ReloadHardwareModel", [&] { return LoadModel(name, rigidId, true); },
                   uint32_t(VRUserInterfaceError_NotFound));
}

uint32_t VRUserInterfaceImpl::SetHardwareModelRigidBody(const char* name, uint32_t rigidId) {
    return Guarded(kUserInterfaceCategory, "SetHardwareModelRigidBody", [&]() -> uint32_t {
        if (name == nullptr) return VRUserInterfaceError_NotFound;
        std::lock_guard lock(mutex_);
        // operator[] makes an unloaded record when the name is new; LoadModel later overwrites
        // rigidId with its own argument.
        models_[name].rigidId = rigidId;
        return VRUserInterfaceError_None;
    }, uint32_t(VRUserInterfaceError_NotFound));
}

uint32_t VRUserInterfaceImpl::SetHardwareModelVisible(const char* name, bool visible) {
    return Guarded(kUserInterfaceCategory, "SetHardwareModelVisible", [&]() -> uint32_t {
        if (name == nullptr) return VRUserInterfaceError_NotFound;
        std::lock_guard lock(mutex_);
        // The setting survives until the model is unloaded, and also applies to a model loaded
        // later under this name.
        models_[name].visible = visible;
        return VRUserInterfaceError_None;
    }, uint32_t(VRUserInterfaceError_NotFound));
}

uint32_t VRUserInterfaceImpl::UnloadHardwareModel(const char* name) {
    return Guarded(kUserInterfaceCategory, "UnloadHardwareModel", [&]() -> uint32_t {
        if (name == nullptr) return VRUserInterfaceError_NotFound;
        // Both locks, since the model's renderer resources are released here.
        Locks locks = LockAll();
        auto found = models_.find(name);
        if (found == models_.end()) return VRUserInterfaceError_NotFound;
        if (renderer_ != nullptr) ReleaseModelResources(*renderer_, &found->second);
        // Erasing drops the visibility and rigid body too.
        models_.erase(found);
        return VRUserInterfaceError_None;
    }, uint32_t(VRUserInterfaceError_NotFound));
}

}  // namespace qarnix
