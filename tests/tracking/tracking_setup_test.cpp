// The tracking set-up functions over a real tracking service and settings store,
// with scripted sources.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "qarnix/sdk.h"
#include "rendering/rendering_service.h"
#include "settings/library_stores.h"
#include "qarnix/tracking_setup.h"
#include "tests/tracking/scripted_source.h"
#include "tests/tracking/test_env.h"
#include "tracking/tracking_service.h"
#include "tracking/tracking_setup.h"

namespace qarnix {
namespace {

// The fixture directory comes from a compile-time macro. The trailing slash lets fixture names be
// appended directly.
const std::string kDataDir = std::string(QARNIX_TEST_DATA_DIR) + "/tracking/";

// settings_ and hmdSettings_ are declared before tracking_, whose initialiser reads
// settings_.get(), so both exist when the service is built. Tracking gets nullptr instead of a
// rendering provider.
class TrackingSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The context points the set-up functions at this fixture's service and stores instead of
        // the library's global ones.
        context_.tracking = &tracking_;
        context_.settings = settings_.get();
        context_.hmdSettings = hmdSettings_.get();
        context_.sdkDirectory = kDataDir;
        // The devices directory sits inside the temporary environment and ends with a slash,
        // because InstallHmdSettingsFile appends the file name straight onto it. It is created up
        // front so the copy has a target.
        context_.devicesDirectory = (env_.Dir() / "appdata" / "Qarnix" / "Settings" / "Devices").string() + "/";
        std::filesystem::create_directories(context_.devicesDirectory);
    }

    // Both values go to the main store, which the usage lookup reads before the HMD settings
    // store.
    void SetHeadset(const char* type, const char* imu)
    {
        settings_->SetString("HmdTrackingType", type);
        settings_->SetString("Tracking/HmdImu", imu);
    }

    // Copies a fixture into the devices directory as the HMD settings file.
    void InstallHmdSettingsFile(const char* fixture)
    {
        // copy_file fails if HMD_Test.json already exists, so each test installs at most one file.
        // HmdSettings names the file relative to the devices directory.
        std::filesystem::copy_file(kDataDir + fixture, context_.devicesDirectory + "HMD_Test.json");
        settings_->SetString("HmdSettings", "HMD_Test.json");
    }

    int32_t HmdRigidId()
    {
        // A value of −1 read back means no headset id was stored, which FailuresStopTheSetUp
        // relies on.
        int32_t id = -1;
        settings_->GetInt32("Tracking/HmdRigidId", &id);
        return id;
    }

    test::TempEnv env_;
    test::LogCapture log_;
    test::ScriptedSources sources_;
    std::unique_ptr<VRSettingsImpl> settings_ = test::DefaultSettings();
    std::unique_ptr<VRSettingsImpl> hmdSettings_ = std::make_unique<VRSettingsImpl>();
    VRTrackingImpl tracking_{settings_.get(), nullptr};
    TrackingSetupContext context_;
};

struct UsageCase {
    const char* type;
    const char* imu;
    // Return code expected from GetHmdTrackingSystemsUsage for this type and IMU.
    EVRTrackingError result;
    TrackingSystemsUsage usage;  // ite, yei, phaseSpace, lighthouse, valid, positional
};

TEST_F(TrackingSetupTest, UsageOfTheHeadsetsTrackingType)
{
    // Type and IMU names match regardless of case. An unknown IMU gives Settings and valid false,
    // yet a Fusion type still marks phaseSpace and positional. PhaseSpace ignores the IMU
    // entirely, and an unknown type marks nothing.
    const UsageCase cases[] = {
        {"Imu", "YEI", VRTrackingError_None, {false, true, false, false, true, false}},
        {"imu", "Ite", VRTrackingError_None, {true, false, false, false, true, false}},
        {"Imu", "Other", VRTrackingError_Settings, {false, false, false, false, false, false}},
        {"Fusion", "ite", VRTrackingError_None, {true, false, true, false, true, true}},
        {"FUSION", "yei", VRTrackingError_None, {false, true, true, false, true, true}},
        {"Fusion", "none", VRTrackingError_Settings, {false, false, true, false, false, true}},
        {"PhaseSpace", "whatever", VRTrackingError_None, {false, false, true, false, true, true}},
        {"lighthouse", "Yei", VRTrackingError_None, {false, false, false, true, true, true}},
        {"Optical", "Yei", VRTrackingError_Settings, {false, false, false, false, false, false}},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " / " << c.imu);
        SetHeadset(c.type, c.imu);
        TrackingSystemsUsage usage;
        usage.valid = true;  // every field is written
        EXPECT_EQ(setup::GetHmdTrackingSystemsUsage(context_, usage), c.result);
        EXPECT_EQ(usage.ite, c.usage.ite);
        EXPECT_EQ(usage.yei, c.usage.yei);
        EXPECT_EQ(usage.phaseSpace, c.usage.phaseSpace);
        EXPECT_EQ(usage.lighthouse, c.usage.lighthouse);
        EXPECT_EQ(usage.valid, c.usage.valid);
        EXPECT_EQ(usage.positional, c.usage.positional);
    }
}

