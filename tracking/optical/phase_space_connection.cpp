// The PhaseSpace server connection: connecting, the reader thread's poll step,
// rigid bodies as server trackers, and what the source reads back.
#include "tracking/optical/phase_space_connection.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <locale>
#include <sstream>

#include "owl/options.h"
#include "owl/scan.h"
#include "qarnix/settings.h"
#include "core/log.h"
#include "tracking/optical/phase_space_texts.h"

namespace qarnix {

using namespace phasespace;

namespace {

// Poll tries the lock once, then up to 1999 more times 0.5 ms apart, so it waits about one second
// before skipping a step.
constexpr int kLockAttempts = 2000;
constexpr auto kLockRetryDelay = std::chrono::microseconds(500);
constexpr auto kReaderPeriod = std::chrono::milliseconds(1);
// FindServers listens for up to 11 one-second periods, stopping after the first period that brings
// any reply.
constexpr int kScanPeriods = 11;
constexpr long kScanPeriodUs = 1'000'000;
constexpr size_t kAddressPrefix = 3;  // "ip="
// UpdateSettings uses these when the frequency or period setting reads as 0.
constexpr int32_t kDefaultFrequency = 960;
constexpr int32_t kDefaultPeriod = 1;
constexpr uint32_t kFilterOptionsSize = 256;
// Wireless input devices: "xbee" in the upper 32 bits of the hardware id.
constexpr uint64_t kWirelessTag = 0x78626565;
constexpr int kTagShift = 32;
// Up to 16 input bytes are packed into two 64-bit words; later bytes are ignored.
constexpr size_t kButtonBytes = 16;
constexpr size_t kBytesPerWord = 8;
constexpr size_t kUpdatedBuckets = 8;

// Example: 0.1234567f becomes "0.123457" and 1234567.0f becomes "1.23457e+06".
std::string FloatText(float v) {
    std::ostringstream s;
    // The server reads '.' decimals whatever locale the host application chose.
    s.imbue(std::locale::classic());
    s << v;  // general format, six significant digits
    return s.str();
}

float ReadFloat(IVRSettings* settings, const char* key, float fallback) {
    float v = fallback;
    if (settings) settings->GetFloat(key, &v);
    return v;
}

int32_t ReadInt(IVRSettings* settings, const char* key, int32_t fallback) {
    int32_t v = fallback;
    if (settings) settings->GetInt32(key, &v);
    return v;
}

// Non-negative decimal number filling the whole text.
bool ParseDecimal(const std::string& text, uint32_t& value) {
    // Examples: "12" gives true and 12; "", "12a" and "-1" give false, as from_chars reads no sign
    // into an unsigned.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

PhaseSpaceConnection::PhaseSpaceConnection() : PhaseSpaceConnection(Options{}) {}

PhaseSpaceConnection::PhaseSpaceConnection(Options options)
    : options_(std::move(options)), context_(options_.deviceFactory) {
    // With max_load_factor 1.0 these 8 buckets hold up to 8 updated rigids per poll step before
    // any rehash.
    updated_.reserve(kUpdatedBuckets);
    updated_.max_load_factor(1.0f);
}

PhaseSpaceConnection::~PhaseSpaceConnection() { Shutdown(); }

PhaseSpaceConnection& PhaseSpaceConnection::Instance() {
    // Created on first call and destroyed at program exit, when its destructor runs Shutdown.
    static PhaseSpaceConnection connection;
    return connection;
}

std::vector<std::string> PhaseSpaceConnection::FindServers() {
    SdkLog(kLogCategory, LogLevel_Info, "%s", kLogScanning);
    std::vector<std::string> servers;
    OWL::Scan scan;
    std::vector<std::string> replies;
    // The scan message is sent once; a failed send skips listening and returns an empty list.
    if (scan.send(kScanMessage))
        for (int i = 0; i < kScanPeriods && replies.empty(); ++i) replies = scan.listen(kScanPeriodUs);
    for (const std::string& reply : replies) {
        std::string first = reply.substr(0, reply.find(' '));
        // The address is the first word of a reply minus its three-character prefix; a first word
        // of three characters or fewer yields nothing.
        if (first.size() <= kAddressPrefix) continue;
        std::string address = first.substr(kAddressPrefix);
        SdkLog(kLogCategory, LogLevel_Info, kLogFoundServer, address.c_str());
        servers.push_back(address);
    }
    SdkLog(kLogCategory, LogLevel_Info, kLogFoundServers, servers.size());
    return servers;
}

bool PhaseSpaceConnection::Connect(const std::string& ip, bool isSlave, IVRSettings* settings,
                                   const std::string& profile) {
    // A second connect replaces the first run: its reader must be gone first.
    running_ = 0;
    // The join happens before mutex_ is taken, so a reader waiting in Poll can get the lock and
    // finish.
    if (reader_.joinable()) reader_.join();
    std::lock_guard lock(mutex_);
    // A new connection is a new server session: it knows none of the old one's trackers.
    ClearTables();
    // When the given address does not open, the scanned servers are tried in order; each failure
    // closes the context before the next try, and the first success ends the loop.
    if (context_.open(ip, "") < 1) {
        SdkLog(kLogCategory, LogLevel_Info, "%s", kLogAutoDetect);
        for (const std::string& address : FindServers()) {
            if (context_.open(address, "") >= 1) {
                SdkLog(kLogCategory, LogLevel_Info, kLogConnectedTo, address.c_str());
                break;
            }
            context_.close();
        }
    }

    std::string options = profile.empty() ? "" : "profile=" + profile + " ";
    options += "event.inputs=1";
    options += " streaming=1";
    const std::string master = " slave=0";
    const std::string tail = " event.info.status=1";
    // For a master without a profile the options read "event.inputs=1 streaming=1 slave=0
    // event.info.status=1"; a profile adds a leading "profile=" word, and a slave asks for slave=2
    // first, retrying as master on failure.
    int result = context_.initialize(options + (isSlave ? " slave=2" : master) + tail);
    if (result < 1 && isSlave) {
        SdkLog(kLogCategory, LogLevel_Info, "%s", kLogRetryAsMaster);
        result = context_.initialize(options + master + tail);
    }

    // Origin and the minimum condition are zeroed before the outcome is known, so a failed connect
    // leaves them at zero.
    std::fill(std::begin(origin_), std::end(origin_), 0.0f);
    minRigidCond_ = 0.0f;
    if (result >= 1 && context_.isOpen()) {
        SdkLog(kLogCategory, LogLevel_Info, "%s", kLogStarted);
        origin_[0] = ReadFloat(settings, kKeyOriginX, 0.0f);
        origin_[1] = ReadFloat(settings, kKeyOriginY, 0.0f);
        origin_[2] = ReadFloat(settings, kKeyOriginZ, 0.0f);
        minRigidCond_ = ReadFloat(settings, kKeyMinRigidCond, 0.0f);
        // settings_ is kept only on success; RefreshTuning and later calls read tuning from it.
        settings_ = settings;
        RefreshTuning();
        running_ = 1;
        // Without a reader thread nothing here calls Poll on its own.
        if (options_.readerThread) reader_ = std::thread([this] { ReaderLoop(); });
        return true;
    }
    // A context that initialised but is not open gets its own warning; either way the context is
    // closed.
    SdkLog(kLogCategory, LogLevel_Warning, "%s", result >= 1 ? kLogContextNotOpen : kLogCannotInitialize);
    context_.close();
    return false;
}

void PhaseSpaceConnection::Shutdown() {
    running_ = 0;
    if (reader_.joinable()) reader_.join();
    std::lock_guard lock(mutex_);
    // done is sent only to an open context, while close and the table reset always run; with
    // settings_ null, RefreshTuning does nothing until Connect or UpdateSettings supplies settings
    // again.
    if (context_.isOpen()) context_.done("");
    context_.close();
    ClearTables();
    settings_ = nullptr;
}

// Tuning values, origin_ and the HMD rigid id are left alone; only the per-session tables and the
// HMD filter flag are reset.
void PhaseSpaceConnection::ClearTables() {
    history_.clear();
    valid_.clear();
    deviceInfos_.clear();
    cameras_.clear();
    trackerMap_.clear();
    inputs_.clear();
    latest_.clear();
    updated_.clear();
    hmdFilter_ = false;
}

void PhaseSpaceConnection::ReaderLoop() {
    // Each step is a poll followed by a 1 ms sleep, so steps are at least 1 ms apart; the loop
    // ends once running_ leaves 1.
    while (running_ == 1) {
        Poll();
        std::this_thread::sleep_for(kReaderPeriod);
    }
}

void PhaseSpaceConnection::Poll() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    // The application may hold the lock for a while (a rigid being added): wait a
    // bounded time, the events stay queued in the context meanwhile.
    for (int attempt = 1; !lock.owns_lock() && attempt < kLockAttempts; ++attempt) {
        std::this_thread::sleep_for(kLockRetryDelay);
        lock.try_lock();
    }
    if (!lock.owns_lock()) return;
    PollLocked();
}

void PhaseSpaceConnection::PollLocked() {
    // updated_ counts the samples added per rigid during this step only.
    updated_.clear();
    // Events are drained until none is left or running_ drops, so Shutdown and Connect are not
    // held up by a long queue.
    while (running_ == 1) {
        const OWL::Item* e = context_.nextEvent(0);
        if (!e) break;
        switch (e->type) {
        case OWL::TypeId::Error:
            SdkLog(kLogCategory, LogLevel_Error, kLogServerError, e->name.c_str(), e->text() ? e->text()->c_str() : "");
            break;
        case OWL::TypeId::Frame:
            if (e->time < 0) break;
            for (const OWL::Item& m : *e->members()) {
                if (m.type == OWL::TypeId::Error) {
                    SdkLog(kLogCategory, LogLevel_Error, kLogServerError, m.name.c_str(),
                           m.text() ? m.text()->c_str() : "");
                } else if (auto* rigids = m.get<std::vector<OWL::Rigid>>(); rigids && m.type == OWL::TypeId::Rigids) {
                    HandleRigids(*rigids);
                } else if (auto* inputs = m.get<std::vector<OWL::Input>>()) {
                    HandleInputs(*inputs);
                }
            }
            break;
        case OWL::TypeId::Cameras:
            // Camera and device lists replace the stored ones wholesale; Cameras reads them.
            if (auto* cameras = e->get<std::vector<OWL::Camera>>()) cameras_ = *cameras;
            break;
        case OWL::TypeId::DeviceInfo:
            if (auto* devices = e->get<std::vector<OWL::DeviceInfo>>()) deviceInfos_ = *devices;
            break;
        default:
            break;
        }
    }
    // Rates and latest poses are recomputed once per rigid after the drain, not per frame.
    for (auto [rigidId, newSamples] : updated_) UpdateRigid(rigidId, newSamples);
}

void PhaseSpaceConnection::HandleRigids(const std::vector<OWL::Rigid>& rigids) {
    for (const OWL::Rigid& r : rigids) {
        auto tracker = trackerMap_.find(r.id);
        // Rigids from trackers that no rigid maps to are ignored.
        if (tracker == trackerMap_.end()) continue;
        uint32_t rigidId = tracker->second;
        // The condition must exceed minRigidCond_ strictly, and the negated form also rejects NaN;
        // with the default 0 a condition of 0 is invalid. Rejected samples stay out of history, so
        // latest_ keeps the last accepted pose.
        if (!(r.cond > minRigidCond_)) {
            valid_[rigidId] = false;
            continue;
        }
        valid_[rigidId] = true;
        std::deque<PoseSample>& history = history_[rigidId];
        // History holds at most kHistorySize samples, dropping the oldest first.
        if (history.size() >= kHistorySize) history.pop_front();
        history.push_back(ToSample(RigidToPose(r, origin_)));
        ++updated_[rigidId];
    }
}

void PhaseSpaceConnection::HandleInputs(const std::vector<OWL::Input>& inputs) {
    for (const OWL::Input& in : inputs) {
        // Only ids carrying the wireless tag in the upper 32 bits are kept, keyed by the lower 32
        // bits.
        if ((in.hwId >> kTagShift) != kWirelessTag) continue;
        InputRecord& record = inputs_[uint32_t(in.hwId)];
        record.raw = {};
        for (size_t i = 0; i < std::min(in.data.size(), kButtonBytes); ++i)
            record.raw[i / kBytesPerWord] |= uint64_t(in.data[i]) << (8 * (i % kBytesPerWord));
        record.time = in.time;
    }
}

void PhaseSpaceConnection::UpdateRigid(uint32_t rigidId, size_t newSamples) {
    std::deque<PoseSample>& history = history_[rigidId];
    if (history.empty()) return;
    auto earlier = [](const PoseSample& a, const PoseSample& b) { return a.timestamp < b.timestamp; };
    // Samples nearly always arrive in order: then only the new ones need their rates.
    size_t firstNew = newSamples < history.size() ? history.size() - newSamples : 0;
    if (!std::is_sorted(history.begin(), history.end(), earlier)) {
        // stable_sort keeps samples with equal timestamps in arrival order, and all rates are then
        // recomputed.
        std::stable_sort(history.begin(), history.end(), earlier);
        firstNew = 0;
    }
    Pose pose;
    CopySampleToPose(history.back(), pose);
    // On a rigid's first update latest_ is seeded with the newest sample, so LowPassFilter is
    // given that sample itself as the earlier pose.
    auto latest = latest_.try_emplace(rigidId, pose).first;
    // The HMD rigid bypasses LowPassFilter unless SetHmdFilterEnabled(true); with hmdRigidId_ at
    // -1 no rigid matches, since a uint32_t id widened to int64_t is never negative.
    if (!(int64_t(rigidId) == hmdRigidId_ && !hmdFilter_)) LowPassFilter(latest->second, history, lowPass_, pose);
    ComputeRates(history, firstNew);
    const PoseSample& newest = history.back();
    // The rates are copied from the newest sample after ComputeRates has updated it.
    std::memcpy(pose.velocity, newest.velocity, sizeof(pose.velocity));
    std::memcpy(pose.acceleration, newest.acceleration, sizeof(pose.acceleration));
    std::memcpy(pose.angularVelocity, newest.angularVelocity, sizeof(pose.angularVelocity));
    std::memcpy(pose.angularAcceleration, newest.angularAcceleration, sizeof(pose.angularAcceleration));
    latest->second = pose;
}

void PhaseSpaceConnection::RefreshTuning() {
    // Without settings the current tuning is kept; with them, -1 marks no HMD rigid and the
    // low-pass values start from LowPassSettings defaults.
    if (!settings_) return;
    hmdRigidId_ = ReadInt(settings_, kKeyHmdRigidId, -1);
    LowPassSettings defaults;
    lowPass_.posThreshold = ReadFloat(settings_, kKeyPosLowPassThresh, defaults.posThreshold);
    lowPass_.rotFactor = ReadFloat(settings_, kKeyRotLowPassFactor, defaults.rotFactor);
    lowPass_.rotThreshold = ReadFloat(settings_, kKeyRotLowPassThresh, defaults.rotThreshold);
}

bool PhaseSpaceConnection::AddRigid(uint32_t rigidId, const std::vector<RigidBodyMarker>& markers) {
    std::lock_guard lock(mutex_);
    if (!context_.isOpen()) {
        SdkLog(kLogCategory, LogLevel_Warning, "%s", kLogAddClosed);
        return false;
    }
    if (markers.empty()) {
        SdkLog(kLogCategory, LogLevel_Warning, "%s", kLogAddNoMarkers);
        return false;
    }
    const uint32_t trackerId = markers.front().trackerId;
    // A tracker id already mapped is refused, so each server tracker serves one rigid.
    if (trackerMap_.count(trackerId)) {
        SdkLog(kLogCategory, LogLevel_Warning, kLogAddSameTracker, int(trackerId));
        return false;
    }
    if (!context_.createTracker(trackerId, kTrackerTypeRigid, "", "")) {
        SdkLog(kLogCategory, LogLevel_Warning, "%s", kLogAddNoTracker);
        return false;
    }
    SdkLog(kLogCategory, LogLevel_Info, kLogAdding, int(rigidId));
    SdkLog(kLogCategory, LogLevel_Info, kLogAddingMarkers, markers.size(), int(trackerId));
    std::vector<OWL::MarkerInfo> assignments;
    for (const RigidBodyMarker& m : markers) {
        // All markers must name the first marker's tracker; a mismatch destroys the tracker just
        // created.
        if (m.trackerId != trackerId) {
            context_.destroyTracker(trackerId);
            SdkLog(kLogCategory, LogLevel_Warning, "%s", kLogAddMultipleTrackers);
            return false;
        }
        OWL::MarkerInfo a;
        a.id = uint32_t(m.markerId);
        a.trackerId = trackerId;
        a.name = std::string(m.name, strnlen(m.name, sizeof(m.name)));
        // Positions go out as pos=x,y,z through FloatText, so the host locale cannot change the
        // decimal mark.
        a.options = "pos=" + FloatText(m.position[0]) + "," + FloatText(m.position[1]) + "," + FloatText(m.position[2]);
        assignments.push_back(std::move(a));
    }
    if (!context_.assignMarkers(assignments)) {
        SdkLog(kLogCategory, LogLevel_Warning, "%s", kLogAssignFailed);
        return false;
    }
    // The mapping is stored only after the markers are assigned, so HandleRigids ignores the
    // tracker until then.
    trackerMap_[trackerId] = rigidId;
    RefreshTuning();
    return true;
}

bool PhaseSpaceConnection::RemoveRigid(uint32_t rigidId) {
    std::lock_guard lock(mutex_);
    // History and latest pose are dropped even when no tracker maps to the rigid; the result is
    // false then, else destroyTracker's result for the first mapping found.
    history_[rigidId].clear();
    latest_.erase(rigidId);
    for (auto it = trackerMap_.begin(); it != trackerMap_.end(); ++it) {
        if (it->second != rigidId) continue;
        uint32_t trackerId = it->first;
        trackerMap_.erase(it);
        return context_.destroyTracker(trackerId);
    }
    return false;
}

bool PhaseSpaceConnection::IsOpen() {
    std::lock_guard lock(mutex_);
    return context_.isOpen();
}

void PhaseSpaceConnection::UpdateSettings(IVRSettings* settings) {
    std::lock_guard lock(mutex_);
    int32_t frequency = ReadInt(settings, kKeyFrequency, 0);
    // A 0 reading, as a null settings gives, selects the default: 960 for frequency, 1 for period.
    if (frequency == 0) frequency = kDefaultFrequency;
    SdkLog(kLogCategory, LogLevel_Info, kLogFrequency, frequency);
    int32_t period = ReadInt(settings, kKeyPeriod, 0);
    if (period == 0) period = kDefaultPeriod;
    SdkLog(kLogCategory, LogLevel_Info, kLogPeriod, period);
    char filterOptions[kFilterOptionsSize] = {};
    if (settings) settings->GetString(kKeyFilterOptions, filterOptions, kFilterOptionsSize);
    // The filter goes to the server with whatever options are configured, none included.
    if (!context_.filter(period, kDefaultFilterName, filterOptions))
        SdkLog(kLogCategory, LogLevel_Warning, "%s", kLogNoFilter);
    if (!context_.frequency(float(frequency))) SdkLog(kLogCategory, LogLevel_Warning, "%s", kLogNoFrequency);
    if (settings) settings_ = settings;
    RefreshTuning();
}

bool PhaseSpaceConnection::LatestPose(uint32_t rigidId, Pose& pose) {
    std::lock_guard lock(mutex_);
    // Needs an open, streaming context; tuning is re-read on each call so settings changes apply
    // without reconnecting. An unknown rigid gets a default Pose inserted and true is returned.
    if (!context_.isOpen() || context_.streaming() == 0) return false;
    RefreshTuning();
    pose = latest_[rigidId];
    return true;
}

bool PhaseSpaceConnection::History(uint32_t rigidId, std::deque<PoseSample>& history, Pose& latest) {
    std::lock_guard lock(mutex_);
    if (!context_.isOpen() || context_.streaming() == 0) return false;
    RefreshTuning();
    auto h = history_.find(rigidId);
    // History hands back copies and inserts nothing; an unknown rigid yields an empty history and
    // a default Pose.
    history = h == history_.end() ? std::deque<PoseSample>() : h->second;
    auto l = latest_.find(rigidId);
    latest = l == latest_.end() ? Pose() : l->second;
    return true;
}

bool PhaseSpaceConnection::IsPoseValid(uint32_t rigidId) {
    std::lock_guard lock(mutex_);
    return valid_[rigidId];
}

void PhaseSpaceConnection::SetHmdFilterEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    hmdFilter_ = enabled;
}

void PhaseSpaceConnection::PublishInputs() {
    std::lock_guard lock(mutex_);
    RefreshTuning();
    for (const auto& [deviceId, input] : inputs_) {
        // latest_ is looked up by the device number, so a rigid with that id supplies the pose;
        // otherwise a default Pose is inserted and published.
        const Pose& pose = latest_.try_emplace(deviceId).first->second;
        PublishInput(deviceId, pose, input.raw);
    }
}

int64_t PhaseSpaceConnection::ReaderCpuNs() {
    // Zero means no reader thread or a failed clock query; otherwise the CPU time the reader has
    // used, e.g. 1 s and 5 ns give 1000000005.
    if (!reader_.joinable()) return 0;
    clockid_t clock{};
    timespec ts{};
    if (pthread_getcpuclockid(reader_.native_handle(), &clock) != 0 || clock_gettime(clock, &ts) != 0) return 0;
    constexpr int64_t kNsPerSecond = 1'000'000'000;
    return int64_t(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

bool PhaseSpaceConnection::InputState(uint32_t deviceId, RawInput& raw, int64_t& time) {
    std::lock_guard lock(mutex_);
    auto it = inputs_.find(deviceId);
    if (it == inputs_.end()) return false;
    raw = it->second.raw;
    time = it->second.time;
    return true;
}

std::vector<PhaseSpaceCamera> PhaseSpaceConnection::Cameras() {
    std::vector<OWL::Camera> cameras;
    std::vector<OWL::DeviceInfo> devices;
    {
        // Both lists are copied under the lock and matched outside it, so the reader is not
        // blocked by the matching.
        std::lock_guard lock(mutex_);
        cameras = cameras_;
        devices = deviceInfos_;
    }
    std::map<uint32_t, const OWL::DeviceInfo*> byNumber;
    for (const OWL::DeviceInfo& d : devices) {
        // Only camera devices whose name is a plain decimal number take part; a later device with
        // the same number replaces the earlier.
        if (d.type != kCameraDeviceType) continue;
        uint32_t number = 0;
        if (!ParseDecimal(d.name, number)) {
            SdkLog(kLogCategory, LogLevel_Warning, kLogCameraName, d.name.c_str());
            continue;
        }
        byNumber[number] = &d;
    }
    std::vector<PhaseSpaceCamera> list;
    for (const OWL::Camera& c : cameras) {
        PhaseSpaceCamera entry;
        entry.pose = Pose{};
        std::memcpy(entry.pose.position, c.pose, sizeof(entry.pose.position));
        // The orientation numbers are kept in the order they arrive (w, x, y, z).
        std::memcpy(entry.pose.orientation, c.pose + 3, sizeof(entry.pose.orientation));
        // Camera id n is matched to the device numbered n + 1, e.g. camera 0 to device "1";
        // hasRfid needs that device's status to contain kRfidStatusWord.
        auto device = byNumber.find(c.id + 1);
        entry.hasRfid = device != byNumber.end() && device->second->status.find(kRfidStatusWord) != std::string::npos;
        list.push_back(entry);
    }
    return list;
}

}  // namespace qarnix
