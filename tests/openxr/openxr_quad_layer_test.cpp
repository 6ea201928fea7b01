// Quad layers of an OpenXR application on the headset's displays. The application renders each
// eye's projection image itself, on the CPU, from the views the runtime gave it: red, with two
// marks inside where its quad must appear (worked out by casting each texel's ray at the quad,
// nothing shared with the runtime): blue under the quad's opaque upper half, white under its
// see-through lower half. A display showing no blue, the white, and green of about the quad's
// upper half's size has the quad where the application put it, the right way up, with its
// alpha. Frames without the quad show the blue again; frames of quads alone (head-locked, in
// the VIEW space) show black around them. Invalid quad layers are refused with their error
// codes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/image.h"
#include "tests/openxr/openxr_run_record.h"
#include "tests/openxr/openxr_session_fixture.h"

namespace qarnix::test {
namespace {

// The quad in the LOCAL space: turned 20° about Y, a little right of and above straight ahead.
constexpr float kHalfTurnSine = 0.17364818f;  // sin 10°
constexpr float kHalfTurnCosine = 0.98480775f;
const XrPosef kQuadPose{{0.0f, kHalfTurnSine, 0.0f, kHalfTurnCosine}, {0.1f, 0.05f, -1.5f}};
constexpr XrExtent2Df kQuadSize{0.6f, 0.5f};
// The quad's swapchain: the sub-image is the right 64 × 64 texels; the strip left of it must not show.
constexpr uint32_t kQuadImageWidth = 96;
constexpr uint32_t kQuadImageHeight = 64;
constexpr XrRect2Di kQuadRect{{32, 0}, {64, 64}};
// The marks under the quad, in the quad's coordinates (−0.5 … 0.5, u right, v up).
constexpr float kMarkHalfWidth = 0.4f;
constexpr float kMarkInner = 0.05f;
constexpr float kMarkOuter = 0.4f;

using Rgba = std::array<uint8_t, 4>;
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kSeeThroughMagenta{255, 0, 255, 0};
constexpr Rgba kMagenta{255, 0, 255, 255};

XrVector3f Cross(const XrVector3f& a, const XrVector3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// v turned by the unit quaternion q (inverse: by its conjugate).
XrVector3f Rotate(const XrQuaternionf& q, const XrVector3f& v, bool inverse = false) {
    const XrVector3f axis{inverse ? -q.x : q.x, inverse ? -q.y : q.y, inverse ? -q.z : q.z};
    const XrVector3f t = Cross(axis, v);
    const XrVector3f t2{2 * t.x, 2 * t.y, 2 * t.z};
    const XrVector3f c = Cross(axis, t2);
    return {v.x + q.w * t2.x + c.x, v.y + q.w * t2.y + c.y, v.z + q.w * t2.z + c.z};
}

// The eye's image as OpenGL stores it (bottom row first): each texel's ray from the view, met
// with the quad's plane, decides its colour.
std::vector<uint8_t> EyeImage(const XrView& view, uint32_t width, uint32_t height) {
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    const float left = std::tan(view.fov.angleLeft), right = std::tan(view.fov.angleRight);
    const float down = std::tan(view.fov.angleDown), up = std::tan(view.fov.angleUp);
    const XrVector3f& c = kQuadPose.position;
    const XrVector3f& e = view.pose.position;
    const XrVector3f origin = Rotate(kQuadPose.orientation, {e.x - c.x, e.y - c.y, e.z - c.z}, true);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const XrVector3f inView{left + (float(x) + 0.5f) / float(width) * (right - left),
                                    down + (float(y) + 0.5f) / float(height) * (up - down), -1.0f};
            const XrVector3f d =
                Rotate(kQuadPose.orientation, Rotate(view.pose.orientation, inView), true);  // in the quad's frame
            Rgba colour = kRed;
            const float t = d.z != 0.0f ? -origin.z / d.z : -1.0f;
            if (t > 0.0f) {
                const float u = (origin.x + t * d.x) / kQuadSize.width, v = (origin.y + t * d.y) / kQuadSize.height;
                if (std::fabs(u) <= kMarkHalfWidth && std::fabs(v) >= kMarkInner && std::fabs(v) <= kMarkOuter)
                    colour = v > 0.0f ? kBlue : kWhite;
            }
            std::copy(colour.begin(), colour.end(), texels.begin() + (size_t(y) * width + x) * 4);
        }
    }
    return texels;
}

// The quad's image (bottom row first): opaque green above, see-through below, in the
// sub-image; opaque magenta in the strip beside it.
std::vector<uint8_t> QuadImage() {
    std::vector<uint8_t> texels(size_t(kQuadImageWidth) * kQuadImageHeight * 4);
    for (uint32_t y = 0; y < kQuadImageHeight; ++y)
        for (uint32_t x = 0; x < kQuadImageWidth; ++x) {
            const Rgba colour = int32_t(x) < kQuadRect.offset.x ? kMagenta
                                : y >= kQuadImageHeight / 2     ? kGreen
                                                                : kSeeThroughMagenta;
            std::copy(colour.begin(), colour.end(), texels.begin() + (size_t(y) * kQuadImageWidth + x) * 4);
        }
    return texels;
}

bool Shows(const uint8_t* p, const Rgba& colour) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - int(colour[c])) > 70) return false;
    return true;
}

