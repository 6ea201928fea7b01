// The fixed-size message exchanged with the background process, its ids and payload records.
#pragma once

#include <cstdint>
#include <cstring>

namespace qarnix {

inline constexpr const char* kSystemPipeName = "QarnixPipe";
inline constexpr uint32_t kSystemMessageSize = 268;
inline constexpr uint32_t kSystemMessagePayloadSize = 262;
inline constexpr uint32_t kSystemPipeTimeoutMs = 1000;
// Client byte of messages not tied to a client, and the "no client id yet" value.
inline constexpr uint8_t kNoClientId = 0xFF;

enum ESystemMessageId : uint8_t {
    MsgInvalid = 0,
    MsgConnect = 1,
    MsgDisconnect = 2,
    MsgHmdTrackingState = 3,
    MsgSettingsChanged = 4,
    MsgVrStatus = 7,
    MsgHmdInfo = 8,
    MsgUpdateBounds = 9,
};

// Little-endian on the wire; this port only runs on little-endian hosts.
struct SystemMessage {
    uint32_t header = 0;
    uint8_t messageId = 0;
    uint8_t clientId = 0;
    uint8_t payload[kSystemMessagePayloadSize] = {};
};
static_assert(sizeof(SystemMessage) == kSystemMessageSize);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

// Connect request: payload byte 0 is zero, the process id sits at payload offset 4.
inline constexpr uint32_t kConnectProcessIdOffset = 4;

// Payload of a status reply.
struct VrStatusRecord {
    uint8_t status = 0;  // 0 and 4 mean not ready
    uint8_t reserved = 0;
    char version[32] = {};
};
static_assert(sizeof(VrStatusRecord) == 34);
inline constexpr uint8_t kVrStatusNotReady = 0;
inline constexpr uint8_t kVrStatusStarting = 4;
inline bool IsVrStatusReady(uint8_t status) { return status != kVrStatusNotReady && status != kVrStatusStarting; }

// Payload of an HMD information reply.
struct HmdInfoRecord {
    uint8_t flags = 0;  // bit 0: direct mode
    uint8_t reserved[3] = {};
    uint32_t leftDisplayId = 0;
    uint32_t rightDisplayId = 0;
    uint32_t singleSurfaceDisplayId = 0;  // non-zero when one surface carries both eyes
};
static_assert(sizeof(HmdInfoRecord) == 16);
inline constexpr uint8_t kHmdInfoDirectMode = 0x01;

inline SystemMessage MakeRequest(uint8_t messageId, uint8_t clientId) {
    SystemMessage message;
    message.messageId = messageId;
    message.clientId = clientId;
    return message;
}

template <typename T>
T ReadPayload(const SystemMessage& message, uint32_t offset = 0) {
    static_assert(sizeof(T) <= kSystemMessagePayloadSize);
    T value{};
    if (offset + sizeof(T) <= kSystemMessagePayloadSize) std::memcpy(&value, message.payload + offset, sizeof(T));
    return value;
}

template <typename T>
void WritePayload(SystemMessage& message, const T& value, uint32_t offset = 0) {
    static_assert(sizeof(T) <= kSystemMessagePayloadSize);
    if (offset + sizeof(T) <= kSystemMessagePayloadSize) std::memcpy(message.payload + offset, &value, sizeof(T));
}

}  // namespace qarnix
