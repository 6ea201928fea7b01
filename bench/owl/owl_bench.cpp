// Cost of the PhaseSpace data path: recorded frames of 32 rigid bodies at 960 Hz fed
// through the OWL item builder alone, and through the context into the poll step of
// the PhaseSpace connection (decoding, frame assembly, events, poses, history,
// filter and rates), and the whole path over loopback with the real reader thread.
// Reported per frame and per rigid record; "core_share_at_960Hz" is the fraction of
// one core that work takes at that rate.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <deque>
#include <memory>
#include <vector>

#include "owl/item_builder.h"
#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tools/owl_server_sim/free_port.h"
#include "tools/owl_server_sim/messages.h"
#include "tools/owl_server_sim/motion_script.h"
#include "tools/owl_server_sim/owl_server.h"
#include "tracking/optical/phase_space_connection.h"
#include "tracking/optical/phase_space_texts.h"

namespace {

using namespace qarnix;

constexpr int kRigids = 32;
constexpr int kFrequencyHz = 960;
constexpr int kRecordedFrames = kFrequencyHz;  // one second, replayed in a loop
constexpr double kNsPerSecond = 1e9;

using Packet = std::vector<uint8_t>;

// One second of the simulator's frames, one datagram each.
std::vector<Packet> Recording() {
    static const std::vector<Packet> frames = [] {
        owlsim::MotionScript script;
        std::vector<Packet> out;
        for (int f = 0; f < kRecordedFrames; ++f) {
            int64_t timeMs = int64_t(f) * 1000 / kFrequencyHz;
            std::vector<OWL::Rigid> rigids;
            for (uint32_t id = 0; id < kRigids; ++id) rigids.push_back(script.RigidAt(id, timeMs + id * 37));
            Packet p;
            owlsim::AppendFrame(p, timeMs, rigids, {});
            out.push_back(std::move(p));
        }
        return out;
    }();
    return frames;
}

template <class Visit>
void ForEachMessage(const Packet& bytes, Visit visit) {
    for (size_t at = 0; bytes.size() - at >= OWL::kHeaderSize;) {
        OWL::Header h = OWL::ReadHeader(bytes.data() + at);
        visit(h, bytes.data() + at + OWL::kHeaderSize);
        at += OWL::kHeaderSize + h.size;
    }
}

// Moves a recording later in time (headers and rigid records), so that a replay in a
// loop keeps the server's clock running forward.
void ShiftRecording(std::vector<Packet>& frames, int64_t ms) {
    for (Packet& p : frames) {
        for (size_t at = 0; p.size() - at >= OWL::kHeaderSize;) {
            OWL::Header h = OWL::ReadHeader(p.data() + at);
            h.time += ms;  // not covered by the checksum
            std::memcpy(p.data() + at, &h, OWL::kHeaderSize);
            if (h.type == OWL::TypeId::Rigids) {
                for (size_t r = 0; r + sizeof(OWL::Rigid) <= h.size; r += sizeof(OWL::Rigid)) {
                    uint8_t* record = p.data() + at + OWL::kHeaderSize + r;
                    OWL::Rigid rigid;
                    std::memcpy(&rigid, record, sizeof(rigid));
                    rigid.time += ms;
                    std::memcpy(record, &rigid, sizeof(rigid));
                }
            }
            at += OWL::kHeaderSize + h.size;
        }
    }
}

// A transport that replays recorded packets and answers the handshakes as the
// simulator does, so that the real context and connection run on it.
class ReplayDevice final : public OWL::Device {
public:
    int open(const std::string&, const std::string&) override {
        Packet hello;
        owlsim::AppendText(hello, owlsim::kInternal, owlsim::TypeTableText());
        owlsim::AppendText(hello, owlsim::kInternal, owlsim::NameTableText());
        owlsim::AppendText(hello, owlsim::kDone, "opened=1");
        Feed(hello);
        open_ = true;
        return 1;
    }
    bool close() override {
        open_ = false;
        received.clear();
        return true;
    }
    bool isOpen() const override { return open_; }
    int recv(long) override {
        if (!next_) return 0;
        Feed(*next_);
        next_ = nullptr;
        return 1;
    }
    int send(uint8_t, uint16_t id, int64_t, const void*, uint32_t size) override {
        Packet reply;
        if (id == owlsim::kInitialize) owlsim::AppendText(reply, owlsim::kInitialize, "initialized=1 streaming=1");
        if (id == owlsim::kDone) owlsim::AppendText(reply, owlsim::kDone, "initialized=0 streaming=0");
        Feed(reply);
        return int(OWL::kHeaderSize + size);
    }
    void Next(const Packet& packet) { next_ = &packet; }

private:
    void Feed(const Packet& bytes) {
        ForEachMessage(bytes, [this](const OWL::Header& h, const uint8_t* payload) { builder_.build(h, payload, received); });
    }
    OWL::ItemBuilder builder_;
    const Packet* next_ = nullptr;
    bool open_ = false;
};

int64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * int64_t(kNsPerSecond) + ts.tv_nsec;
}