TEST_F(TrackingSetupTest, HeadsetImuFromTheHmdSettingsFileUnlessTheMainStoreHasIt)
{
    settings_->SetString("HmdTrackingType", "Imu");
    TrackingSystemsUsage usage;
    // With neither store naming the IMU, an Imu headset fails with Settings. The HMD settings
    // store fills the gap, and a value in the main store then overrides it.
    EXPECT_EQ(setup::GetHmdTrackingSystemsUsage(context_, usage), VRTrackingError_Settings);
    hmdSettings_->SetString("Tracking/HmdImu", "Ite");
    EXPECT_EQ(setup::GetHmdTrackingSystemsUsage(context_, usage), VRTrackingError_None);
    EXPECT_TRUE(usage.ite);
    settings_->SetString("Tracking/HmdImu", "Yei");
    EXPECT_EQ(setup::GetHmdTrackingSystemsUsage(context_, usage), VRTrackingError_None);
    EXPECT_TRUE(usage.yei);
}

TEST_F(TrackingSetupTest, ImuHeadset)
{
    SetHeadset("Imu", "Yei");
    // Without a markers file, an IMU headset starts only Yei, adds body 0 and stores it as the
    // headset id.
    ASSERT_EQ(setup::InitHmdTracking(context_, nullptr, false), VRTrackingError_None);
    EXPECT_TRUE(sources_[TrackingSystem_Yei].alive);
    EXPECT_EQ(sources_[TrackingSystem_Yei].addedRigidIds, std::vector<uint32_t>{0});
    EXPECT_EQ(HmdRigidId(), 0);
    // The source settings were written back into the user layer.
    int32_t filter = -1;
    // Both source settings read back from the User layer, so the set-up wrote the values it used
    // over the defaults.
    EXPECT_EQ(settings_->GetInt32("Tracking/Yei/Filter", &filter), SettingSource_User);
    char port[256] = "x";
    EXPECT_EQ(settings_->GetString("Tracking/Yei/PortName", port), SettingSource_User);
}

TEST_F(TrackingSetupTest, FusedHeadsetWithIteFromTheHmdSettingsFile)
{
    SetHeadset("Fusion", "ite");
    InstallHmdSettingsFile("trackers_good.json");
    // The fused set-up takes its markers from the HMD settings file: three markers reach the
    // PhaseSpace source, and the fusion uses the Ite system object.
    ASSERT_EQ(setup::InitHmdTracking(context_, nullptr, false), VRTrackingError_None);
    EXPECT_EQ(sources_.fusion.createdFor, std::vector<uint32_t>{0});
    EXPECT_EQ(sources_.fusion.imu, tracking_.System(TrackingSystem_Ite));
    ASSERT_EQ(sources_[TrackingSystem_PhaseSpace].addedMarkers.size(), 1u);
    EXPECT_EQ(sources_[TrackingSystem_PhaseSpace].addedMarkers[0].size(), 3u);
    EXPECT_EQ(HmdRigidId(), 0);
}

TEST_F(TrackingSetupTest, OpticalHeadsetWithAMarkersFile)
{
    SetHeadset("PhaseSpace", "Yei");
    // A relative markers file is found below the SDK directory.
    ASSERT_EQ(setup::InitHmdTracking(context_, "trackers_good.json", false), VRTrackingError_None);
    // An optical headset does not start the IMU, even though HmdImu names Yei.
    EXPECT_FALSE(sources_[TrackingSystem_Yei].alive);
    ASSERT_EQ(sources_[TrackingSystem_PhaseSpace].addedMarkers.size(), 1u);
    EXPECT_STREQ(sources_[TrackingSystem_PhaseSpace].addedMarkers[0][1].name, "front-right");
    EXPECT_EQ(HmdRigidId(), 0);

    SetHeadset("PhaseSpace", "Yei");
    // This markers file is rejected with Settings.
    EXPECT_EQ(setup::InitHmdTracking(context_, "trackers_two_numbers.json", false), VRTrackingError_Settings);
}

