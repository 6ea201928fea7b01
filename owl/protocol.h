// OWL wire format: the 16-byte message header, type ids and the binary records.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace OWL {

static_assert(std::endian::native == std::endian::little, "records are copied as they arrive (little-endian)");

inline constexpr size_t kHeaderSize = 16;
// Message id that stands for "no id": an item carrying its name instead.
inline constexpr uint16_t kNoId = 65535;
// Ids above this mark frame members: (frame id << 8) | member id.
inline constexpr uint16_t kMaxStandaloneId = 255;
inline constexpr int kFrameIdShift = 8;
inline constexpr uint16_t kMemberIdMask = 0xFF;
// A frame holds at most one member per member id; more are a broken or hostile stream.
inline constexpr size_t kMaxFrameMembers = size_t(kMemberIdMask) + 1;
// Largest payload accepted from the network; a bigger size is a corrupt or hostile header.
inline constexpr uint32_t kMaxPayloadSize = 1u << 20;

inline constexpr uint16_t kBasePort = 8000;           // TCP 8000 + N
inline constexpr uint16_t kBroadcastBasePort = 8500;  // UDP broadcast 8500 + N (streaming mode 3)
inline constexpr uint16_t kScanPort = 8998;           // discovery
inline constexpr int kProtocolVersion = 2;

// Type ids of the header's type byte and of every value.
namespace TypeId {
inline constexpr uint16_t Empty = 0;
inline constexpr uint16_t Text = 1;
inline constexpr uint16_t Int = 2;
inline constexpr uint16_t Float = 3;
inline constexpr uint16_t Error = 127;
inline constexpr uint16_t Frame = 128;
inline constexpr uint16_t Cameras = 129;
inline constexpr uint16_t Peaks = 130;
inline constexpr uint16_t Planes = 131;
inline constexpr uint16_t Markers = 132;
inline constexpr uint16_t Rigids = 133;
inline constexpr uint16_t Inputs = 134;
inline constexpr uint16_t MarkerInfo = 135;
inline constexpr uint16_t TrackerInfo = 136;
inline constexpr uint16_t FilterInfo = 137;
inline constexpr uint16_t DeviceInfo = 138;
}  // namespace TypeId

// Fixed message ids the transport itself understands (streaming mode announcements).
inline constexpr uint16_t kInitializeId = 4;
inline constexpr uint16_t kDoneId = 5;
inline constexpr uint16_t kStreamingId = 6;
inline constexpr int kStreamingBroadcast = 3;

struct Header {
    uint16_t id = 0;
    uint8_t type = 0;
    uint8_t checksum = 0;
    uint32_t size = 0;
    int64_t time = 0;
};
static_assert(sizeof(Header) == kHeaderSize);

// The checksum makes bytes 0..7 sum to 0 modulo 256.
inline uint8_t HeaderChecksum(const Header& h) {
    uint8_t bytes[8];
    std::memcpy(bytes, &h, 8);
    uint8_t sum = 0;
    for (int i = 0; i < 8; ++i)
        if (i != 3) sum = uint8_t(sum + bytes[i]);
    return uint8_t(-sum);
}

inline bool HeaderChecksumValid(const uint8_t* raw) {
    uint8_t sum = 0;
    for (int i = 0; i < 8; ++i) sum = uint8_t(sum + raw[i]);
    return sum == 0;
}

inline Header ReadHeader(const uint8_t* raw) {
    Header h;
    std::memcpy(&h, raw, kHeaderSize);
    return h;
}

// Fills the checksum and writes the 16 bytes.
inline void WriteHeader(uint8_t* out, uint16_t id, uint8_t type, uint32_t size, int64_t time) {
    Header h;
    h.id = id;
    h.type = type;
    h.size = size;
    h.time = time;
    h.checksum = HeaderChecksum(h);
    std::memcpy(out, &h, kHeaderSize);
}

// Appends one whole message: header, then the payload's size bytes.
inline void AppendMessage(std::vector<uint8_t>& out, uint16_t id, uint8_t type, int64_t time, const void* payload,
                          uint32_t size) {
    size_t at = out.size();
    out.resize(at + kHeaderSize + size);
    WriteHeader(out.data() + at, id, type, size, time);
    if (size) std::memcpy(out.data() + at + kHeaderSize, payload, size);
}

inline constexpr int kPoseFloats = 7;  // position x, y, z, orientation w, x, y, z

struct Camera {
    uint32_t id = 0;
    uint32_t flags = 0;
    float pose[kPoseFloats] = {0, 0, 0, 1, 0, 0, 0};
    float cond = 0;
};
static_assert(sizeof(Camera) == 40);

struct Rigid {
    uint32_t id = 0;
    uint32_t flags = 0;
    int64_t time = 0;
    float pose[kPoseFloats] = {0, 0, 0, 1, 0, 0, 0};
    float cond = 0;
};
static_assert(sizeof(Rigid) == 48);

// Types 130 and 132: kept as they arrive.
struct Record32 {
    uint8_t bytes[32] = {};
};
static_assert(sizeof(Record32) == 32);

}  // namespace OWL
