// The YEI 3-Space serial protocol as the reader speaks it: command packets with their
// checksums, the programming sequence, and the big-endian stream packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tracking/imu/imu_pipeline.h"

namespace qarnix::imu {

inline constexpr uint8_t kYeiNoResponseHeader = 0xF7;
inline constexpr uint8_t kYeiWithResponseHeader = 0xF9;

inline constexpr uint8_t kYeiStartStreaming = 0x55;
inline constexpr uint8_t kYeiStopStreaming = 0x56;
inline constexpr uint8_t kYeiSetTimestamp = 0x5F;

inline constexpr size_t kYeiResponseHeaderSize = 4;  // the header carries the timestamp alone
inline constexpr size_t kYeiPacketSize = 40;
inline constexpr size_t kYeiPacketWithOrientationSize = 56;

// Sum of the command and data bytes, modulo 256.
uint8_t YeiChecksum(uint8_t command, const uint8_t* data, size_t size);

// start byte, command, data, checksum.
std::vector<uint8_t> YeiCommand(uint8_t start, uint8_t command, std::initializer_list<uint8_t> data = {});

// The commands that program the sensor's streaming, in the order they are sent.
std::vector<std::vector<uint8_t>> YeiProgrammingCommands(uint8_t sensorFilterMode, uint8_t constantByte,
                                                         uint32_t streamPeriodUs);

// The sensor's filter mode for an E_YEI_FILTER value (its own filter only for 2 to 4).
uint8_t YeiSensorFilterMode(int32_t filter);

// 40 bytes when the sensor filters nothing itself (mode 0), 56 with its orientation.
size_t YeiPacketSize(uint8_t sensorFilterMode);

// Decodes one stream packet of YeiPacketSize(mode) bytes. Without an orientation in the
// packet the sample's orientation is identity.
ImuSample DecodeYeiPacket(const uint8_t* packet, size_t size);

}  // namespace qarnix::imu
