// Costs of the inertial pipeline: one Madgwick and one Mahony update, the whole sample pipeline
// per sample, and the YEI reader's sustained sample rate from the simulator at its highest rate.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "tools/yei_sim/yei_simulator.h"
#include "tracking/imu/imu_client.h"
#include "tracking/imu/imu_pipeline.h"
#include "tracking/imu/madgwick.h"
#include "tracking/imu/mahony.h"
#include "tracking/imu/yei_serial_reader.h"

namespace {

using namespace qarnix;

constexpr uint32_t kPeriodUs = 1000;
constexpr size_t kRecordedSamples = 4096;

// A second of varied motion from the simulator's sensor model, with noise.
std::vector<imu::ImuSample> RecordedSamples() {
    auto motion = yeisim::MakeKeyframeMotion({
        {0.0, {}},
        {1.0, AxisAngle({0, 1, 0}, 1.0)},
        {2.0, Multiply(AxisAngle({1, 0, 0}, 0.5), AxisAngle({0, 1, 0}, 1.0))},
        {4.1, AxisAngle({0, 0, 1}, -0.7)},
    });
    yeisim::SensorNoise noise;
    noise.gyroSigma = noise.accelSigma = noise.magnSigma = 0.005;
    yeisim::SensorModel sensor(noise);
    std::vector<imu::ImuSample> samples(kRecordedSamples);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto r = sensor.Measure(motion->At(i * kPeriodUs * 1e-6));
        samples[i].gyro = {float(r.gyro.x), float(r.gyro.y), float(r.gyro.z)};
        samples[i].accel = {float(r.accel.x), float(r.accel.y), float(r.accel.z)};
        samples[i].magn = {float(r.magn.x), float(r.magn.y), float(r.magn.z)};
        samples[i].timestampUs = uint32_t(i * kPeriodUs);
    }
    return samples;
}

const std::vector<imu::ImuSample>& Samples() {
    static const std::vector<imu::ImuSample> samples = RecordedSamples();
    return samples;
}

void BM_MadgwickUpdate(benchmark::State& state) {
    const auto& samples = Samples();
    Quat q = imu::kFilterLevel;
    size_t i = 0;
    for (auto _ : state) {
        const auto& s = samples[i++ % kRecordedSamples];
        imu::MadgwickUpdate(q, s.gyro, s.accel, s.magn, 0.2f, 0.001f);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_MadgwickUpdate);

void BM_MahonyUpdate(benchmark::State& state) {
    const auto& samples = Samples();
    imu::MahonyState m{imu::kFilterLevel, {}};
    size_t i = 0;
    for (auto _ : state) {
        const auto& s = samples[i++ % kRecordedSamples];
        imu::MahonyUpdate(m, s.gyro, s.accel, s.magn, 1.0f, 0.1f, 0.001f);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_MahonyUpdate);

// The whole pipeline per sample (mounting, dead bands, centre-of-mass, filter, rings) for
// filter 0 (Madgwick), 1 (Mahony) and 4 (on-board, low-pass).
void BM_ImuPipelineSample(benchmark::State& state) {
    const auto& samples = Samples();
    imu::ImuPipeline p;
    p.tuning.filter = int32_t(state.range(0));
    p.tuning.useMagnetometer = true;
    p.tuning.madgwickGain = 0.2f;
    p.tuning.lowPassFactor = 0.2f;
    p.tuning.comDistMm = 80.0f;
    p.tuning.gyroBias = {0.001f, 0.001f, 0.001f};
    p.tuning.mounting = AxisAngle({0, 1, 0}, 0.3f);
    uint32_t t = 0;
    size_t i = 0;
    for (auto _ : state) {
        imu::ImuSample s = samples[i++ % kRecordedSamples];
        s.timestampUs = (t += kPeriodUs);
        benchmark::DoNotOptimize(imu::ProcessImuSample(p, s, Quat{}));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImuPipelineSample)->Arg(0)->Arg(1)->Arg(4);

// Counts the samples the reader hands over and checks that their timestamps follow each
// other by one period: a dropped or misframed packet breaks the chain.
class CountingClient final : public ImuClient {
public:
    CountingClient() : ImuClient("Tracking/Yei/", imu::kFilterCount) {}
    void HandleImuSample(const imu::ImuSample& s) override {
        if (count_.load(std::memory_order_relaxed) != 0 && s.timestampUs != last_ + yeisim::YeiSimulator::kFastestPeriodUs)
            breaks_.fetch_add(1, std::memory_order_relaxed);
        last_ = s.timestampUs;
        count_.fetch_add(1, std::memory_order_release);
    }
    uint64_t Count() const { return count_.load(std::memory_order_acquire); }
    uint64_t Breaks() const { return breaks_.load(std::memory_order_relaxed); }

protected:
    Quat ImuReferenceOrientation() const override { return {}; }

private:
    uint32_t last_ = 0;
    std::atomic<uint64_t> count_{0};
    std::atomic<uint64_t> breaks_{0};
};

// The simulator streams at its highest rate (period 0, as fast as the terminal takes packets);
// samples per second is what the reader sustains.
void BM_YeiReaderSustainedRate(benchmark::State& state) {
    yeisim::YeiSimulator sim(yeisim::MakeConstantYawMotion(30.0));
    std::string error;
    if (!sim.OpenPty(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    sim.SetPaced(false);
    sim.Start();
    CountingClient client;
    YeiSerialReader reader(sim.TerminalPath(), 0, 8, uint8_t(state.range(0)));
    reader.SetClient(&client);
    if (!reader.Start()) {
        state.SkipWithError("reader did not start");
        return;
    }
    constexpr uint64_t kBatch = 20000;
    constexpr int kMaxWaitMs = 60000;
    for (auto _ : state) {
        const uint64_t target = client.Count() + kBatch;
        for (int waited = 0; client.Count() < target && waited < kMaxWaitMs * 10; ++waited) usleep(100);
        if (client.Count() < target) {
            state.SkipWithError("the stream stalled");
            break;
        }
    }
    reader.Stop();
    sim.Stop();
    state.SetItemsProcessed(int64_t(state.iterations() * kBatch));
    state.counters["breaks"] = double(client.Breaks());
    if (client.Breaks() != 0) state.SkipWithError("dropped or misframed packets");
}
BENCHMARK(BM_YeiReaderSustainedRate)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
