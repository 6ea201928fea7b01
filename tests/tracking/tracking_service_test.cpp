// The tracking service against scripted sources, a real settings store and a
// real rendering service.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "rendering/rendering_service.h"
#include "tests/tracking/scripted_source.h"
#include "tests/tracking/test_env.h"
#include "tracking/tracking_service.h"

namespace qarnix {
namespace {

using test::kError;
using test::kInfo;
using test::kWarning;

// Log category that every tracking-service message in these tests is matched against.
constexpr const char* kTracking = "Tracking";

// Members are destroyed in the reverse order of their declaration. So the tracking service goes
// first, then rendering and settings. The temporary environment, the log capture and the scripted
// sources outlive every service that may still touch them.
class TrackingServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings_ = test::DefaultSettings();
        // The fade is turned on here so that HeadsetRigidIdLivesInTheSettings can see the fade
        // direction change when the headset pose becomes invalid.
        settings_->SetBool("Rendering/FadeOnTrackingLoss", true);
        rendering_ = std::make_unique<VRRenderingImpl2>(settings_.get());
        // Rendering is built before tracking. Tracking gets a lambda, not a pointer, so it reads
        // rendering_ at each call. Because rendering_ is destroyed after tracking_, the lambda
        // never reaches a dead object.
        tracking_ = std::make_unique<VRTrackingImpl>(settings_.get(), [this] { return rendering_.get(); });
    }

    // Adds a body with no markers to a system that is already added and returns its id. The id is
    // seeded with 0xFFFF so that a call that never writes it cannot pass for the first id, 0.
    // EXPECT_EQ is used because ASSERT_* cannot return from a function with a uint32_t result.
    uint32_t AddRigid(ETrackingSystem system)
    {
        uint32_t id = 0xFFFF;
        EXPECT_EQ(tracking_->AddRigidBody(system, nullptr, 0, &id), VRTrackingError_None);
        return id;
    }

    // Adds the system without recording, then one body. The system must not be added yet, or
    // AddTrackingSystem returns AlreadyAdded and the expectation fails.
    uint32_t AddSystemWithRigid(ETrackingSystem system)
    {
        EXPECT_EQ(tracking_->AddTrackingSystem(system, false), VRTrackingError_None);
        return AddRigid(system);
    }

    test::TempEnv env_;
    test::LogCapture log_;
    test::ScriptedSources sources_;
    std::unique_ptr<VRSettingsImpl> settings_;
    std::unique_ptr<VRRenderingImpl2> rendering_;
    std::unique_ptr<VRTrackingImpl> tracking_;
};

// Ids come from a counter. Id 0 is removed, and a refused add in between takes nothing, so the
// next successful add gets 1, not 0. The source sees ids 0 and then 1.
TEST_F(TrackingServiceTest, RigidIdsCountUpAndAreNeverReused)
{
    ASSERT_EQ(tracking_->AddTrackingSystem(TrackingSystem_Yei, false), VRTrackingError_None);
    uint32_t first = AddRigid(TrackingSystem_Yei);
    EXPECT_EQ(first, 0u);
    EXPECT_TRUE(log_.Contains(kInfo, kTracking, "Created a new rigid body with id 0."));
    EXPECT_EQ(tracking_->RemoveRigidBody(first), VRTrackingError_None);
    EXPECT_TRUE(log_.Contains(kInfo, kTracking, "Removed rigid body with id 0."));

    // A refused body takes no id.
    sources_[TrackingSystem_Yei].acceptRigidBodies = false;
    uint32_t id = 0xFFFF;
    EXPECT_EQ(tracking_->AddRigidBody(TrackingSystem_Yei, nullptr, 0, &id), VRTrackingError_AddRigidBodyFailed);
    sources_[TrackingSystem_Yei].acceptRigidBodies = true;
    EXPECT_EQ(AddRigid(TrackingSystem_Yei), 1u);
    EXPECT_EQ(sources_[TrackingSystem_Yei].addedRigidIds, (std::vector<uint32_t>{0, 1}));
}

