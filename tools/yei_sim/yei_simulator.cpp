// The simulated sensor's service thread: command parsing, responses and streaming.
#include "tools/yei_sim/yei_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace qarnix::yeisim {

namespace {

// A command starting with 0xF9 gets the response header before its reply data; one starting with
// 0xF7 gets none.
constexpr uint8_t kStartNoHeader = 0xF7;
constexpr uint8_t kStartWithHeader = 0xF9;

// Commands the simulator understands, with their data lengths.
enum : uint8_t {
    // These command codes double as stream slot codes, which QueuePacket matches.
    kCmdTaredOrientation = 0x00,  // also the slot of the orientation quaternion
    kCmdAllCorrectedData = 0x25,  // also the slot of gyroscope, accelerometer, magnetometer
    kCmdSetStreamSlots = 0x50,
    kCmdSetStreamTiming = 0x52,
    kCmdStartStreaming = 0x55,
    kCmdStopStreaming = 0x56,
    kCmdSetTimestamp = 0x5F,
    kCmdSetFilterMode = 0x7B,
    kCmdSetHeaderBits = 0xDD,
};
// The bit of the configured header word that adds a 4-byte timestamp in front of responses.
constexpr uint8_t kHeaderTimestampBit = 0x02;
// The first slot holding this value ends the slot list.
constexpr uint8_t kSlotEmpty = 0xFF;

struct CommandInfo {
    uint8_t command;
    size_t dataLength;
    const char* name;
};
// dataLength tells Parse how many bytes follow the command before the checksum. A command not
// listed is taken to have no data and is recorded as unknown.
constexpr CommandInfo kCommands[] = {
    {kCmdStopStreaming, 0, "stop streaming"},
    {kCmdStartStreaming, 0, "start streaming"},
    {kCmdSetHeaderBits, 4, "set response header"},
    {0xF0, 1, "configuration 0xF0"},
    {0xF1, 1, "configuration 0xF1"},
    {kCmdSetFilterMode, 1, "set filter mode"},
    {0x79, 1, "configuration 0x79"},
    {0x7D, 1, "configuration 0x7D"},
    {0x7E, 1, "configuration 0x7E"},
    {0x74, 1, "configuration 0x74"},
    {kCmdSetStreamSlots, 8, "set stream slots"},
    {kCmdSetStreamTiming, 12, "set stream timing"},
    {kCmdSetTimestamp, 4, "set timestamp"},
};

const CommandInfo* FindCommand(uint8_t command) {
    for (const auto& c : kCommands)
        if (c.command == command) return &c;
    return nullptr;
}

// The protocol's integers are big-endian, most significant byte first.
uint32_t BigEndianU32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The value is narrowed to float, and its 4 bytes of bit pattern are sent big-endian.
void PutFloat(std::vector<uint8_t>& out, double v) {
    const float f = float(v);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(out, bits);
}

// Each vector is 12 bytes, in the order x, y, z.
void PutVec(std::vector<uint8_t>& out, Vec3d v) {
    PutFloat(out, v.x);
    PutFloat(out, v.y);
    PutFloat(out, v.z);
}

}  // namespace

// A null script falls back to still motion, so motion_ is never null.
YeiSimulator::YeiSimulator(std::unique_ptr<MotionScript> motion, const SensorNoise& noise)
    : motion_(motion ? std::move(motion) : MakeStillMotion()), sensor_(noise) {}

// Stop joins the service thread before the descriptors it uses are closed.
YeiSimulator::~YeiSimulator() {
    Stop();
    if (fd_ >= 0) close(fd_);
    if (keepOpenFd_ >= 0) close(keepOpenFd_);
}

// The terminal starts in raw mode at 115200 baud. Only the master side is made non-blocking for
// the service thread, and the slave descriptor is kept until destruction.
bool YeiSimulator::OpenPty(std::string* error) {
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        if (error) *error = std::string("openpty failed: ") + std::strerror(errno);
        return false;
    }
    // Close-on-exec keeps both ends out of any child processes.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fd_ = master;
    keepOpenFd_ = slave;
    terminalPath_ = name;
    return true;
}

// Raw mode is applied only when the path is a terminal, because tcgetattr fails on other files;
// the open still succeeds for them.
bool YeiSimulator::Attach(const std::string& path, std::string* error) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    fd_ = fd;
    terminalPath_ = path;
    return true;
}

// Fails when no terminal has been opened or when the thread is already running.
bool YeiSimulator::Start() {
    if (fd_ < 0 || thread_.joinable()) return false;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Safe to call repeatedly. The thread sees stop_ after its current poll, which waits at most 20
// ms.
void YeiSimulator::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<ReceivedCommand> YeiSimulator::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

uint64_t YeiSimulator::PacketsSent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return packetsSent_;
}

bool YeiSimulator::IsStreaming() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return streaming_;
}

