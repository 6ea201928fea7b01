// Serial ports on termios: opening a terminal device exclusively, line settings, reads and
// writes with time-outs, and finding a device by its /dev/serial/by-id name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qarnix::platform {

struct SerialSettings {
    uint32_t baud = 115200;
    uint8_t xonChar = 0x11;
    uint8_t xoffChar = 0x13;
    // Reads wait at most readConstantMs + readPerByteMs × requested bytes for the first bytes,
    // then return what has arrived; writes give up after the same kind of budget.
    uint32_t readConstantMs = 200;
    uint32_t readPerByteMs = 10;
    uint32_t writeConstantMs = 200;
    uint32_t writePerByteMs = 10;
};

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens an existing terminal device for reading and writing, not shared with other
    // openers. False (errno kept) when it does not exist or is not a terminal.
    bool Open(const std::string& devicePath);
    // Raw 8 data bits, no parity, one stop bit, no flow control, at the given speed.
    bool Configure(const SerialSettings& settings);
    // Opens the device again (after it hung up) with the line settings it had. The wake-up of
    // InterruptReads stays as it is, so another thread may go on signalling it meanwhile.
    bool Reopen(const std::string& devicePath);
    // Writes all bytes; false when the port fails or stays full past the write budget.
    bool Write(const uint8_t* data, size_t size);
    // Bytes read (1..size), 0 when nothing arrived within the read budget or the wait was
    // interrupted, −1 on an error (for example the other end hung up).
    long Read(uint8_t* data, size_t size);
    // Wakes a Read waiting on another thread (it returns 0) and keeps later waits short until
    // the port is closed; lets a reader thread stop without sitting out its time-out.
    void InterruptReads();
    // Waits until written bytes are out (the flush of the design).
    void Drain();
    // Drops what is queued in both directions (the purge of the design).
    void Purge();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    int wakeFd_ = -1;  // eventfd that InterruptReads signals
    SerialSettings settings_;
};

// The device path of a port name: names without a '/' are taken below /dev/.
std::string SerialDevicePath(const std::string& portName);

// The first entry (in name order) of directory whose name contains fragment, as a full
// path; empty when there is none or the directory cannot be read.
std::string FindSerialDeviceById(const std::string& fragment, const std::string& directory = "/dev/serial/by-id");

}  // namespace qarnix::platform