TEST_F(TrackingServiceTest, AddTrackingSystemResults)
{
    // Values outside the known systems, 4 and -1 cast into the enum, both give UnknownSystem and
    // the same error line.
    EXPECT_EQ(tracking_->AddTrackingSystem(static_cast<ETrackingSystem>(4), false), VRTrackingError_UnknownSystem);
    EXPECT_EQ(tracking_->AddTrackingSystem(static_cast<ETrackingSystem>(-1), false), VRTrackingError_UnknownSystem);
    EXPECT_TRUE(log_.Contains(kError, kTracking, "Unknown tracking system."));

    EXPECT_EQ(tracking_->AddTrackingSystem(TrackingSystem_Yei, false), VRTrackingError_None);
    EXPECT_TRUE(log_.Contains(kInfo, kTracking, "Adding YEI tracking system."));
    // A second add of the same system is refused with a warning, and the first one stays in place:
    // Yei still reports connected further down.
    EXPECT_EQ(tracking_->AddTrackingSystem(TrackingSystem_Yei, false), VRTrackingError_AlreadyAdded);
    EXPECT_TRUE(log_.Contains(kWarning, kTracking, "Tried to add a tracking system that was already added."));

    // Lighthouse's scripted Init returns false. The service still logs "Adding" first, then logs
    // the error. It destroys the source object at once and keeps no entry, so System returns
    // nullptr.
    sources_[TrackingSystem_Lighthouse].initResult = false;
    EXPECT_EQ(tracking_->AddTrackingSystem(TrackingSystem_Lighthouse, false), VRTrackingError_InitFailed);
    EXPECT_TRUE(log_.Contains(kInfo, kTracking, "Adding Lighthouse tracking system."));
    EXPECT_TRUE(log_.Contains(kError, kTracking, "Failed to initialize Lighthouse tracking system."));
    EXPECT_FALSE(sources_[TrackingSystem_Lighthouse].alive);  // deleted at once
    EXPECT_EQ(tracking_->System(TrackingSystem_Lighthouse), nullptr);

    // Connection is read from the source at each call. A system that was never added (Ite) reports
    // false rather than an error.
    EXPECT_TRUE(tracking_->IsTrackingSystemConnected(TrackingSystem_Yei));
    sources_[TrackingSystem_Yei].connected = false;
    EXPECT_FALSE(tracking_->IsTrackingSystemConnected(TrackingSystem_Yei));
    EXPECT_FALSE(tracking_->IsTrackingSystemConnected(TrackingSystem_Ite));
}

TEST_F(TrackingServiceTest, SourcesWithoutCreatorFailToInitialise)
{
    // A creator that returns an empty pointer is handled like a failed Init, with the same
    // InitFailed code and the same log line.
    InstallTrackingSystemCreator(TrackingSystem_Ite, [] { return std::unique_ptr<VRTrackingSystem>(); });
    EXPECT_EQ(tracking_->AddTrackingSystem(TrackingSystem_Ite, false), VRTrackingError_InitFailed);
    EXPECT_TRUE(log_.Contains(kError, kTracking, "Failed to initialize ITE tracking system."));
}

TEST_F(TrackingServiceTest, RecordingStartsWithTheSourcesRecordFile)
{
    // The record file is created relative to the working directory, so the test moves into the
    // temporary directory and moves back at the end. With recording on at add time and one
    // GetPose, the source reports recording and record_phasespace.txt exists there.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(env_.Dir());
    ASSERT_EQ(tracking_->AddTrackingSystem(TrackingSystem_PhaseSpace, true), VRTrackingError_None);
    uint32_t id = AddRigid(TrackingSystem_PhaseSpace);
    Pose pose;
    tracking_->GetPose(id, &pose, 0, false);
    EXPECT_TRUE(sources_[TrackingSystem_PhaseSpace].recording);
    EXPECT_TRUE(std::filesystem::exists(env_.Dir() / "record_phasespace.txt"));
    std::filesystem::current_path(previous);
}

TEST_F(TrackingServiceTest, RemoveTrackingSystemTakesItsRigidBodiesAlong)
{
    // Removing a system that was never added gives SystemNotFound and only a warning.
    EXPECT_EQ(tracking_->RemoveTrackingSystem(TrackingSystem_Yei), VRTrackingError_SystemNotFound);
    EXPECT_TRUE(log_.Contains(kWarning, kTracking, "Tried to remove a tracking system that does not exist."));

    uint32_t a = AddSystemWithRigid(TrackingSystem_Yei);
    uint32_t b = AddRigid(TrackingSystem_Yei);
    uint32_t other = AddSystemWithRigid(TrackingSystem_Ite);
    // Removing Yei removes its bodies a and b from the source, in creation order, before the
    // source is destroyed. Ite's body still answers GetPose.
    EXPECT_EQ(tracking_->RemoveTrackingSystem(TrackingSystem_Yei), VRTrackingError_None);
    EXPECT_FALSE(sources_[TrackingSystem_Yei].alive);
    EXPECT_EQ(sources_[TrackingSystem_Yei].removedRigidIds, (std::vector<uint32_t>{a, b}));
    Pose pose;
    EXPECT_EQ(tracking_->GetPose(a, &pose, 0, false), VRTrackingError_RigidBodyNotFound);
    EXPECT_EQ(tracking_->GetPose(other, &pose, 0, false), VRTrackingError_None);

    // RemoveAllTrackingSystems destroys the remaining source and drops its body as well, so the id
    // other is unknown afterwards.
    tracking_->RemoveAllTrackingSystems();
    EXPECT_FALSE(sources_[TrackingSystem_Ite].alive);
    EXPECT_EQ(tracking_->GetPose(other, &pose, 0, false), VRTrackingError_RigidBodyNotFound);
}