TEST_F(TrackingSetupTest, LighthouseHeadsetFromItsSerialFile)
{
    SetHeadset("Lighthouse", "Yei");
    InstallHmdSettingsFile("lighthouse_serial.json");
    // The Lighthouse body gets one marker named after the serial in the file, with markerId 0. The
    // whole file text is passed as the body's settings.
    ASSERT_EQ(setup::InitHmdTracking(context_, nullptr, false), VRTrackingError_None);
    const test::SourceScript& lighthouse = sources_[TrackingSystem_Lighthouse];
    ASSERT_EQ(lighthouse.addedMarkers.size(), 1u);
    ASSERT_EQ(lighthouse.addedMarkers[0].size(), 1u);
    EXPECT_STREQ(lighthouse.addedMarkers[0][0].name, "LHR-0A1B2C3D");
    EXPECT_EQ(lighthouse.addedMarkers[0][0].markerId, 0);
    EXPECT_EQ(lighthouse.rigidSettings.at(0), test::ReadFile(kDataDir + "lighthouse_serial.json"));
    EXPECT_EQ(HmdRigidId(), 0);
}

TEST_F(TrackingSetupTest, FailuresStopTheSetUp)
{
    SetHeadset("Imu", "Yei");
    sources_[TrackingSystem_Yei].initResult = false;
    // A failed source Init returns InitFailed and stops before any headset id is written.
    EXPECT_EQ(setup::InitHmdTracking(context_, nullptr, false), VRTrackingError_InitFailed);
    EXPECT_EQ(HmdRigidId(), -1);

    // A stored Yei filter of 5 and an Ite filter of 2 both make InitTrackingSystems return
    // Settings.
    settings_->SetInt32("Tracking/Yei/Filter", 5);
    TrackingSystemsUsage yei;
    yei.yei = true;
    EXPECT_EQ(setup::InitTrackingSystems(context_, yei, false), VRTrackingError_Settings);
    settings_->SetInt32("Tracking/Ite/Filter", 2);
    TrackingSystemsUsage ite;
    ite.ite = true;
    EXPECT_EQ(setup::InitTrackingSystems(context_, ite, false), VRTrackingError_Settings);

    // A missing HMD settings file fails the fused set-up after adding the sources.
    SetHeadset("Fusion", "Ite");
    settings_->SetInt32("Tracking/Ite/Filter", 1);
    settings_->SetString("HmdSettings", "HMD_Absent.json");
    // The fused set-up adds its sources before reading the HMD settings file. A missing file
    // therefore returns Settings with the Ite source still alive and its stored filter untouched.
    EXPECT_EQ(setup::InitHmdTracking(context_, nullptr, false), VRTrackingError_Settings);
    EXPECT_TRUE(sources_[TrackingSystem_Ite].alive);
    int32_t filter = -1;
    settings_->GetInt32("Tracking/Ite/Filter", &filter);
    EXPECT_EQ(filter, 1);
}

TEST_F(TrackingSetupTest, InitFunctionsWriteTheirSettings)
{
    // Each Init function stores its arguments in the settings store and starts its source. The
    // filter enums read back as 4 and 1, and a second Lighthouse Init returns AlreadyAdded.
    EXPECT_EQ(setup::InitPhaseSpace(context_, "127.0.0.1", true, false), VRTrackingError_None);
    EXPECT_EQ(setup::InitYei(context_, "/dev/ttyACM3", 4, YEI_FILTER_HW_KALMAN, false), VRTrackingError_None);
    EXPECT_EQ(setup::InitIte(context_, ITE_FILTER_MAHONE, false), VRTrackingError_None);
    EXPECT_EQ(setup::InitLighthouse(context_, false), VRTrackingError_None);
    EXPECT_EQ(setup::InitLighthouse(context_, false), VRTrackingError_AlreadyAdded);
    char text[256];
    bool isSlave = false;
    int32_t value = 0;
    settings_->GetString("Tracking/PhaseSpace/IpAddress", text);
    EXPECT_STREQ(text, "127.0.0.1");
    settings_->GetBool("Tracking/PhaseSpace/IsSlave", &isSlave);
    EXPECT_TRUE(isSlave);
    settings_->GetString("Tracking/Yei/PortName", text);
    EXPECT_STREQ(text, "/dev/ttyACM3");
    settings_->GetInt32("Tracking/Yei/ImuStreamPeriod", &value);
    EXPECT_EQ(value, 4);
    settings_->GetInt32("Tracking/Yei/Filter", &value);
    EXPECT_EQ(value, 4);
    settings_->GetInt32("Tracking/Ite/Filter", &value);
    EXPECT_EQ(value, 1);
    for (int32_t s = 0; s < kTrackingSystemCount; ++s) EXPECT_TRUE(sources_.scripts[s].alive) << s;
}