// count is compared against every frame parsed since construction, including unknown commands and
// frames with a bad checksum.
bool YeiSimulator::WaitForCommands(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= count; });
}

bool YeiSimulator::WaitForPackets(uint64_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return packetsSent_ >= count; });
}

bool YeiSimulator::WaitForStreamEnd(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // True only once streaming is off and every queued packet's last byte has been written.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !streaming_ && packetsSent_ == packetsQueued_; });
}

uint64_t YeiSimulator::NowUs() const {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// An interval of 0 means the fastest period.
uint32_t YeiSimulator::PeriodUs() const { return intervalUs_ == 0 ? kFastestPeriodUs : intervalUs_; }

// Pending output waits 20 ms for POLLOUT, but only 1 ms while chunking, so the next chunk goes out
// soon. When paced, the wait lasts until the next packet is due, capped at 20 ms; for example, a
// packet due in 7.5 ms gives 7.
int YeiSimulator::PollTimeoutMs() const {
    constexpr int kIdlePollMs = 20;  // how often an idle simulator looks at its stop flag
    if (!out_.empty()) return chunks_.empty() ? kIdlePollMs : 1;
    if (!streaming_) return kIdlePollMs;
    if (!paced_) return 0;
    const uint64_t now = NowUs();
    if (nextPacketUs_ <= now) return 0;
    return int(std::min<uint64_t>((nextPacketUs_ - now) / 1000, kIdlePollMs));
}

void YeiSimulator::Run() {
    uint8_t buf[512];
    while (!stop_) {
        // POLLOUT is requested only while output is pending; otherwise a writable terminal would
        // wake poll continuously.
        pollfd p{fd_, short(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0};
        int n = poll(&p, 1, PollTimeoutMs());
        // EINTR just retries; any other poll error ends the service thread.
        if (n < 0 && errno != EINTR) break;
        if (n > 0 && (p.revents & POLLIN)) {
            // Bytes are appended to in_, so a command split across reads is completed by later
            // reads.
            ssize_t got = read(fd_, buf, sizeof buf);
            if (got > 0) {
                in_.insert(in_.end(), buf, buf + got);
                Parse();
            }
        }
        // A new packet is queued only after the previous bytes are fully written, so out_ never
        // holds more than one packet plus its header.
        if (streaming_ && out_.empty() && (!paced_ || NowUs() >= nextPacketUs_)) QueuePacket();
        if (!out_.empty()) FlushOutput();
    }
}

// Frames are start byte, command, data, then checksum. For example, F7 55 55 is "start streaming"
// with no data, and F7 50 with 8 data bytes and a checksum is 11 bytes long.
void YeiSimulator::Parse() {
    size_t pos = 0;
    while (pos < in_.size()) {
        const uint8_t start = in_[pos];
        if (start != kStartNoHeader && start != kStartWithHeader) {
            ++pos;  // noise between packets
            continue;
        }
        // A lone start byte at the end waits for its command byte.
        if (pos + 1 >= in_.size()) break;
        ReceivedCommand c;
        c.start = start;
        c.command = in_[pos + 1];
        const CommandInfo* info = FindCommand(c.command);
        size_t length = info ? info->dataLength : 0;
        // An incomplete frame stays in in_ and is parsed again after the next read.
        if (pos + 2 + length + 1 > in_.size()) break;  // wait for the rest
        c.known = info != nullptr;
        c.data.assign(in_.begin() + long(pos) + 2, in_.begin() + long(pos + 2 + length));
        c.checksum = in_[pos + 2 + length];
        // The checksum is the low byte of command plus data, with the start byte excluded; for F7
        // 55, 0x55 is correct.
        unsigned sum = c.command;
        for (uint8_t b : c.data) sum += b;
        c.checksumOk = uint8_t(sum) == c.checksum;
        c.bytes.assign(in_.begin() + long(pos), in_.begin() + long(pos + 3 + length));
        pos += 3 + length;

        if (log_) {
            std::fprintf(log_, "yei_sim: received");
            for (uint8_t b : c.bytes) std::fprintf(log_, " %02X", b);
            std::fprintf(log_, " (%s, checksum %s)\n", info ? info->name : "unknown command",
                         c.checksumOk ? "ok" : "WRONG");
            std::fflush(log_);
        }
        // Every frame is recorded, but only known frames with a correct checksum act. Execute runs
        // before recording, so a waiter woken by the count already sees the frame's effect.
        if (c.known && c.checksumOk) Execute(c);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(std::move(c));
        }
        changed_.notify_all();
    }
    // Only whole frames and skipped noise are erased; a partial frame stays at the front of in_.
    in_.erase(in_.begin(), in_.begin() + long(pos));
}

void YeiSimulator::Execute(const ReceivedCommand& c) {
    switch (c.command) {
        case kCmdSetHeaderBits:
            // data[3] is the lowest byte of the big-endian header word, which holds the timestamp
            // bit.
            headerBits_ = c.data[3];
            break;
        case kCmdSetFilterMode:
            filterMode_ = c.data[0];
            break;
        case kCmdSetStreamSlots:
            // All 8 data bytes become the slot list, scanned in order by QueuePacket.
            std::copy(c.data.begin(), c.data.end(), slots_);
            break;
        case kCmdSetStreamTiming:
            intervalUs_ = BigEndianU32(c.data.data());
            break;
        case kCmdSetTimestamp:
            timestampUs_ = BigEndianU32(c.data.data());
            break;
        // Bytes already in out_ are still written after streaming stops.
        case kCmdStopStreaming: {
            std::lock_guard<std::mutex> lock(mutex_);
            streaming_ = false;
            break;
        }
        case kCmdStartStreaming: {
            // With the 0xF9 start byte, the header is queued once now, and every stream packet
            // gets one too.
            if (c.start == kStartWithHeader) QueueResponseHeader();
            std::lock_guard<std::mutex> lock(mutex_);
            streaming_ = true;
            streamHeader_ = c.start == kStartWithHeader;
            streamPackets_ = 0;
            // The first packet is due immediately. Each start records the host time and the sensor
            // timestamp together for StreamOrigin, and restarts the per-stream packet count.
            nextPacketUs_ = NowUs();
            originHostUs_ = nextPacketUs_;
            originSensorUs_ = timestampUs_;
            originSet_ = true;
            break;
        }
        default:
            break;  // configuration the simulation does not depend on
    }
}

bool YeiSimulator::StreamOrigin(uint64_t* hostUs, uint32_t* sensorUs) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!originSet_) return false;
    if (hostUs) *hostUs = originHostUs_;
    if (sensorUs) *sensorUs = originSensorUs_;
    return true;
}