TEST_F(TrackingServiceTest, RigidBodyErrorCodes)
{
    uint32_t id = 0;
    // With no system added, both calls give SystemNotFound. Their warnings carry the calling
    // method's name in parentheses.
    EXPECT_EQ(tracking_->AddRigidBody(TrackingSystem_Yei, nullptr, 0, &id), VRTrackingError_SystemNotFound);
    EXPECT_TRUE(log_.Contains(kWarning, kTracking,
                              "(AddRigidBody) Tried to add a rigid body to a tracking system that does not exist."));
    EXPECT_EQ(tracking_->UpdateSystemSettings(TrackingSystem_Yei), VRTrackingError_SystemNotFound);
    EXPECT_TRUE(log_.Contains(kWarning, kTracking,
                              "(UpdateSystemSettings) Tried to update a tracking system that does not exist."));

    id = AddSystemWithRigid(TrackingSystem_Yei);
    EXPECT_EQ(tracking_->UpdateSystemSettings(TrackingSystem_Yei), VRTrackingError_None);
    // UpdateSystemSettings reaches the source once per call.
    EXPECT_EQ(sources_[TrackingSystem_Yei].settingsUpdates, 1);

    sources_[TrackingSystem_Yei].acceptRigidBodies = false;
    uint32_t refused = 0;
    EXPECT_EQ(tracking_->AddRigidBody(TrackingSystem_Yei, nullptr, 0, &refused), VRTrackingError_AddRigidBodyFailed);
    EXPECT_TRUE(log_.Contains(kError, kTracking, "(AddRigidBody) Failed to add a rigid body to a tracking system."));

    // The settings text reaches the source unchanged, stored under the body's id. When the source
    // refuses, the service returns VRTrackingError_Settings and logs an error that names id 0.
    EXPECT_EQ(tracking_->SetRigidSettings(id, "{\"a\": 1}"), VRTrackingError_None);
    EXPECT_EQ(sources_[TrackingSystem_Yei].rigidSettings[id], "{\"a\": 1}");
    sources_[TrackingSystem_Yei].acceptRigidSettings = false;
    EXPECT_EQ(tracking_->SetRigidSettings(id, "{}"), VRTrackingError_Settings);
    EXPECT_TRUE(log_.Contains(kError, kTracking, "Failed to set settings for rigid body with id 0."));

    // Table of the calls that take an id, each given the unknown id 42, with the log level each
    // one uses: GetPose only warns, and the others log errors. Plain function pointers work here
    // because none of the lambdas captures anything.
    struct NotFoundCase {
        const char* operation;
        EVRTrackingError (*call)(VRTrackingImpl&);
        const char* level;
    };
    const NotFoundCase cases[] = {
        {"RemoveRigidBody", [](VRTrackingImpl& t) { return t.RemoveRigidBody(42); }, kError},
        {"SetRigidSettings", [](VRTrackingImpl& t) { return t.SetRigidSettings(42, "{}"); }, kError},
        {"GetPose", [](VRTrackingImpl& t) { Pose p; return t.GetPose(42, &p, 0, false); }, kWarning},
        {"SetGroundTruth", [](VRTrackingImpl& t) { Pose p; return t.SetGroundTruth(42, &p, false); }, kError},
        {"ApplyRigidGroundTruth", [](VRTrackingImpl& t) { Pose p; return t.ApplyRigidGroundTruth(42, &p); }, kError},
        {"SetHmdRigidId", [](VRTrackingImpl& t) { return t.SetHmdRigidId(42); }, kError},
    };
    for (const NotFoundCase& c : cases) {
        // Clearing before each call makes Contains see only that call's line, so one case's
        // message cannot satisfy another case.
        log_.Clear();
        EXPECT_EQ(c.call(*tracking_), VRTrackingError_RigidBodyNotFound) << c.operation;
        EXPECT_TRUE(log_.Contains(c.level, kTracking,
                                  std::string("(") + c.operation + ") Could not find rigid body with id 42."))
            << c.operation;
    }

    // A source that refuses removal makes RemoveRigidBody return RemoveRigidBodyFailed and log an
    // error naming the id.
    sources_[TrackingSystem_Yei].allowRemove = false;
    EXPECT_EQ(tracking_->RemoveRigidBody(id), VRTrackingError_RemoveRigidBodyFailed);
    EXPECT_TRUE(log_.Contains(kError, kTracking, "Failed to remove rigid body with id 0."));
}