// Pixels of each colour the test uses on one scanned-out display.
struct Counts {
    uint64_t red = 0, green = 0, blue = 0, white = 0, magenta = 0;
};

std::map<std::string, Counts> CountDisplays(const std::filesystem::path& directory) {
    std::map<std::string, Counts> displays;
    for (const auto& path : ScanoutImages(directory)) {
        framework::Image image;
        if (!framework::LoadImageFile(path.string(), &image)) continue;
        Counts& counts = displays[path.filename().string()];
        for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
            const uint8_t* p = &image.pixels[i];
            counts.red += Shows(p, kRed);
            counts.green += Shows(p, kGreen);
            counts.blue += Shows(p, kBlue);
            counts.white += Shows(p, kWhite);
            counts.magenta += Shows(p, kMagenta);
        }
        std::filesystem::remove(path);
    }
    return displays;
}

std::string Describe(const Counts& c) {
    return "red " + std::to_string(c.red) + ", green " + std::to_string(c.green) + ", blue " +
           std::to_string(c.blue) + ", white " + std::to_string(c.white) + ", magenta " + std::to_string(c.magenta);
}

// What each frame of a session carries.
enum class Frame { ProjectionAndQuad, Projection, QuadAlone };

// On both ways images reach the compositor (shared memory where the driver allows it, and the
// forced copy): the quads' images are read on the application's context either way.
class OpenXrQuadLayerTest : public OpenXrSessionFixture, public ::testing::WithParamInterface<bool> {
protected:
    OpenXrQuadLayerTest() : OpenXrSessionFixture(GetParam()) {}

    void SetUp() override {
        OpenXrSessionFixture::SetUp();
        if (HasFatalFailure()) return;
        auto getRequirements = Function<PFN_xrGetOpenGLGraphicsRequirementsKHR>("xrGetOpenGLGraphicsRequirementsKHR");
        ASSERT_NE(getRequirements, nullptr);
        XrGraphicsRequirementsOpenGLKHR requirements{XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR};
        ASSERT_EQ(getRequirements(instance_, system_, &requirements), XR_SUCCESS);
        XrViewConfigurationView views[2] = {{XR_TYPE_VIEW_CONFIGURATION_VIEW}, {XR_TYPE_VIEW_CONFIGURATION_VIEW}};
        uint32_t count = 0;
        ASSERT_EQ(xrEnumerateViewConfigurationViews(instance_, system_, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 2,
                                                    &count, views),
                  XR_SUCCESS);
        // Half the recommended size: a quarter of the texels to work out, and images that fill
        // only part of the compositor's textures, under quads that must still meet their marks.
        eyeWidth_ = views[0].recommendedImageRectWidth / 2;
        eyeHeight_ = views[0].recommendedImageRectHeight / 2;
    }