// A settings key and the float expected under it in the User layer.
struct FloatSetting {
    const char* key;
    float value;
};

TEST_F(TrackingSetupTest, TuningSettersWriteAndTellTheSources)
{
    for (int32_t s = 0; s < kTrackingSystemCount; ++s) {
        ASSERT_EQ(tracking_.AddTrackingSystem(static_cast<ETrackingSystem>(s), false), VRTrackingError_None);
    }
    // Integer arguments such as frequency 480 and period 2 are stored as floats and read back with
    // GetFloat.
    setup::YeiSettings(context_, 0.3f, 0.15f, 2.0f, 0.01f);
    setup::IteSettings(context_, 0.25f, 1.5f, 0.02f);
    setup::PhaseSpaceSettings(context_, 480, 2, PHASE_SPACE_FILTER_SPLINE, 3.0f, 0.5f, 0.1f);
    setup::ImuPhaseSpaceFusionSettings(context_, 0.06f, 9.0f, 1.25f, 0.02f, 40.0f);
    const FloatSetting expected[] = {
        {"Tracking/Yei/LowPassFactor", 0.3f},        {"Tracking/Yei/MadgwickGain", 0.15f},
        {"Tracking/Yei/Mahone2Kp", 2.0f},            {"Tracking/Yei/Mahone2Ki", 0.01f},
        {"Tracking/Ite/MadgwickGain", 0.25f},        {"Tracking/Ite/Mahone2Kp", 1.5f},
        {"Tracking/Ite/Mahone2Ki", 0.02f},           {"Tracking/PhaseSpace/Frequency", 480.0f},
        {"Tracking/PhaseSpace/Period", 2.0f},        {"Tracking/PhaseSpace/PosLowPassThresh", 3.0f},
        {"Tracking/PhaseSpace/RotLowPassFactor", 0.5f}, {"Tracking/PhaseSpace/RotLowPassThresh", 0.1f},
        {"Tracking/Fusion/MinVel", 0.06f},           {"Tracking/Fusion/MaxVel", 9.0f},
        {"Tracking/Fusion/ExpGrowth", 1.25f},        {"Tracking/Fusion/MinFilter", 0.02f},
        {"Tracking/Fusion/MaxFilter", 40.0f},
    };
    for (const FloatSetting& s : expected) {
        float value = -1.0f;
        EXPECT_EQ(settings_->GetFloat(s.key, &value), SettingSource_User) << s.key;
        EXPECT_FLOAT_EQ(value, s.value) << s.key;
    }
    // The four calls together leave exactly one settings update each on Yei, Ite and PhaseSpace,
    // and none on Lighthouse.
    EXPECT_EQ(sources_[TrackingSystem_Yei].settingsUpdates, 1);
    EXPECT_EQ(sources_[TrackingSystem_Ite].settingsUpdates, 1);
    EXPECT_EQ(sources_[TrackingSystem_PhaseSpace].settingsUpdates, 1);
    EXPECT_EQ(sources_[TrackingSystem_Lighthouse].settingsUpdates, 0);
}

TEST_F(TrackingSetupTest, PhaseSpaceFilterOptionsText)
{
    // Values 0 to 3 map to named filter types. Out-of-range 7 and −1 fall back to type=noop.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "type=noop"}, {1, "type=lerp"}, {2, "type=spline"}, {3, "type=average"}, {7, "type=noop"}, {-1, "type=noop"},
    };
    for (const auto& [filter, text] : cases) {
        setup::PhaseSpaceSettings(context_, 960, 0, static_cast<E_PHASE_SPACE_FILTER>(filter), 2.0f, 0.0f, 0.0f);
        char stored[256] = {};
        settings_->GetString("Tracking/PhaseSpace/FilterOptions", stored);
        EXPECT_STREQ(stored, text) << filter;
    }
}