void YeiSimulator::QueueResponseHeader() {
    // Only the timestamp bit adds anything; without it the header is empty.
    if (headerBits_ & kHeaderTimestampBit) PutU32(out_, timestampUs_);
}

void YeiSimulator::QueuePacket() {
    // Motion time advances by the period, not the wall clock, so the packet contents are the same
    // whether paced or not.
    const SensorReading r = sensor_.Measure(motion_->At(motionSeconds_));
    if (streamHeader_) QueueResponseHeader();
    // Slots are written in order up to the first empty slot, and unknown codes add nothing. For
    // example, slots 00 25 FF give 16 orientation bytes plus 36 bytes of gyroscope, accelerometer
    // and magnetometer, which is 52 bytes, or 56 with a timestamp header.
    for (uint8_t slot : slots_) {
        if (slot == kSlotEmpty) break;
        if (slot == kCmdAllCorrectedData) {
            PutVec(out_, r.gyro);
            PutVec(out_, r.accel);
            PutVec(out_, r.magn);
        } else if (slot == kCmdTaredOrientation) {
            PutFloat(out_, r.orientation.x);
            PutFloat(out_, r.orientation.y);
            PutFloat(out_, r.orientation.z);
            PutFloat(out_, r.orientation.w);
        }
    }
    // With a period of 10000 µs, the timestamp grows by 10000, motion time by 0.01 s, and the due
    // time by 10 ms. The due time grows from its previous value, not from now, so late packets
    // catch up.
    const uint32_t period = PeriodUs();
    timestampUs_ += period;
    motionSeconds_ += period * 1e-6;
    nextPacketUs_ += period;
    std::lock_guard<std::mutex> lock(mutex_);
    ++streamPackets_;
    ++packetsQueued_;
    // A packetLimit_ of 0 means unlimited; otherwise streaming stops after that many packets from
    // this start.
    if (packetLimit_ != 0 && streamPackets_ >= packetLimit_) streaming_ = false;
}

void YeiSimulator::FlushOutput() {
    size_t want = out_.size();
    // The chunk sizes, used in turn, cap each write so packets arrive split. For example, with
    // chunks {5, 3} the writes are 5, 3, 5, ... bytes.
    if (!chunks_.empty()) want = std::min(want, chunks_[chunkIndex_++ % chunks_.size()]);
    ssize_t n = write(fd_, out_.data(), want);
    // A full non-blocking terminal returns -1 with EAGAIN; the bytes stay queued.
    if (n <= 0) return;  // the terminal is full: try again when poll says so
    out_.erase(out_.begin(), out_.begin() + n);
    if (!out_.empty()) return;
    {
        // A packet counts as sent once its last byte has been written.
        std::lock_guard<std::mutex> lock(mutex_);
        // Because a packet is queued only when out_ is empty, an emptied out_ means every queued
        // packet has been written.
        packetsSent_ = packetsQueued_;
    }
    changed_.notify_all();
}

}  // namespace qarnix::yeisim