TEST_F(TrackingServiceTest, FusedRigidBodies)
{
    // Two default markers, of which only the second gets markerId 5. That value later shows the
    // marker array reaches the Ite source in order.
    RigidBodyMarker markers[2];
    markers[1].markerId = 5;
    uint32_t id = 0xFFFF;
    log_.Clear();
    // An out-of-range fusion value fails with InvalidFusion before anything is logged, as the
    // empty shared line list confirms.
    EXPECT_EQ(tracking_->AddRigidBody(static_cast<ETrackingFusion>(2), markers, 2, &id),
              VRTrackingError_InvalidFusion);
    EXPECT_TRUE(test::LogCapture::Lines().empty());
    ASSERT_EQ(tracking_->AddTrackingSystem(TrackingSystem_PhaseSpace, false), VRTrackingError_None);
    // A fusion needs both of its sources. With only PhaseSpace added, the call gives
    // SystemNotFound.
    EXPECT_EQ(tracking_->AddRigidBody(TrackingFusion_ItePhaseSpace, markers, 2, &id), VRTrackingError_SystemNotFound);
    ASSERT_EQ(tracking_->AddTrackingSystem(TrackingSystem_Ite, false), VRTrackingError_None);

    // When the Ite half refuses, the call fails, but the PhaseSpace half already added stays with
    // the optical source, as the count of 1 shows.
    sources_[TrackingSystem_Ite].acceptRigidBodies = false;
    EXPECT_EQ(tracking_->AddRigidBody(TrackingFusion_ItePhaseSpace, markers, 2, &id),
              VRTrackingError_AddRigidBodyFailed);
    EXPECT_EQ(sources_[TrackingSystem_PhaseSpace].addedRigidIds.size(), 1u);  // the optical half stays
    sources_[TrackingSystem_Ite].acceptRigidBodies = true;

    // The successful fused add still gets id 0 because the failed attempts consumed no id. The
    // fusion object is created for id 0 and holds the service's own Ite and PhaseSpace system
    // objects.
    ASSERT_EQ(tracking_->AddRigidBody(TrackingFusion_ItePhaseSpace, markers, 2, &id), VRTrackingError_None);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(sources_.fusion.createdFor, std::vector<uint32_t>{0});
    EXPECT_EQ(sources_.fusion.imu, tracking_->System(TrackingSystem_Ite));
    EXPECT_EQ(sources_.fusion.phaseSpace, tracking_->System(TrackingSystem_PhaseSpace));
    ASSERT_EQ(sources_[TrackingSystem_Ite].addedMarkers.size(), 1u);
    EXPECT_EQ(sources_[TrackingSystem_Ite].addedMarkers[0][1].markerId, 5);

    // The fused pose is the fusion's, its validity the optical source's.
    sources_.fusion.pose.position[1] = 1700.0f;
    Pose pose;
    EXPECT_EQ(tracking_->GetPose(id, &pose, 0, false), VRTrackingError_None);
    EXPECT_EQ(pose.position[1], 1700.0f);
    // The fused body's IsPoseValid follows the PhaseSpace source's flag alone. The flag is set
    // false here and restored for the rest of the test.
    sources_[TrackingSystem_PhaseSpace].poseValid = false;
    EXPECT_FALSE(tracking_->IsPoseValid(id));
    sources_[TrackingSystem_PhaseSpace].poseValid = true;

    // Settings for a fused body reach both sources under the same id.
    EXPECT_EQ(tracking_->SetRigidSettings(id, "{}"), VRTrackingError_None);
    EXPECT_EQ(sources_[TrackingSystem_Ite].rigidSettings.count(id), 1u);
    EXPECT_EQ(sources_[TrackingSystem_PhaseSpace].rigidSettings.count(id), 1u);

    // Removal destroys the fusion object (alive count 0) and removes the id from both sources.
    EXPECT_EQ(tracking_->RemoveRigidBody(id), VRTrackingError_None);
    EXPECT_EQ(sources_.fusion.alive, 0);
    EXPECT_EQ(sources_[TrackingSystem_Ite].removedRigidIds, std::vector<uint32_t>{id});
    EXPECT_EQ(sources_[TrackingSystem_PhaseSpace].removedRigidIds, std::vector<uint32_t>{id});
}

