// VRSettingsImpl: the IVRSettings store with its defaults and user layers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "qarnix/settings.h"

namespace qarnix {

class VRSettingsImpl final : public IVRSettings {
public:
    VRSettingsImpl() = default;
    ~VRSettingsImpl() override = default;

    EVRSettingsError LoadJson(const char* json) noexcept override;
    bool GetErrorString(EVRSettingsError error, char* buffer, uint32_t bufferSize) noexcept override;
    bool RemoveSetting(const char* key) noexcept override;
    SettingSource GetBool(const char* key, bool* value) noexcept override;
    SettingSource GetInt32(const char* key, int32_t* value) noexcept override;
    SettingSource GetFloat(const char* key, float* value) noexcept override;
    SettingSource GetString(const char* key, char* value) noexcept override;
    SettingSource GetFloat4(const char* key, float* value) noexcept override;
    void SetBool(const char* key, bool value) noexcept override;
    void SetInt32(const char* key, int32_t value) noexcept override;
    void SetFloat(const char* key, float value) noexcept override;
    void SetString(const char* key, const char* value) noexcept override;
    EVRSettingsError Dump(char* buffer, uint64_t* size) noexcept override;
    EVRSettingsError CommitSettings() noexcept override;
    SettingSource GetString(const char* key, char* value, uint32_t valueSize) noexcept override;

    // As LoadJson, for the defaults layer.
    EVRSettingsError LoadDefaults(const char* json) noexcept;

    // Counts the writes (every set, remove and load, successful or not), so that a reader
    // can keep a value it read until the store changes.
    uint64_t Generation() const { return generation_.value.load(std::memory_order_acquire); }

    // The user layer as compact JSON text.
    std::string DumpUserLayer() const;

    // Which layer a lookup reads; used by the typed getters.
    const nlohmann::json& DefaultsLayer() const { return defaults_; }
    const nlohmann::json& UserLayer() const { return user_; }

private:
    template <typename Accept>
    SettingSource Find(const char* key, const char* typeName, Accept&& accept) noexcept;
    template <typename Value>
    void Set(const char* key, Value&& value) noexcept;

    // Counts a write when the write is done: a reader that saw the old count reads again.
    struct ChangeScope {
        explicit ChangeScope(VRSettingsImpl& store) : store_(store) {}
        ~ChangeScope() { store_.generation_.value.fetch_add(1, std::memory_order_acq_rel); }
        VRSettingsImpl& store_;
    };
    // The store stays copyable: a copy starts counting afresh, and assigning over a store
    // counts as one more change of it.
    struct ChangeCount {
        ChangeCount() = default;
        ChangeCount(const ChangeCount&) {}
        ChangeCount& operator=(const ChangeCount&) {
            value.fetch_add(1, std::memory_order_acq_rel);
            return *this;
        }
        std::atomic<uint64_t> value{0};
    };

    nlohmann::json defaults_;
    nlohmann::json user_;
    ChangeCount generation_;
};

}  // namespace qarnix