// CPU time of the measured loop, per frame and per rigid record.
void ReportPerFrame(benchmark::State& state, int64_t cpuNs) {
    if (state.iterations() == 0) return;
    double perFrame = double(cpuNs) / double(state.iterations());
    state.counters["ns_per_frame"] = perFrame;
    state.counters["ns_per_rigid"] = perFrame / kRigids;
    state.counters["core_share_at_960Hz"] = perFrame * kFrequencyHz / kNsPerSecond;
}

// One rigid body of a single marker per tracker id.
void AddRigids(PhaseSpaceConnection& connection) {
    for (uint32_t id = 0; id < kRigids; ++id) {
        RigidBodyMarker m;
        m.trackerId = id;
        connection.AddRigid(id, {m});
    }
}

void BM_ItemBuilder(benchmark::State& state) {
    auto frames = Recording();
    OWL::ItemBuilder builder;
    std::deque<OWL::Item> queue;
    size_t f = 0;
    int64_t start = ThreadCpuNs();
    for (auto _ : state) {
        ForEachMessage(frames[f], [&](const OWL::Header& h, const uint8_t* payload) { builder.build(h, payload, queue); });
        benchmark::DoNotOptimize(queue.back());
        queue.clear();
        f = (f + 1) % frames.size();
    }
    ReportPerFrame(state, ThreadCpuNs() - start);
}
BENCHMARK(BM_ItemBuilder);

// Arg 0: the default settings (no rotation easing); 1: rotation easing on every rigid.
void BM_PollStep(benchmark::State& state) {
    VRSettingsImpl settings;
    settings.LoadDefaults(kDefaultSettingsDocument);
    if (state.range(0) == 1) settings.SetFloat(phasespace::kKeyRotLowPassFactor, 1.0f);
    ReplayDevice* device = nullptr;
    PhaseSpaceConnection::Options options;
    options.readerThread = false;
    options.deviceFactory = [&device] {
        auto d = std::make_unique<ReplayDevice>();
        device = d.get();
        return d;
    };
    PhaseSpaceConnection connection(options);
    if (!connection.Connect("replay", false, &settings, "")) {
        state.SkipWithError("the replayed handshake failed");
        return;
    }
    AddRigids(connection);
    auto frames = Recording();
    size_t f = 0;
    int64_t start = ThreadCpuNs();
    for (auto _ : state) {
        device->Next(frames[f]);
        connection.Poll();
        if (++f == frames.size()) {
            f = 0;
            ShiftRecording(frames, 1000);  // the next second
        }
    }
    int64_t cpuNs = ThreadCpuNs() - start;
    Pose pose;
    if (!connection.LatestPose(kRigids - 1, pose) || pose.timestamp == 0) state.SkipWithError("no pose came through");
    ReportPerFrame(state, cpuNs);
}
BENCHMARK(BM_PollStep)->Arg(0)->Arg(1);

// The whole path over loopback: the simulator streams 32 rigid bodies at 960 Hz by
// UDP and the connection's own reader thread takes them in. Reports the reader
// thread's CPU time per frame received and its share of one core.
void BM_ReaderThreadOverLoopback(benchmark::State& state) {
    owlsim::ServerConfig config;
    config.script.frequency = kFrequencyHz;
    std::unique_ptr<owlsim::OwlServer> server;
    std::string error;
    for (int attempt = 0; attempt < 20 && !server; ++attempt) {  // loopback only, on a free port
        config.portIndex = owlsim::FreePortIndex();
        server = std::make_unique<owlsim::OwlServer>(config);
        if (!server->Start(error)) server.reset();
    }
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    VRSettingsImpl settings;
    settings.LoadDefaults(kDefaultSettingsDocument);
    settings.SetString(phasespace::kKeyIpAddress, ("127.0.0.1:" + std::to_string(config.portIndex)).c_str());
    PhaseSpaceConnection connection;
    if (!connection.Connect(("127.0.0.1:" + std::to_string(config.portIndex)), false, &settings, "")) {
        state.SkipWithError("could not connect to the simulator");
        return;
    }
    AddRigids(connection);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // streaming settles
    uint64_t frames0 = server->FramesStreamed();
    int64_t cpu0 = connection.ReaderCpuNs();
    auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    double cpuNs = double(connection.ReaderCpuNs() - cpu0);
    double frames = double(server->FramesStreamed() - frames0);
    connection.Shutdown();
    state.counters["frames_per_s"] = frames / wallS;
    state.counters["reader_ns_per_frame"] = frames > 0 ? cpuNs / frames : 0;
    state.counters["reader_core_share"] = cpuNs / (wallS * kNsPerSecond);
}
BENCHMARK(BM_ReaderThreadOverLoopback)->Iterations(20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