TEST_F(TrackingServiceTest, FusedBodyOutlivingOneOfItsSourcesHasNoPose)
{
    ASSERT_EQ(tracking_->AddTrackingSystem(TrackingSystem_PhaseSpace, false), VRTrackingError_None);
    ASSERT_EQ(tracking_->AddTrackingSystem(TrackingSystem_Yei, false), VRTrackingError_None);
    uint32_t id = 0;
    ASSERT_EQ(tracking_->AddRigidBody(TrackingFusion_YeiPhaseSpace, nullptr, 0, &id), VRTrackingError_None);
    // Removing Yei destroys the fusion object but leaves the body's id registered. GetPose then
    // gives PoseUnavailable with a warning, and RemoveRigidBody on the id still succeeds.
    EXPECT_EQ(tracking_->RemoveTrackingSystem(TrackingSystem_Yei), VRTrackingError_None);
    EXPECT_EQ(sources_.fusion.alive, 0);
    Pose pose;
    EXPECT_EQ(tracking_->GetPose(id, &pose, 0, false), VRTrackingError_PoseUnavailable);
    EXPECT_TRUE(log_.Contains(kWarning, kTracking, "Could not retrive pose of a rigid body with id 0."));
    EXPECT_EQ(tracking_->RemoveRigidBody(id), VRTrackingError_None);
}

// Orientation after turning at a constant rate, and position after moving at a
// constant velocity, computed in closed form.
struct PredictionCase {
    ETrackingSystem system;
    uint32_t predictionMs;
    // Whether the returned pose is expected to be extrapolated. False means it must equal the
    // source pose exactly.
    bool predicted;
};

TEST_F(TrackingServiceTest, PredictionAppliesToInertialSourcesOnly)
{
    // Only the inertial systems Yei and Ite, with a non-zero prediction, are extrapolated. Yei at
    // 0 ms, PhaseSpace and Lighthouse return the source pose unchanged; Lighthouse is still handed
    // the prediction time.
    const PredictionCase cases[] = {
        {TrackingSystem_Yei, 20, true},         {TrackingSystem_Ite, 35, true},
        {TrackingSystem_Yei, 0, false},         {TrackingSystem_PhaseSpace, 20, false},
        {TrackingSystem_Lighthouse, 20, false},
    };
    Pose source;
    // The orientation (0, √½, 0, √½) is a unit quaternion in x, y, z, w order, with both non-zero
    // parts about 0.7071.
    const double half = std::sqrt(0.5);
    source.orientation[0] = 0.0f;  // 90° about y
    source.orientation[1] = float(half);
    source.orientation[2] = 0.0f;
    source.orientation[3] = float(half);
    source.position[0] = 100.0f;
    source.position[1] = 1600.0f;
    source.position[2] = -50.0f;
    // At 20 ms, x moves 250 × 0.02 = 5 mm to 105 and z moves −400 × 0.02 = −8 mm to −58. At 35 ms
    // the values are 108.75 and −64.
    source.velocity[0] = 250.0f;  // millimetres per second
    source.velocity[2] = -400.0f;
    // |ω| = √(0.002² + 0.001² + 0.0005²) = √5.25e-6 ≈ 0.002291 rad/ms, so 20 ms turns about 0.0458
    // rad.
    const double omega[3] = {0.002, -0.001, 0.0005};  // radians per millisecond
    for (int i = 0; i < 3; ++i) source.angularVelocity[i] = float(omega[i]);
    source.timestamp = 5000;

    // Every system gets the same scripted pose before it is added. Each case below adds a fresh
    // body to its system.
    for (int s = 0; s < kTrackingSystemCount; ++s) {
        sources_.scripts[s].pose = source;
        ASSERT_EQ(tracking_->AddTrackingSystem(static_cast<ETrackingSystem>(s), false), VRTrackingError_None);
    }
    for (const PredictionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "system " << c.system << ", " << c.predictionMs << " ms");
        uint32_t id = AddRigid(c.system);
        Pose pose;
        ASSERT_EQ(tracking_->GetPose(id, &pose, c.predictionMs, false), VRTrackingError_None);
        if (c.system == TrackingSystem_Lighthouse) {
            // Lighthouse does any prediction itself; this check reads the time its source was
            // given.
            EXPECT_EQ(sources_[c.system].predictionMs, c.predictionMs);
        }
        if (!c.predicted) {
            EXPECT_EQ(pose.timestamp, source.timestamp);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(pose.orientation[i], source.orientation[i]);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(pose.position[i], source.position[i]);
            continue;
        }
        // The predicted timestamp moves forward by the prediction, for example 5000 + 20 = 5020.
        EXPECT_EQ(pose.timestamp, source.timestamp + c.predictionMs);
        // q · (axis sin(θ/2), cos(θ/2)) with θ = |ω| t.
        double rate = std::sqrt(omega[0] * omega[0] + omega[1] * omega[1] + omega[2] * omega[2]);
        double angle = rate * c.predictionMs;
        // Dividing by rate turns ω into a unit axis, scaled by sin(θ/2), which gives the delta
        // quaternion d.
        double s = std::sin(angle / 2) / rate;
        double d[4] = {omega[0] * s, omega[1] * s, omega[2] * s, std::cos(angle / 2)};
        double q[4] = {0.0, half, 0.0, half};
        // Hamilton product q·d with q on the left, so the turn is applied in the body's own frame
        // after the current orientation.
        double expected[4] = {
            q[3] * d[0] + q[0] * d[3] + q[1] * d[2] - q[2] * d[1],
            q[3] * d[1] - q[0] * d[2] + q[1] * d[3] + q[2] * d[0],
            q[3] * d[2] + q[0] * d[1] - q[1] * d[0] + q[2] * d[3],
            q[3] * d[3] - q[0] * d[0] - q[1] * d[1] - q[2] * d[2],
        };
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(pose.orientation[i], expected[i], 1e-5) << i;
        double seconds = c.predictionMs / 1000.0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(pose.position[i], source.position[i] + source.velocity[i] * seconds, 1e-3) << i;
            // Velocities pass through unchanged. Only timestamp, orientation and position are
            // extrapolated.
            EXPECT_EQ(pose.velocity[i], source.velocity[i]);
            EXPECT_EQ(pose.angularVelocity[i], source.angularVelocity[i]);
        }
    }
}

