// The hands' grip and aim poses from the tracked bodies that carry them, through the loader on
// the simulated headset. The simulated Lighthouse runtime holds the controller LHR-C0A7E011
// still at a known, turned pose and the controller LHR-C0A7E0FF with a pose never valid; a
// PhaseSpace wand has no body unless QARNIX_OPENXR_HAND_BODIES gives it one. The expected poses
// are worked out here from the Lighthouse runtime's own numbers.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "tests/openxr/openxr_session_fixture.h"

namespace qarnix::test {
namespace {

constexpr XrSpaceLocationFlags kTrackedFlags =
    XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
    XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;

// Quaternions (x, y, z, w) and poses in OpenXR's frame, written out again for the test.
XrQuaternionf Mul(const XrQuaternionf& a, const XrQuaternionf& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
XrQuaternionf Conj(const XrQuaternionf& q) { return {-q.x, -q.y, -q.z, q.w}; }
XrVector3f Rotate(const XrQuaternionf& q, const XrVector3f& v) {
    const XrQuaternionf r = Mul(Mul(q, {v.x, v.y, v.z, 0.0f}), Conj(q));
    return {r.x, r.y, r.z};
}
XrQuaternionf Unit(const XrQuaternionf& q) {
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}
// `pose` seen from `base`, both in one frame.
XrPosef Relative(const XrPosef& base, const XrPosef& pose) {
    const XrQuaternionf inv = Conj(base.orientation);
    const XrVector3f d{pose.position.x - base.position.x, pose.position.y - base.position.y,
                       pose.position.z - base.position.z};
    return {Mul(inv, pose.orientation), Rotate(inv, d)};
}

// A device the simulated Lighthouse runtime reports at (x, y, z) metres with orientation q, as
// the application sees it in the stage: the Lighthouse source turns the runtime's frame half a
// turn about Y (x and z negated) and its devices a quarter turn about X (−90°); the library's
// +Z-ahead frame is OpenXR's mirrored in Z.
XrPosef ExpectedInStage(XrVector3f p, XrQuaternionf q) {
    const float h = std::sqrt(0.5f);
    const XrQuaternionf tracking = Mul(Unit(q), {-h, 0.0f, 0.0f, h});
    return {{-tracking.x, -tracking.y, tracking.z, tracking.w}, {-p.x, p.y, p.z}};
}

void ExpectPose(const XrPosef& expected, const XrPosef& actual) {
    EXPECT_NEAR(actual.position.x, expected.position.x, 1e-3f);
    EXPECT_NEAR(actual.position.y, expected.position.y, 1e-3f);
    EXPECT_NEAR(actual.position.z, expected.position.z, 1e-3f);
    // q and −q are one rotation.
    const XrQuaternionf& a = actual.orientation;
    const XrQuaternionf& e = expected.orientation;
    EXPECT_NEAR(std::fabs(a.x * e.x + a.y * e.y + a.z * e.z + a.w * e.w), 1.0f, 1e-4f)
        << a.x << ' ' << a.y << ' ' << a.z << ' ' << a.w << " against " << e.x << ' ' << e.y << ' ' << e.z << ' '
        << e.w;
}

// The controller and the head as the fixture's Lighthouse script holds them.
const XrPosef kGripInStage = ExpectedInStage({0.3f, 1.1f, -0.3f}, {0.10314212f, 0.51571062f, 0.20628425f, 0.82513699f});
const XrPosef kHeadInStage = ExpectedInStage({0.0f, 1.65f, 0.0f}, {0.70710678f, 0.0f, 0.0f, 0.70710678f});

// One instance whose hands are the devices given, with their bodies from
// QARNIX_OPENXR_HAND_BODIES, an action set with grip and aim poses on both hands, and a focused
// session with its actions synced.
class OpenXrHandPoseTest : public OpenXrSessionFixture {
protected:
    void Start(const std::string& left, const std::string& right, const std::string& bodies) {
        setenv("QARNIX_OPENXR_INPUT_DEVICES", (Write("left.json", left) + ":" + Write("right.json", right)).c_str(), 1);
        if (bodies.empty())
            unsetenv("QARNIX_OPENXR_HAND_BODIES");
        else
            setenv("QARNIX_OPENXR_HAND_BODIES", (":" + Write("right_body.json", bodies)).c_str(), 1);
        OpenXrSessionFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(xrStringToPath(instance_, "/user/hand/left", &hands_[0]), XR_SUCCESS);
        ASSERT_EQ(xrStringToPath(instance_, "/user/hand/right", &hands_[1]), XR_SUCCESS);
        XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
        snprintf(setInfo.actionSetName, sizeof setInfo.actionSetName, "hands");
        snprintf(setInfo.localizedActionSetName, sizeof setInfo.localizedActionSetName, "Hands");
        ASSERT_EQ(xrCreateActionSet(instance_, &setInfo, &set_), XR_SUCCESS);
        XrActionCreateInfo info{XR_TYPE_ACTION_CREATE_INFO};
        info.actionType = XR_ACTION_TYPE_POSE_INPUT;
        info.countSubactionPaths = 2;
        info.subactionPaths = hands_;
        snprintf(info.actionName, sizeof info.actionName, "grip");
        snprintf(info.localizedActionName, sizeof info.localizedActionName, "Grip");
        ASSERT_EQ(xrCreateAction(set_, &info, &grip_), XR_SUCCESS);
        snprintf(info.actionName, sizeof info.actionName, "aim");
        snprintf(info.localizedActionName, sizeof info.localizedActionName, "Aim");
        ASSERT_EQ(xrCreateAction(set_, &info, &aim_), XR_SUCCESS);
        XrActionSuggestedBinding bindings[4] = {{grip_}, {grip_}, {aim_}, {aim_}};
        const char* paths[4] = {"/user/hand/left/input/grip/pose", "/user/hand/right/input/grip/pose",
                                "/user/hand/left/input/aim/pose", "/user/hand/right/input/aim/pose"};
        for (int i = 0; i < 4; ++i) ASSERT_EQ(xrStringToPath(instance_, paths[i], &bindings[i].binding), XR_SUCCESS);
        XrInteractionProfileSuggestedBinding suggested{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
        ASSERT_EQ(xrStringToPath(instance_, "/interaction_profiles/khr/simple_controller", &suggested.interactionProfile),
                  XR_SUCCESS);
        suggested.countSuggestedBindings = 4;
        suggested.suggestedBindings = bindings;
        ASSERT_EQ(xrSuggestInteractionProfileBindings(instance_, &suggested), XR_SUCCESS);

        ASSERT_EQ(CreateSession(), XR_SUCCESS);
        XrSessionActionSetsAttachInfo attach{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
        attach.countActionSets = 1;
        attach.actionSets = &set_;
        ASSERT_EQ(xrAttachSessionActionSets(session_, &attach), XR_SUCCESS);
        XrReferenceSpaceCreateInfo reference{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
        reference.poseInReferenceSpace.orientation.w = 1.0f;
        reference.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_STAGE;
        ASSERT_EQ(xrCreateReferenceSpace(session_, &reference, &stage_), XR_SUCCESS);
        reference.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
        ASSERT_EQ(xrCreateReferenceSpace(session_, &reference, &view_), XR_SUCCESS);
        for (uint32_t hand = 0; hand < 2; ++hand) {
            XrActionSpaceCreateInfo spaceInfo{XR_TYPE_ACTION_SPACE_CREATE_INFO};
            spaceInfo.poseInActionSpace.orientation.w = 1.0f;
            spaceInfo.subactionPath = hands_[hand];
            spaceInfo.action = grip_;
            ASSERT_EQ(xrCreateActionSpace(session_, &spaceInfo, &gripSpaces_[hand]), XR_SUCCESS);
            spaceInfo.action = aim_;
            ASSERT_EQ(xrCreateActionSpace(session_, &spaceInfo, &aimSpaces_[hand]), XR_SUCCESS);
        }

        // One frame takes the session to FOCUSED, where actions sync.
        XrSessionBeginInfo begin{XR_TYPE_SESSION_BEGIN_INFO};
        begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        ASSERT_EQ(xrBeginSession(session_, &begin), XR_SUCCESS);
        XrFrameState frame{XR_TYPE_FRAME_STATE};
        ASSERT_EQ(xrWaitFrame(session_, nullptr, &frame), XR_SUCCESS);
        ASSERT_EQ(xrBeginFrame(session_, nullptr), XR_SUCCESS);
        XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
        end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
        end.displayTime = frame.predictedDisplayTime;
        ASSERT_EQ(xrEndFrame(session_, &end), XR_SUCCESS);
        time_ = frame.predictedDisplayTime;
        XrActiveActionSet active{set_, XR_NULL_PATH};
        XrActionsSyncInfo sync{XR_TYPE_ACTIONS_SYNC_INFO};
        sync.countActiveActionSets = 1;
        sync.activeActionSets = &active;
        ASSERT_EQ(xrSyncActions(session_, &sync), XR_SUCCESS);
    }
    void SetUp() override {}  // each test starts with its own devices
    void TearDown() override {
        if (session_ != XR_NULL_HANDLE) {
            if (xrRequestExitSession(session_) == XR_SUCCESS) {
                EXPECT_EQ(xrEndSession(session_), XR_SUCCESS);
            }
            EXPECT_EQ(xrDestroySession(session_), XR_SUCCESS);
        }
        OpenXrSessionFixture::TearDown();
        unsetenv("QARNIX_OPENXR_INPUT_DEVICES");
        unsetenv("QARNIX_OPENXR_HAND_BODIES");
    }
    std::string Write(const char* name, const std::string& text) const {
        const std::filesystem::path file = environment_->Dirs().root() / name;
        std::ofstream(file) << text;
        return file.string();
    }
    bool Active(XrAction action, uint32_t hand) {
        XrActionStateGetInfo get{XR_TYPE_ACTION_STATE_GET_INFO};
        get.action = action;
        get.subactionPath = hands_[hand];
        XrActionStatePose state{XR_TYPE_ACTION_STATE_POSE};
        EXPECT_EQ(xrGetActionStatePose(session_, &get, &state), XR_SUCCESS);
        return state.isActive == XR_TRUE;
    }
    XrSpaceLocation Locate(XrSpace space, XrSpace base) {
        XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
        EXPECT_EQ(xrLocateSpace(space, base, time_, &location), XR_SUCCESS);
        return location;
    }

    XrPath hands_[2] = {XR_NULL_PATH, XR_NULL_PATH};
    XrActionSet set_ = XR_NULL_HANDLE;
    XrAction grip_ = XR_NULL_HANDLE, aim_ = XR_NULL_HANDLE;
    XrSpace stage_ = XR_NULL_HANDLE, view_ = XR_NULL_HANDLE;
    XrSpace gripSpaces_[2] = {XR_NULL_HANDLE, XR_NULL_HANDLE}, aimSpaces_[2] = {XR_NULL_HANDLE, XR_NULL_HANDLE};
    XrTime time_ = 0;
};

std::string LighthouseController(const char* serial) {
    return std::string(R"({"input": {"system": "lighthouse", "name": ")") + serial + "\"}}";
}
const std::string kPhaseSpaceWand =
    R"({"input": {"system": "phasespace", "id": 7, "list": [{"name": "trigger", "bits": [1, 0]}]}})";

TEST_F(OpenXrHandPoseTest, ALighthouseControllerGivesItsHandItsPose) {
    ASSERT_NO_FATAL_FAILURE(Start(LighthouseController("LHR-C0A7E011"), LighthouseController("LHR-C0A7E0FF"), ""));

    // The left controller is tracked: grip and aim where the runtime holds it, in the stage
    // and from the head.
    EXPECT_TRUE(Active(grip_, 0));
    EXPECT_TRUE(Active(aim_, 0));
    XrSpaceLocation location = Locate(gripSpaces_[0], stage_);
    EXPECT_EQ(location.locationFlags, kTrackedFlags);
    ExpectPose(kGripInStage, location.pose);
    location = Locate(view_, stage_);
    ASSERT_EQ(location.locationFlags, kTrackedFlags);
    ExpectPose(kHeadInStage, location.pose);
    location = Locate(gripSpaces_[0], view_);
    EXPECT_EQ(location.locationFlags, kTrackedFlags);
    ExpectPose(Relative(kHeadInStage, kGripInStage), location.pose);
    // Aim is the grip's own pose.
    location = Locate(aimSpaces_[0], gripSpaces_[0]);
    EXPECT_EQ(location.locationFlags, kTrackedFlags);
    ExpectPose({{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}, location.pose);

    // The right controller has a body whose pose is never valid: active, but not located.
    EXPECT_TRUE(Active(grip_, 1));
    EXPECT_EQ(Locate(gripSpaces_[1], stage_).locationFlags, 0u);
    EXPECT_EQ(Locate(aimSpaces_[1], view_).locationFlags, 0u);
    EXPECT_EQ(Locate(gripSpaces_[0], gripSpaces_[1]).locationFlags, 0u);
}

TEST_F(OpenXrHandPoseTest, AWandFollowsTheBodyItsHandIsGiven) {
    // The same wand in both hands would be one device: the left is a second description.
    const std::string otherWand =
        R"({"input": {"system": "phasespace", "id": 8, "list": [{"name": "trigger", "bits": [1, 0]}]}})";
    ASSERT_NO_FATAL_FAILURE(Start(otherWand, kPhaseSpaceWand, R"({"Tracking": {"Lighthouse": {"SerialNumber": "LHR-C0A7E011"}}})"));

    // The left wand has no body: inactive, not located.
    EXPECT_FALSE(Active(grip_, 0));
    EXPECT_FALSE(Active(aim_, 0));
    EXPECT_EQ(Locate(gripSpaces_[0], stage_).locationFlags, 0u);
    EXPECT_EQ(Locate(aimSpaces_[0], view_).locationFlags, 0u);

    // The right wand rides on the Lighthouse controller its hand was given.
    EXPECT_TRUE(Active(grip_, 1));
    const XrSpaceLocation location = Locate(gripSpaces_[1], stage_);
    EXPECT_EQ(location.locationFlags, kTrackedFlags);
    ExpectPose(kGripInStage, location.pose);

    // Without a hand, an action space follows the first hand that has a pose.
    XrActionSpaceCreateInfo spaceInfo{XR_TYPE_ACTION_SPACE_CREATE_INFO};
    spaceInfo.poseInActionSpace.orientation.w = 1.0f;
    spaceInfo.action = grip_;
    XrSpace either = XR_NULL_HANDLE;
    ASSERT_EQ(xrCreateActionSpace(session_, &spaceInfo, &either), XR_SUCCESS);
    ExpectPose(kGripInStage, Locate(either, stage_).pose);
    XrActionStateGetInfo get{XR_TYPE_ACTION_STATE_GET_INFO};
    get.action = grip_;
    XrActionStatePose state{XR_TYPE_ACTION_STATE_POSE};
    ASSERT_EQ(xrGetActionStatePose(session_, &get, &state), XR_SUCCESS);
    EXPECT_EQ(state.isActive, XR_TRUE);
}

}  // namespace
}  // namespace qarnix::test
