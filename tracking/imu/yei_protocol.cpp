// Command packets, the programming sequence and stream packet decoding of the YEI sensor.
#include "tracking/imu/yei_protocol.h"

#include <cstring>

namespace qarnix::imu {

namespace {

constexpr uint8_t kSetResponseHeader = 0xDD;
constexpr uint8_t kSetFilterMode = 0x7B;
constexpr uint8_t kSetStreamSlots = 0x50;
constexpr uint8_t kSetStreamTiming = 0x52;
constexpr uint8_t kSlotAllCorrectedData = 0x25;  // gyroscope, accelerometer, magnetometer
constexpr uint8_t kSlotOrientation = 0x00;       // orientation quaternion
constexpr uint8_t kSlotEmpty = 0xFF;
// The last data byte of kSetResponseHeader. It makes the 4-byte response header carry the
// timestamp alone.
constexpr uint8_t kResponseHeaderTimestamp = 0x02;

// Sensor filter modes by E_YEI_FILTER: Madgwick and Mahony run here (0), QComp 2, QGrad 3, Kalman 1.
constexpr uint8_t kSensorFilterModes[] = {0, 0, 2, 3, 1};

// Big-endian: the bytes 00 00 01 02 give 258.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// memcpy moves the bit pattern into a float, which the language defines where a pointer cast would
// not.
float ReadFloat(const uint8_t* p) {
    const uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

Vec3 ReadVec(const uint8_t* p) { return {ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8)}; }

}  // namespace

// Summed in an unsigned int and cut to its low byte. Command 0xDD with data 00 00 00 02 gives
// 0xDF. The start byte is not included.
uint8_t YeiChecksum(uint8_t command, const uint8_t* data, size_t size) {
    unsigned sum = command;
    for (size_t i = 0; i < size; ++i) sum += data[i];
    return uint8_t(sum);
}

std::vector<uint8_t> YeiCommand(uint8_t start, uint8_t command, std::initializer_list<uint8_t> data) {
    // Three more bytes than the data: the start byte, the command and the checksum.
    std::vector<uint8_t> bytes(data.size() + 3);
    bytes[0] = start;
    bytes[1] = command;
    size_t i = 2;
    for (uint8_t b : data) bytes[i++] = b;
    bytes[i] = YeiChecksum(command, data.begin(), data.size());
    return bytes;
}

std::vector<std::vector<uint8_t>> YeiProgrammingCommands(uint8_t mode, uint8_t constantByte, uint32_t periodUs) {
    const uint8_t f7 = kYeiNoResponseHeader;
    // The period goes out most significant byte first, so 10000 µs is sent as 00 00 27 10.
    const uint8_t p0 = uint8_t(periodUs >> 24), p1 = uint8_t(periodUs >> 16), p2 = uint8_t(periodUs >> 8),
                  p3 = uint8_t(periodUs);
    // 0xF0, 0xF1, 0x79, 0x7D, 0x7E and 0x74 are sensor configuration the stream relies on,
    // sent with exactly these values.
    return {
        YeiCommand(f7, kYeiStopStreaming),
        YeiCommand(f7, kSetResponseHeader, {0x00, 0x00, 0x00, kResponseHeaderTimestamp}),
        YeiCommand(f7, 0xF0, {0x00}),
        YeiCommand(f7, 0xF1, {0x00}),
        YeiCommand(f7, kSetFilterMode, {mode}),
        YeiCommand(f7, 0x79, {0x00}),
        YeiCommand(f7, 0x7D, {0x01}),
        YeiCommand(f7, 0x7E, {0x01}),
        YeiCommand(f7, 0x74, {constantByte}),
        YeiCommand(f7, kSetStreamSlots,
                   {kSlotAllCorrectedData, mode != 0 ? kSlotOrientation : kSlotEmpty, kSlotEmpty, kSlotEmpty,
                    kSlotEmpty, kSlotEmpty, kSlotEmpty, kSlotEmpty}),
        // interval, duration (for ever), delay
        YeiCommand(f7, kSetStreamTiming, {p0, p1, p2, p3, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}),
    };
}

// sizeof counts the elements because they are single bytes. A negative or too-large filter value
// gives mode 0.
uint8_t YeiSensorFilterMode(int32_t filter) {
    return filter >= 0 && filter < int32_t(sizeof kSensorFilterModes) ? kSensorFilterModes[filter] : 0;
}

// Follows the same mode != 0 test that puts the orientation slot into the stream slots.
size_t YeiPacketSize(uint8_t mode) { return mode != 0 ? kYeiPacketWithOrientationSize : kYeiPacketSize; }

// Layout: the timestamp header at 0, then three big-endian floats each for gyroscope at 4,
// accelerometer at 16 and magnetometer at 28, then the orientation's four floats at 40 to 55. size
// decides only whether the orientation is read, so p must hold at least 40 bytes.
ImuSample DecodeYeiPacket(const uint8_t* p, size_t size) {
    ImuSample s;
    s.timestampUs = ReadU32(p);
    s.gyro = ReadVec(p + 4);
    s.accel = ReadVec(p + 16);
    s.magn = ReadVec(p + 28);
    if (size >= kYeiPacketWithOrientationSize)
        s.orientation = {ReadFloat(p + 40), ReadFloat(p + 44), ReadFloat(p + 48), ReadFloat(p + 52)};
    return s;
}

}  // namespace qarnix::imu