TEST_F(TrackingServiceTest, InvalidPoseIsReportedAfterTheSourceWroteIt)
{
    // Pose present but invalid: the test expects GetPose to return RigidBodyNotFound while still
    // filling the output with the source's pose (x = 12).
    sources_[TrackingSystem_PhaseSpace].poseValid = false;
    sources_[TrackingSystem_PhaseSpace].pose.position[0] = 12.0f;
    uint32_t id = AddSystemWithRigid(TrackingSystem_PhaseSpace);
    Pose pose;
    EXPECT_EQ(tracking_->GetPose(id, &pose, 0, false), VRTrackingError_RigidBodyNotFound);
    EXPECT_EQ(pose.position[0], 12.0f);
    EXPECT_FALSE(tracking_->IsPoseValid(id));

    // With no pose at all, the call returns PoseUnavailable and only warns.
    sources_[TrackingSystem_PhaseSpace].havePose = false;
    EXPECT_EQ(tracking_->GetPose(id, &pose, 0, false), VRTrackingError_PoseUnavailable);
    EXPECT_TRUE(log_.Contains(kWarning, kTracking, "Could not retrive pose of a rigid body with id 0."));

    // Inertial bodies always count as valid, whatever the source says.
    sources_[TrackingSystem_Ite].poseValid = false;
    EXPECT_TRUE(tracking_->IsPoseValid(AddSystemWithRigid(TrackingSystem_Ite)));
    // An unknown id (99) reports invalid rather than failing.
    EXPECT_FALSE(tracking_->IsPoseValid(99));
}

