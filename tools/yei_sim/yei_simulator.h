// A simulated YEI 3-Space sensor on a terminal: it answers the command packets of the serial
// protocol (checking their checksums and recording what it received) and streams big-endian
// packets with the programmed slots and period, its timestamps in microseconds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/yei_sim/motion_script.h"
#include "tools/yei_sim/sensor_model.h"

namespace qarnix::yeisim {

struct ReceivedCommand {
    uint8_t start = 0;    // 0xF7 or 0xF9
    uint8_t command = 0;
    std::vector<uint8_t> data;
    uint8_t checksum = 0;
    bool checksumOk = false;
    bool known = false;   // a command this simulator understands (its data length is known)
    std::vector<uint8_t> bytes;  // the whole packet as received
};

class YeiSimulator {
public:
    YeiSimulator(std::unique_ptr<MotionScript> motion, const SensorNoise& noise = {});
    ~YeiSimulator();
    YeiSimulator(const YeiSimulator&) = delete;
    YeiSimulator& operator=(const YeiSimulator&) = delete;

    // Creates a pseudo-terminal; the client opens TerminalPath().
    bool OpenPty(std::string* error);
    // Speaks on an existing terminal device (for example one end of a terminal pair).
    bool Attach(const std::string& path, std::string* error);
    const std::string& TerminalPath() const { return terminalPath_; }

    // Paced: packets follow the wall clock at the programmed period. Unpaced: timestamps still
    // advance by the period, but packets go out as fast as the terminal takes them.
    void SetPaced(bool paced) { paced_ = paced; }
    // Ends each stream after this many packets (0: no limit).
    void SetPacketLimit(uint64_t packets) { packetLimit_ = packets; }
    // Splits the outgoing bytes into writes of these sizes, in turn (empty: as they come).
    void SetWriteChunks(std::vector<size_t> sizes) { chunks_ = std::move(sizes); }
    // Prints a line for every command received.
    void SetCommandLog(FILE* log) { log_ = log; }

    bool Start();
    void Stop();

    std::vector<ReceivedCommand> Received() const;
    uint64_t PacketsSent() const;
    bool IsStreaming() const;
    // Where the sensor clock stood when the latest stream started: its wall-clock time (µs of
    // the monotonic clock) and its sensor time stamp (µs). Paced, the packet stamped T was
    // sampled at hostUs + (T − sensorUs). False before any stream.
    bool StreamOrigin(uint64_t* hostUs, uint32_t* sensorUs) const;
    // Bounded waits for the service thread to reach a count.
    bool WaitForCommands(size_t count, int timeoutMs) const;
    bool WaitForPackets(uint64_t count, int timeoutMs) const;
    bool WaitForStreamEnd(int timeoutMs) const;

    // Period used when the programmed interval is 0 (the sensor's fastest rate).
    static constexpr uint32_t kFastestPeriodUs = 1000;

private:
    void Run();
    void Parse();
    void Execute(const ReceivedCommand& c);
    void QueueResponseHeader();
    void QueuePacket();
    void FlushOutput();
    uint32_t PeriodUs() const;
    uint64_t NowUs() const;
    int PollTimeoutMs() const;

    std::unique_ptr<MotionScript> motion_;
    SensorModel sensor_;
    std::string terminalPath_;
    int fd_ = -1;          // our end
    int keepOpenFd_ = -1;  // the client's end, held so our reads never see a hang-up
    bool paced_ = true;
    uint64_t packetLimit_ = 0;
    std::vector<size_t> chunks_;
    size_t chunkIndex_ = 0;
    FILE* log_ = nullptr;

    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;

    // Sensor state, owned by the service thread; what other threads read is changed under mutex_.
    std::vector<uint8_t> in_, out_;
    std::vector<ReceivedCommand> received_;
    uint8_t headerBits_ = 0;
    uint8_t slots_[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint32_t intervalUs_ = 0;
    uint8_t filterMode_ = 0;
    bool streaming_ = false;
    bool streamHeader_ = false;
    uint64_t streamPackets_ = 0;
    uint64_t packetsQueued_ = 0;
    uint64_t packetsSent_ = 0;
    uint32_t timestampUs_ = 0;     // sensor clock at timestampBase_
    uint64_t timestampBase_ = 0;   // wall clock (µs) of the last clock set, paced mode
    uint64_t nextPacketUs_ = 0;    // wall clock of the next packet, paced mode
    uint64_t originHostUs_ = 0;    // guarded by mutex_: StreamOrigin
    uint32_t originSensorUs_ = 0;
    bool originSet_ = false;
    double motionSeconds_ = 0.0;
};

}  // namespace qarnix::yeisim
