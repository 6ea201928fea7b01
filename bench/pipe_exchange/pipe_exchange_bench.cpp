// Round trip of one pipe exchange with the real QarnixSystem. The tracking-state message is sent
// at every headset pose query, so its round trip sits on the application's frame path.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "system_link/call_system_pipe.h"

extern char** environ;

namespace qarnix {
namespace {

// A QarnixSystem in a private runtime directory for the length of the run.
class BenchSystem {
public:
    BenchSystem() {
        char pattern[] = "/tmp/qarnix_bench_XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
        const std::string exe = std::string(QARNIX_SDK_DIR) + "/bin/QarnixSystem";
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, environ);
        for (int i = 0; i < 500 && !std::filesystem::exists(dir_ / "QarnixPipe"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~BenchSystem() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

BenchSystem* g_system = nullptr;

void BM_HmdTrackingState(benchmark::State& state) {
    SystemMessage request = MakeRequest(MsgHmdTrackingState, kNoClientId);
    WritePayload<uint8_t>(request, 1);
    SystemMessage reply;
    for (auto _ : state) {
        if (!CallSystemPipe(request, reply)) state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_HmdTrackingState)->UseRealTime()->Threads(1)->Threads(4);

void BM_VrStatus(benchmark::State& state) {
    const SystemMessage request = MakeRequest(MsgVrStatus, kNoClientId);
    SystemMessage reply;
    for (auto _ : state) {
        if (!CallSystemPipe(request, reply)) state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_VrStatus)->UseRealTime();

}  // namespace
}  // namespace qarnix

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qarnix::BenchSystem system;
    qarnix::g_system = &system;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