TEST_F(TrackingServiceTest, HeadsetRigidIdLivesInTheSettings)
{
    uint32_t hmd = 7;
    Pose pose;
    // Before any headset id is stored, both getters return RigidBodyNotFound.
    EXPECT_EQ(tracking_->GetHmdRigidId(&hmd), VRTrackingError_RigidBodyNotFound);
    EXPECT_EQ(tracking_->GetHmdPose(&pose, 0, false), VRTrackingError_RigidBodyNotFound);

    uint32_t optical = AddSystemWithRigid(TrackingSystem_PhaseSpace);
    uint32_t yei = AddSystemWithRigid(TrackingSystem_Yei);
    struct NeckCase {
        uint32_t rigidId;
        float neck[3];
    };
    // Setting the headset to the Yei body applies the neck offsets (0, 75, 80.5). Switching to the
    // optical body resets them to zero. The optical case comes last, so the stored id checked
    // below is the optical body's.
    const NeckCase cases[] = {{yei, {0.0f, 75.0f, 80.5f}}, {optical, {0.0f, 0.0f, 0.0f}}};
    for (const NeckCase& c : cases) {
        ASSERT_EQ(tracking_->SetHmdRigidId(c.rigidId), VRTrackingError_None);
        int32_t stored = -1;
        // The id is written to the User layer of the settings store as an int32.
        EXPECT_EQ(settings_->GetInt32("Tracking/HmdRigidId", &stored), SettingSource_User);
        EXPECT_EQ(stored, int32_t(c.rigidId));
        float neck[3];
        rendering_->NeckModel(neck);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(neck[i], c.neck[i]) << c.rigidId;
    }
    EXPECT_TRUE(log_.Contains(kInfo, "Rendering", "Setting neck model to [0.000, 75.000, 80.500]"));
    EXPECT_EQ(tracking_->GetHmdRigidId(&hmd), VRTrackingError_None);
    EXPECT_EQ(hmd, optical);

    // The headset's validity reaches the rendering service's fade.
    sources_[TrackingSystem_PhaseSpace].poseValid = false;
    // With the headset pose invalid, GetHmdPose returns RigidBodyNotFound and the rendering fade
    // direction becomes 1.0, since the fade was enabled in SetUp. Once the pose is valid again,
    // the call succeeds.
    EXPECT_EQ(tracking_->GetHmdPose(&pose, 0, false), VRTrackingError_RigidBodyNotFound);
    EXPECT_EQ(rendering_->FadeDirection(), 1.0f);
    sources_[TrackingSystem_PhaseSpace].poseValid = true;
    EXPECT_EQ(tracking_->GetHmdPose(&pose, 0, false), VRTrackingError_None);

    // Removing the headset's body logs an HMD-specific line and clears the headset id, so
    // GetHmdRigidId fails again.
    EXPECT_EQ(tracking_->RemoveRigidBody(optical), VRTrackingError_None);
    EXPECT_TRUE(log_.Contains(kInfo, kTracking, "Removed HMD rigid body with id 0."));
    EXPECT_EQ(tracking_->GetHmdRigidId(&hmd), VRTrackingError_RigidBodyNotFound);
}

// Builds a pose whose orientation turns by the given degrees about the normalised axis. The half
// angle in radians is degrees·π/360, so 30° gives π/12. All other fields keep their Pose defaults.
Pose Rotation(double axisX, double axisY, double axisZ, double degrees)
{
    double half = degrees * M_PI / 360.0;
    double length = std::sqrt(axisX * axisX + axisY * axisY + axisZ * axisZ);
    Pose p;
    p.orientation[0] = float(axisX / length * std::sin(half));
    p.orientation[1] = float(axisY / length * std::sin(half));
    p.orientation[2] = float(axisZ / length * std::sin(half));
    p.orientation[3] = float(std::cos(half));
    return p;
}

TEST_F(TrackingServiceTest, GroundTruthFromTheIdentity)
{
    uint32_t id = AddSystemWithRigid(TrackingSystem_PhaseSpace);
    // The source reports identity orientation at height 1500. The truth is 30° about y at (10,
    // 1600, 0).
    sources_[TrackingSystem_PhaseSpace].pose.position[1] = 1500.0f;
    Pose truth = Rotation(0, 1, 0, 30);
    truth.position[0] = 10.0f;
    truth.position[1] = 1600.0f;
    ASSERT_EQ(tracking_->SetGroundTruth(id, &truth, false), VRTrackingError_None);
    EXPECT_TRUE(log_.Contains(kInfo, kTracking, "SetGroundTruth on Rigid Body with id: 0."));

    Pose pose;
    ASSERT_EQ(tracking_->GetPose(id, &pose, 0, false), VRTrackingError_None);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(pose.orientation[i], truth.orientation[i], 1e-6);
    // The position offset is applied before the rotation: rotate(30° about y, truth position).
    double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    EXPECT_NEAR(pose.position[0], c * 10.0, 1e-3);
    EXPECT_NEAR(pose.position[1], 1600.0, 1e-3);
    EXPECT_NEAR(pose.position[2], -s * 10.0, 1e-3);

    Pose raw;
    // The final true asks for the uncorrected pose: identity orientation (w = 1) and the source's
    // height of 1500.
    ASSERT_EQ(tracking_->GetPose(id, &raw, 0, true), VRTrackingError_None);
    EXPECT_EQ(raw.orientation[3], 1.0f);
    EXPECT_EQ(raw.position[1], 1500.0f);
}