    // A session that runs `frames`, is asked to exit, ends (the displays are read back then)
    // and is destroyed; the colours each display showed last.
    std::map<std::string, Counts> RunSession(const std::vector<Frame>& frames, bool checkInvalidQuads = false) {
        XrSessionCreateInfo info{XR_TYPE_SESSION_CREATE_INFO};
        info.systemId = system_;
        const XrGraphicsBindingEGLMNDX binding = BindingOf(gl_);
        info.next = &binding;
        EXPECT_EQ(xrCreateSession(instance_, &info, &session_), XR_SUCCESS);
        XrReferenceSpaceCreateInfo localInfo{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
        localInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
        localInfo.poseInReferenceSpace.orientation.w = 1.0f;
        EXPECT_EQ(xrCreateReferenceSpace(session_, &localInfo, &local_), XR_SUCCESS);
        XrReferenceSpaceCreateInfo viewInfo = localInfo;
        viewInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
        XrSpace view = XR_NULL_HANDLE;
        EXPECT_EQ(xrCreateReferenceSpace(session_, &viewInfo, &view), XR_SUCCESS);
        XrSwapchain eyes[2] = {MakeSwapchain(eyeWidth_, eyeHeight_, 0), MakeSwapchain(eyeWidth_, eyeHeight_, 0)};
        // The quad's image never changes: a static swapchain, released once.
        const XrSwapchain quad = MakeSwapchain(kQuadImageWidth, kQuadImageHeight, XR_SWAPCHAIN_CREATE_STATIC_IMAGE_BIT);
        Fill(quad, kQuadImageWidth, kQuadImageHeight, QuadImage());
        XrSessionBeginInfo begin{XR_TYPE_SESSION_BEGIN_INFO};
        begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        EXPECT_EQ(xrBeginSession(session_, &begin), XR_SUCCESS);

        std::vector<uint8_t> eyeImages[2];
        for (size_t n = 0; n < frames.size(); ++n) {
            XrFrameState state{XR_TYPE_FRAME_STATE};
            EXPECT_EQ(xrWaitFrame(session_, nullptr, &state), XR_SUCCESS);
            EXPECT_EQ(xrBeginFrame(session_, nullptr), XR_SUCCESS);
            XrViewLocateInfo locate{XR_TYPE_VIEW_LOCATE_INFO};
            locate.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
            locate.displayTime = state.predictedDisplayTime;
            locate.space = local_;
            XrViewState viewState{XR_TYPE_VIEW_STATE};
            XrView views[2] = {{XR_TYPE_VIEW}, {XR_TYPE_VIEW}};
            uint32_t count = 0;
            EXPECT_EQ(xrLocateViews(session_, &locate, &viewState, 2, &count, views), XR_SUCCESS);
            XrCompositionLayerProjectionView projectionViews[2];
            for (int eye = 0; eye < 2; ++eye) {
                // The head holds still: the first frame's views serve for the session.
                if (eyeImages[eye].empty()) eyeImages[eye] = EyeImage(views[eye], eyeWidth_, eyeHeight_);
                Fill(eyes[eye], eyeWidth_, eyeHeight_, eyeImages[eye]);
                projectionViews[eye] = {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW};
                projectionViews[eye].pose = views[eye].pose;
                projectionViews[eye].fov = views[eye].fov;
                projectionViews[eye].subImage.swapchain = eyes[eye];
                projectionViews[eye].subImage.imageRect = {{0, 0}, {int32_t(eyeWidth_), int32_t(eyeHeight_)}};
            }
            XrCompositionLayerProjection projection{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
            projection.space = local_;
            projection.viewCount = 2;
            projection.views = projectionViews;
            XrCompositionLayerQuad quadLayer{XR_TYPE_COMPOSITION_LAYER_QUAD};
            quadLayer.layerFlags =
                XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT | XR_COMPOSITION_LAYER_UNPREMULTIPLIED_ALPHA_BIT;
            // Quads alone are head-locked: the head holds still and level, so the VIEW space
            // puts them where the LOCAL space does.
            quadLayer.space = frames[n] == Frame::QuadAlone ? view : local_;
            quadLayer.eyeVisibility = XR_EYE_VISIBILITY_BOTH;
            quadLayer.subImage.swapchain = quad;
            quadLayer.subImage.imageRect = kQuadRect;
            quadLayer.pose = kQuadPose;
            quadLayer.size = kQuadSize;
            std::vector<const XrCompositionLayerBaseHeader*> layers;
            if (frames[n] != Frame::QuadAlone)
                layers.push_back(reinterpret_cast<const XrCompositionLayerBaseHeader*>(&projection));
            if (frames[n] != Frame::Projection)
                layers.push_back(reinterpret_cast<const XrCompositionLayerBaseHeader*>(&quadLayer));
            XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
            end.displayTime = state.predictedDisplayTime;
            end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
            end.layerCount = uint32_t(layers.size());
            end.layers = layers.data();
            if (checkInvalidQuads && n == 0) ExpectInvalidQuadsRefused(end, quadLayer);
            EXPECT_EQ(xrEndFrame(session_, &end), XR_SUCCESS);
        }
        EXPECT_EQ(xrRequestExitSession(session_), XR_SUCCESS);
        EXPECT_EQ(xrEndSession(session_), XR_SUCCESS);
        for (XrSwapchain chain : {eyes[0], eyes[1], quad}) EXPECT_EQ(xrDestroySwapchain(chain), XR_SUCCESS);
        EXPECT_EQ(xrDestroySpace(local_), XR_SUCCESS);
        EXPECT_EQ(xrDestroySpace(view), XR_SUCCESS);
        EXPECT_EQ(xrDestroySession(session_), XR_SUCCESS);
        session_ = XR_NULL_HANDLE;
        return CountDisplays(scanouts_);
    }

    // Each broken copy of the quad is refused; the frame stays open for the valid one.
    void ExpectInvalidQuadsRefused(const XrFrameEndInfo& end, XrCompositionLayerQuad& quad) {
        const XrSwapchain unreleased = MakeSwapchain(16, 16, 0);
        struct Case {
            const char* what;
            void (*breakIt)(XrCompositionLayerQuad&, XrSwapchain unreleased);
            XrResult expected;
        };
        const Case cases[] = {
            {"swapchain handle", [](XrCompositionLayerQuad& q, XrSwapchain) {
                 q.subImage.swapchain = reinterpret_cast<XrSwapchain>(uint64_t{0x5a5a0});
             }, XR_ERROR_HANDLE_INVALID},
            {"space handle", [](XrCompositionLayerQuad& q, XrSwapchain) { q.space = XR_NULL_HANDLE; },
             XR_ERROR_HANDLE_INVALID},
            {"rectangle past the right edge", [](XrCompositionLayerQuad& q, XrSwapchain) {
                 q.subImage.imageRect.extent.width += 1;
             }, XR_ERROR_SWAPCHAIN_RECT_INVALID},
            {"rectangle before the bottom edge", [](XrCompositionLayerQuad& q, XrSwapchain) {
                 q.subImage.imageRect.offset.y = -1;
             }, XR_ERROR_SWAPCHAIN_RECT_INVALID},
            {"zero width", [](XrCompositionLayerQuad& q, XrSwapchain) { q.size.width = 0.0f; },
             XR_ERROR_VALIDATION_FAILURE},
            {"negative height", [](XrCompositionLayerQuad& q, XrSwapchain) { q.size.height = -0.5f; },
             XR_ERROR_VALIDATION_FAILURE},
            {"unnormalized orientation", [](XrCompositionLayerQuad& q, XrSwapchain) { q.pose.orientation.w = 1.5f; },
             XR_ERROR_POSE_INVALID},
            {"position not a number", [](XrCompositionLayerQuad& q, XrSwapchain) { q.pose.position.x = NAN; },
             XR_ERROR_POSE_INVALID},
            {"eye visibility", [](XrCompositionLayerQuad& q, XrSwapchain) {
                 q.eyeVisibility = static_cast<XrEyeVisibility>(7);
             }, XR_ERROR_VALIDATION_FAILURE},
            {"unknown flag", [](XrCompositionLayerQuad& q, XrSwapchain) { q.layerFlags |= 0x100; },
             XR_ERROR_VALIDATION_FAILURE},
            {"swapchain never released", [](XrCompositionLayerQuad& q, XrSwapchain never) {
                 q.subImage.swapchain = never;
                 q.subImage.imageRect = {{0, 0}, {16, 16}};
             }, XR_ERROR_LAYER_INVALID},
        };
        const XrCompositionLayerQuad valid = quad;
        for (const Case& c : cases) {
            c.breakIt(quad, unreleased);
            EXPECT_EQ(xrEndFrame(session_, &end), c.expected) << c.what;
            quad = valid;
        }
        EXPECT_EQ(xrDestroySwapchain(unreleased), XR_SUCCESS);
    }

    XrSwapchain MakeSwapchain(uint32_t width, uint32_t height, XrSwapchainCreateFlags flags) {
        XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
        info.createFlags = flags;
        info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
        info.format = GL_RGBA8;
        info.sampleCount = info.faceCount = info.arraySize = info.mipCount = 1;
        info.width = width;
        info.height = height;
        XrSwapchain chain = XR_NULL_HANDLE;
        EXPECT_EQ(xrCreateSwapchain(session_, &info, &chain), XR_SUCCESS);
        return chain;
    }

    // Acquires the next image, writes the texels into it and releases it.
    void Fill(XrSwapchain chain, uint32_t width, uint32_t height, const std::vector<uint8_t>& texels) {
        uint32_t count = 0;
        ASSERT_EQ(xrEnumerateSwapchainImages(chain, 0, &count, nullptr), XR_SUCCESS);
        std::vector<XrSwapchainImageOpenGLKHR> images(count, {XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR});
        ASSERT_EQ(xrEnumerateSwapchainImages(chain, count, &count,
                                             reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data())),
                  XR_SUCCESS);
        uint32_t index = 0;
        ASSERT_EQ(xrAcquireSwapchainImage(chain, nullptr, &index), XR_SUCCESS);
        XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
        wait.timeout = XR_INFINITE_DURATION;
        ASSERT_EQ(xrWaitSwapchainImage(chain, &wait), XR_SUCCESS);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTextureSubImage2D(images[index].image, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE,
                            texels.data());
        glFinish();
        ASSERT_EQ(xrReleaseSwapchainImage(chain, nullptr), XR_SUCCESS);
    }

    uint32_t eyeWidth_ = 0;
    uint32_t eyeHeight_ = 0;
    XrSpace local_ = XR_NULL_HANDLE;
};

INSTANTIATE_TEST_SUITE_P(ImagePaths, OpenXrQuadLayerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Copied" : "Shared"; });

TEST_P(OpenXrQuadLayerTest, QuadLayersShowWhereTheApplicationPutsThemUntilAFrameLeavesThemOut) {
    using enum Frame;
    const auto withQuad = RunSession({ProjectionAndQuad, ProjectionAndQuad, ProjectionAndQuad}, true);
    const auto withoutQuad = RunSession({ProjectionAndQuad, Projection, Projection, Projection});
    const auto quadAlone = RunSession({QuadAlone, QuadAlone, QuadAlone});
    ASSERT_EQ(withQuad.size(), 2u);
    ASSERT_EQ(withoutQuad.size(), 2u);
    ASSERT_EQ(quadAlone.size(), 2u);
    const std::map<std::string, int> paths = ReadRunRecord(trace_).swapchains;
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_GT(paths.count(ExpectedImagePath()), 0u);
    for (const auto& [display, with] : withQuad) {
        const Counts& without = withoutQuad.at(display);
        const Counts& alone = quadAlone.at(display);
        SCOPED_TRACE(display + ": with the quad " + Describe(with) + "; without " + Describe(without) +
                     "; the quad alone " + Describe(alone));
        // Without the quad, both marks show, in the projection's red.
        EXPECT_GT(without.blue, 1000u);
        EXPECT_GT(without.white, 1000u);
        EXPECT_GT(without.red, 20 * without.blue);
        EXPECT_LT(without.green, without.blue / 50);
        // The quad's opaque half hides the blue mark and is as much larger than it as the
        // application made it (1.0 × 0.5 of the quad against 0.8 × 0.35); its see-through half
        // shows the white mark; the strip beside the sub-image and the see-through texels'
        // own colour never show (some magenta fringes the white mark's edge on red in any case).
        EXPECT_LT(with.blue, without.blue / 50);
        const double ratio = double(with.green) / double(without.blue);
        EXPECT_GT(ratio, 1.4);
        EXPECT_LT(ratio, 2.3);
        EXPECT_GT(with.white, without.white * 7 / 10);
        EXPECT_LT(with.magenta, without.magenta + with.green / 50);
        EXPECT_GT(with.red, 10 * with.green);
        // Alone (and in the VIEW space), the quad is as large as before, with black around it,
        // not the last projection.
        EXPECT_GT(alone.green, with.green * 8 / 10);
        EXPECT_LT(alone.green, with.green * 12 / 10);
        EXPECT_LT(alone.red + alone.blue + alone.white, alone.green / 50);
    }
}

}  // namespace
}  // namespace qarnix::test