TEST_F(TrackingSetupTest, RigidBodiesFromConfigFiles)
{
    SetHeadset("Fusion", "Yei");
    ASSERT_EQ(tracking_.AddTrackingSystem(TrackingSystem_PhaseSpace, false), VRTrackingError_None);
    ASSERT_EQ(tracking_.AddTrackingSystem(TrackingSystem_Yei, false), VRTrackingError_None);
    uint32_t id = 99;
    // Ids follow on across calls, 0 then 1. Passing true on the second call also creates a fusion
    // object for id 1, paired with the headset's Yei.
    EXPECT_TRUE(setup::AddPhaseSpaceRigidBodyFromConfigFile(context_, "trackers_good.json", id, false));
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(setup::AddPhaseSpaceRigidBodyFromConfigFile(context_, "trackers_good.json", id, true));
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(sources_.fusion.createdFor, std::vector<uint32_t>{1});
    // Failed calls take no id: the wrong-option file is rejected, Lighthouse fails while its
    // source is not added, and the later Lighthouse body gets 2.
    EXPECT_FALSE(setup::AddPhaseSpaceRigidBodyFromConfigFile(context_, "trackers_wrong_option.json", id, false));
    EXPECT_FALSE(setup::AddLighthouseRigidbodyFromConfigFile(context_, "lighthouse_serial.json", id));  // no source
    ASSERT_EQ(tracking_.AddTrackingSystem(TrackingSystem_Lighthouse, false), VRTrackingError_None);
    EXPECT_TRUE(setup::AddLighthouseRigidbodyFromConfigFile(context_, "lighthouse_serial.json", id));
    EXPECT_EQ(id, 2u);
}

TEST(TrackingSetupExports, HeadsetThroughTheLibrarysServices)
{
    // Uses the library-wide services instead of a fixture, so it undoes its changes at the end:
    // VR_Shutdown destroys the Ite source, and the HMD store is reloaded with null so later tests
    // see no HmdImu.
    test::TempEnv env;
    test::ScriptedSources sources;
    auto* settings = static_cast<VRSettingsImpl*>(VRSettings());
    ASSERT_NE(settings, nullptr);
    settings->LoadDefaults(kDefaultSettingsDocument);
    settings->LoadJson(R"({"HmdTrackingType": "Imu"})");
    // The headset's sensor comes from its HMD settings file.
    HmdSettingsStore().LoadJson(R"({"Tracking": {"HmdImu": "Ite"}})");

    ASSERT_EQ(InitHmdTracking(nullptr, false), VRTrackingError_None);
    EXPECT_TRUE(sources[TrackingSystem_Ite].alive);
    uint32_t id = 99;
    ASSERT_EQ(VRTracking()->GetHmdRigidId(&id), VRTrackingError_None);
    EXPECT_EQ(sources[TrackingSystem_Ite].addedRigidIds, std::vector<uint32_t>{id});
    float neck[3] = {};
    static_cast<VRRenderingImpl2*>(VRRendering())->NeckModel(neck);
    // An IMU headset gets the same neck offsets, 75 and 80.5, as the Yei body did in the service
    // tests.
    EXPECT_EQ(neck[1], 75.0f);
    EXPECT_EQ(neck[2], 80.5f);

    VR_Shutdown();
    EXPECT_FALSE(sources[TrackingSystem_Ite].alive);
    HmdSettingsStore().LoadJson("null");
}

TEST(TrackingSetupExports, InTheLookupTable)
{
    const std::pair<const char*, void*> entries[] = {
        {"PhaseSpaceRigidBodyMarkersFromConfigFile", reinterpret_cast<void*>(&PhaseSpaceRigidBodyMarkersFromConfigFile)},
        {"AddLighthouseRigidbodyFromConfigFile", reinterpret_cast<void*>(&AddLighthouseRigidbodyFromConfigFile)},
        {"InitHmdTracking", reinterpret_cast<void*>(&InitHmdTracking)},
        {"YeiSettings", reinterpret_cast<void*>(&YeiSettings)},
        {"IteSettings", reinterpret_cast<void*>(&IteSettings)},
        {"PhaseSpaceSettings", reinterpret_cast<void*>(&PhaseSpaceSettings)},
        {"ImuPhaseSpaceFusionSettings", reinterpret_cast<void*>(&ImuPhaseSpaceFusionSettings)},
        {"InitYei", reinterpret_cast<void*>(uintptr_t{2})},  // exported, but not in the table
    };
    // Each name must resolve through GetSDKProcAddress to exactly the address listed beside it.
    for (const auto& [name, address] : entries) EXPECT_EQ(GetSDKProcAddress(name), address) << name;
}

}  // namespace
}  // namespace qarnix