TEST_F(TrackingServiceTest, YawOnlyGroundTruthIgnoresPitchAndRoll)
{
    uint32_t id = AddSystemWithRigid(TrackingSystem_PhaseSpace);
    Pose identity;
    // A heading of 40°, then pitch and roll on top: the offset stays a pure turn
    // about the vertical, the inverse of the current orientation's y/w part.
    const double tilts[][2] = {{0.0, 0.0}, {25.0, -10.0}, {-60.0, 35.0}};
    for (const auto& tilt : tilts) {
        SCOPED_TRACE(testing::Message() << "pitch " << tilt[0] << ", roll " << tilt[1]);
        Pose current = Rotation(0, 1, 0, 40);
        // current = heading · pitch · roll, multiplied on the right so that pitch and roll act in
        // the already turned frame.
        Quat q = Multiply(PoseOrientation(current), PoseOrientation(Rotation(1, 0, 0, tilt[0])));
        q = Multiply(q, PoseOrientation(Rotation(0, 0, 1, tilt[1])));
        SetPoseOrientation(sources_[TrackingSystem_PhaseSpace].pose, q);
        ASSERT_EQ(tracking_->SetGroundTruth(id, &identity, true), VRTrackingError_None);
        Pose offset;
        ASSERT_EQ(tracking_->ApplyRigidGroundTruth(id, &offset), VRTrackingError_None);
        // Normalising only the y and w components isolates the heading. The expected offset is its
        // conjugate, with y negated.
        double length = std::sqrt(double(q.y) * q.y + double(q.w) * q.w);
        EXPECT_NEAR(offset.orientation[0], 0.0, 1e-6);
        EXPECT_NEAR(offset.orientation[1], -q.y / length, 1e-6);
        EXPECT_NEAR(offset.orientation[2], 0.0, 1e-6);
        EXPECT_NEAR(offset.orientation[3], q.w / length, 1e-6);
    }
    // Without tilt that is exactly the heading turned back.
    SetPoseOrientation(sources_[TrackingSystem_PhaseSpace].pose, PoseOrientation(Rotation(0, 1, 0, 40)));
    ASSERT_EQ(tracking_->SetGroundTruth(id, &identity, true), VRTrackingError_None);
    Pose offset;
    ASSERT_EQ(tracking_->ApplyRigidGroundTruth(id, &offset), VRTrackingError_None);
    Pose expected = Rotation(0, 1, 0, -40);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(offset.orientation[i], expected.orientation[i], 1e-6) << i;
}

TEST_F(TrackingServiceTest, FilterUpdateCamerasAndProcessingTime)
{
    AddSystemWithRigid(TrackingSystem_PhaseSpace);
    AddSystemWithRigid(TrackingSystem_Lighthouse);
    // The duplicate id 3 collapses, so each source receives the set {1, 3}.
    const uint32_t ids[] = {3, 1, 3};
    tracking_->SetRigidBodyFilter(true, ids, 3);
    for (ETrackingSystem s : {TrackingSystem_PhaseSpace, TrackingSystem_Lighthouse}) {
        EXPECT_TRUE(sources_[s].filterEnabled);
        EXPECT_EQ(sources_[s].filterIds, (std::set<uint32_t>{1, 3}));
    }
    // One UpdateTrackingSystems call updates each added source exactly once.
    tracking_->UpdateTrackingSystems();
    EXPECT_EQ(sources_[TrackingSystem_PhaseSpace].updates, 1);
    EXPECT_EQ(sources_[TrackingSystem_Lighthouse].updates, 1);

    tracking_->System(TrackingSystem_PhaseSpace)->AddProcessingTime(6.4f);
    // A single 6.4 ms sample reads back as 0.1, which is 6.4 divided by 64 rather than by the one
    // sample added. A system never added reports 0.
    EXPECT_FLOAT_EQ(tracking_->GetAverageProcessingTime(TrackingSystem_PhaseSpace), 0.1f);
    EXPECT_EQ(tracking_->GetAverageProcessingTime(TrackingSystem_Yei), 0.0f);

    Pose camera;
    camera.position[2] = 3000.0f;
    // The camera list comes from the PhaseSpace source: two entries, the second at z 3000 with its
    // flag set.
    sources_[TrackingSystem_PhaseSpace].cameras = {{Pose{}, false}, {camera, true}};
    EXPECT_EQ(tracking_->GetPhaseSpaceCameraCount(), 2u);
    Pose pose;
    bool rfid = false;
    EXPECT_TRUE(tracking_->GetPhaseSpaceCameraPose(1, &pose, &rfid));
    EXPECT_TRUE(rfid);
    EXPECT_EQ(pose.position[2], 3000.0f);
    // Index 2 lies past the two cameras and returns false. After PhaseSpace is removed, the count
    // drops to 0 and even index 0 fails.
    EXPECT_FALSE(tracking_->GetPhaseSpaceCameraPose(2, &pose, &rfid));
    tracking_->RemoveTrackingSystem(TrackingSystem_PhaseSpace);
    EXPECT_EQ(tracking_->GetPhaseSpaceCameraCount(), 0u);
    EXPECT_FALSE(tracking_->GetPhaseSpaceCameraPose(0, &pose, &rfid));
}

}  // namespace
}  // namespace qarnix
