// Frame resources with a real renderer and a client GL context: copies read back texel by
// texel against the pattern the client uploaded, slot hand-over, failures, panorama halves.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "framework/renderer.h"
#include "rendering/client_texture_interop.h"
#include "rendering/frame_resources.h"
#include "rendering/shared_fences.h"
#include "tests/rendering/client_gl.h"
#include "tests/support/log_capture.h"

namespace qarnix {
namespace {

using test::ClientGl;
using test::PatternTexel;
using test::Texel;

// Runtime texture sizes for the front and side planes. They are small so the software renderer
// copies and reads back every texel quickly. The front size is half the client textures of the
// first test, so a whole client image cannot fit.
constexpr uint32_t kFront = 24;  // runtime texture sizes: small, llvmpipe copies every texel
constexpr uint32_t kFrontHeight = 16;
constexpr uint32_t kSide = 12;
constexpr uint32_t kSideHeight = 8;

// Each test gets a fresh renderer, fence table, interop and two-slot frame resources. They are
// reset to dual projection: the last Reset field is 2, and a later test uses 1 for a single
// projection.
class FrameResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderer_ = framework::Renderer::Create();
        ASSERT_NE(renderer_, nullptr);
        // Built in dependency order: the interop takes the renderer and the fences, and the frame
        // resources take the renderer and the interop by reference.
        fences_ = std::make_unique<SharedFences>(renderer_.get());
        interop_ = std::make_unique<ClientTextureInterop>(renderer_.get(), fences_.get());
        frames_ = std::make_unique<FrameResources>(renderer_.get(), *interop_);
        ASSERT_TRUE(frames_->Reset({kFront, kFrontHeight, kSide, kSideHeight, 2}));
    }
    void TearDown() override {
        // Torn down in reverse order of construction, so nothing outlives an object it was given.
        frames_.reset();
        interop_.reset();
        fences_.reset();
        renderer_.reset();
    }

    // Texels of a runtime texture in storage order.
    std::vector<Texel> Read(uint32_t texture) {
        uint32_t width = 0, height = 0;
        renderer_->GetTextureSize(texture, &width, &height);
        // One Texel is four bytes, so the byte count handed to ReadTexture is the texel count
        // times 4.
        std::vector<Texel> texels(size_t{width} * height);
        EXPECT_TRUE(renderer_->ReadTexture(texture, texels.data(), texels.size() * 4, framework::RowOrder::Storage));
        return texels;
    }

    // True when the runtime texture's w × h corner holds the client pattern from (x0, y0) on.
    ::testing::AssertionResult HoldsPattern(uint32_t texture, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h,
                                            uint32_t seed) {
        uint32_t width = 0, height = 0;
        renderer_->GetTextureSize(texture, &width, &height);
        const std::vector<Texel> texels = Read(texture);
        // Read-back rows are indexed with the runtime texture's own width as stride. The expected
        // texel is the client pattern shifted by (x0, y0). Only the top-left w × h corner is
        // compared, and the first mismatch is reported with its position.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                if (texels[size_t{y} * width + x] != PatternTexel(x0 + x, y0 + y, seed))
                    return ::testing::AssertionFailure() << "texel " << x << "," << y << " differs";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<framework::Renderer> renderer_;
    std::unique_ptr<SharedFences> fences_;
    std::unique_ptr<ClientTextureInterop> interop_;
    std::unique_ptr<FrameResources> frames_;
};

TEST_F(FrameResourcesTest, EyeTexturesAreCopiedTexelForTexelIntoTheUnpublishedSlot) {
    test::LogCapture log;
    struct Case {
        const char* name;
        bool separateDisplay;  // the client's context cannot share with the runtime's: through memory
        bool memoryCopy;
        GLenum format;
        TextureBounds bounds;
    };
    // Client front textures are 48 × 32, twice the runtime front size. Bounds read {uMin, vMin,
    // uMax, vMax}, so {0.25, 0.5, 0.75, 1.0} selects x 12..36 and y 16..32, exactly 24 × 16. Empty
    // braces take the type's defaults, which the test expects to span the whole u range.
    const Case cases[] = {
        {"shared image, whole", false, false, GL_RGBA8, {}},
        {"shared image, sub-rectangle", false, false, GL_RGBA8, {0.25f, 0.5f, 0.75f, 1.0f}},
        {"shared image, sRGB texels kept", false, false, GL_SRGB8_ALPHA8, {}},
        {"forced memory copy", false, true, GL_RGBA8, {0.25f, 0.5f, 0.75f, 1.0f}},
        {"context of another display", true, false, GL_RGBA8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new client context, made current on this thread, so textures of one
        // case are never used from another case's context.
        ClientGl client(c.separateDisplay);
        ASSERT_TRUE(client.Current());
        // The memory-copy switch stays set on the fixture's interop between iterations, so every
        // case sets it explicitly.
        interop_->SetMemoryCopy(c.memoryCopy);
        const uint32_t clientWidth = 2 * kFront, clientHeight = 2 * kFrontHeight;
        const uint32_t seeds[kMaxViews] = {1, 2, 3, 4};
        ClientTexture textures[kMaxViews];
        FrameSubmission submission;
        for (uint32_t view = 0; view < kMaxViews; ++view) {
            const bool front = view < 2;
            textures[view].handle = client.PatternTexture(front ? clientWidth : kSide, front ? clientHeight : kSideHeight,
                                                          seeds[view], c.format);
            submission.textures[view] = &textures[view];
            // Side views pass null bounds and are uploaded at exactly the runtime side size, so
            // they copy whole in every case. Only the front views carry the case's bounds.
            submission.bounds[view] = front ? &c.bounds : nullptr;
        }
        submission.poseA.timestamp = 5.0;
        // frames_ lives across all cases, so the starting slot is read per case rather than
        // assumed.
        const uint32_t before = frames_->LatestIndex();
        const bool subRectangle = c.bounds.uMax - c.bounds.uMin < 1.0f;
        const uint32_t expected = subRectangle ? VRRenderingError_None : VRRenderingError_TextureTooLarge;
        // A whole client texture twice the runtime size does not fit; half of it does.
        ASSERT_EQ(frames_->SubmitEyeTextures(submission), expected);
        // On refusal no slot is published and the interop logs both sizes. The client textures are
        // still deleted before the next case.
        if (!subRectangle) {
            EXPECT_EQ(frames_->LatestIndex(), before);  // nothing published
            EXPECT_TRUE(test::LogCapture::Has("VR Interop", "Copied size 48x32 exceeds the runtime texture 24x16."));
            client.DeleteTextures();
            continue;
        }
        // A successful submission publishes the other of the two slots, so the index flips between
        // 0 and 1.
        EXPECT_EQ(frames_->LatestIndex(), 1 - before);
        FrameRecord frame;
        frames_->CopyLatest(&frame, nullptr);
        EXPECT_EQ(frame.poseA.timestamp, 5.0);
        EXPECT_EQ(frame.poseB.timestamp, 5.0);  // pose B without time stamp: pose A twice
        // Client textures are uploaded with their first row at v = 0, and the record is expected
        // to need no flip. So runtime rows match the pattern row for row, as HoldsPattern reads
        // them.
        EXPECT_FALSE(NeedsFlipY(frame));
        for (uint32_t view = 0; view < kMaxViews; ++view) {
            const bool front = view < 2;
            const uint32_t w = front ? kFront : kSide, h = front ? kFrontHeight : kSideHeight;
            EXPECT_EQ(frame.views[view].width, int32_t(w));
            EXPECT_EQ(frame.views[view].height, int32_t(h));
            // Front views hold the pattern from (12, 16) on, the sub-rectangle's corner in the 48
            // × 32 client texture: clientWidth / 4 and clientHeight / 2. Side views hold it from
            // (0, 0).
            EXPECT_TRUE(HoldsPattern(frame.views[view].textureId, front ? clientWidth / 4 : 0,
                                     front ? clientHeight / 2 : 0, w, h, seeds[view]))
                << "view " << view;
        }
        client.DeleteTextures();
    }
}

// A submission with images for the front planes only (an OpenXR application's two views): the
// frame says which views had none, so the compositor does not show a blank side plane.
TEST_F(FrameResourcesTest, ViewsWithoutAnImageAreMarkedEmpty) {
    ClientGl client(false);
    ASSERT_TRUE(client.Current());
    ClientTexture textures[kMaxViews];
    // All four client textures exist, but each case hands only the first c.views of them to the
    // submission and leaves the others unset.
    for (uint32_t view = 0; view < kMaxViews; ++view)
        textures[view].handle = client.PatternTexture(view < 2 ? kFront : kSide, view < 2 ? kFrontHeight : kSideHeight,
                                                      view + 1, GL_RGBA8);
    struct Case {
        uint32_t views;  // submitted: the first n
        bool empty[kMaxViews];
    };
    // Two views should mark views 2 and 3 empty, and four views none. Each submission publishes
    // the next slot, and CopyLatest reads the one just published.
    for (const Case& c : {Case{2, {false, false, true, true}}, Case{4, {false, false, false, false}}}) {
        SCOPED_TRACE(c.views);
        FrameSubmission submission;
        for (uint32_t view = 0; view < c.views; ++view) submission.textures[view] = &textures[view];
        ASSERT_EQ(frames_->SubmitEyeTextures(submission), VRRenderingError_None);
        FrameRecord frame;
        frames_->CopyLatest(&frame, nullptr);
        for (uint32_t view = 0; view < kMaxViews; ++view) EXPECT_EQ(frame.views[view].empty, c.empty[view]) << view;
    }
    client.DeleteTextures();
}

TEST_F(FrameResourcesTest, FloatTexturesAreConvertedByTheBlit) {
    ClientGl client;
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    // A half-float texture rather than the runtime's 8-bit format, so the copy has to convert the
    // texel format.
    glTextureStorage2D(texture, 1, GL_RGBA16F, kFront, kFrontHeight);
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    client.Clear(texture, color);
    ClientTexture descriptor{texture};
    FrameSubmission submission;
    submission.textures[0] = &descriptor;
    ASSERT_EQ(frames_->SubmitEyeTextures(submission), VRRenderingError_None);
    FrameRecord frame;
    frames_->CopyLatest(&frame, nullptr);
    // The clear colour (1, 0.5, 0, 1) should land as 255, about 128, and 0. Since 0.5 × 255 =
    // 127.5, either rounding passes with a tolerance of 1. Every texel of view 0 is checked.
    for (const Texel& t : Read(frame.views[0].textureId)) {
        ASSERT_EQ(t[0], 255);
        ASSERT_NEAR(t[1], 128, 1);
        ASSERT_EQ(t[2], 0);
    }
    glDeleteTextures(1, &texture);
}

TEST_F(FrameResourcesTest, TexturesOfOtherApisAndBadDescriptorsAreRefused) {
    test::LogCapture log;
    ClientGl client;
    // uMin 0.5 lies past uMax 0.25.
    const TextureBounds inverted{0.5f, 0.0f, 0.25f, 1.0f};
    struct Case {
        ClientTexture texture;
        const TextureBounds* bounds;
        uint32_t result;
        const char* text;
    };
    // Each bad descriptor goes in as view 1 alone, and its expected log text doubles as the
    // failure message. Direct3D APIs, the unknown API value 7, a GL name that is not a 2D texture
    // and inverted bounds all yield InvalidParameter.
    const Case cases[] = {
        {{1, ClientTextureApi_D3D11}, nullptr, VRRenderingError_InvalidParameter,
         "Direct3D 11 client textures do not exist on this platform"},
        {{1, ClientTextureApi_D3D12}, nullptr, VRRenderingError_InvalidParameter,
         "Direct3D 12 client textures do not exist on this platform"},
        {{1, 7}, nullptr, VRRenderingError_InvalidParameter, ""},
        {{424242, ClientTextureApi_OpenGL}, nullptr, VRRenderingError_InvalidParameter,
         "GL client texture 424242 is not a 2D texture"},
        {{client.PatternTexture(4, 4, 0), ClientTextureApi_OpenGL}, &inverted, VRRenderingError_InvalidParameter,
         "Invalid parameter passed in."},
    };
    for (const Case& c : cases) {
        FrameSubmission submission;
        submission.textures[1] = &c.texture;
        submission.bounds[1] = c.bounds;
        EXPECT_EQ(frames_->SubmitEyeTextures(submission), c.result) << c.text;
        EXPECT_TRUE(test::LogCapture::Has("VR Interop", c.text)) << c.text;
        // No refusal publishes a slot: the index stays at its initial 0 through every case.
        EXPECT_EQ(frames_->LatestIndex(), 0u);
    }
    client.DeleteTextures();
}

TEST_F(FrameResourcesTest, WithoutTexturesOrRendererNothingIsCopied) {
    test::LogCapture log;
    ClientGl client;
    ClientTexture texture{client.PatternTexture(4, 4, 0)};
    FrameSubmission submission;
    submission.textures[2] = &texture;
    // With one projection, the texture given for view 2 is not read, so the submission succeeds
    // without copying it.
    frames_->Reset({kFront, kFrontHeight, kSide, kSideHeight, 1});  // single projection: no view 2
    EXPECT_EQ(frames_->SubmitEyeTextures(submission), VRRenderingError_None);  // view 2 is not read
    // Zero sizes leave the frame resources without runtime textures, so the next submission fails
    // and logs.
    frames_->Reset({0, 0, 0, 0, 2});
    submission.textures[0] = &texture;
    EXPECT_EQ(frames_->SubmitEyeTextures(submission), VRRenderingError_Failed);
    EXPECT_TRUE(test::LogCapture::Has("Frame Resources", "Frame resources not properly initialized."));

    // An interop built with neither renderer nor fences refuses the copy with NotInitialized.
    ClientTextureInterop noRenderer(nullptr, nullptr);
    int32_t w = 0, h = 0;
    EXPECT_EQ(noRenderer.CopyClientTexture(1, 4, 4, &texture, nullptr, &w, &h, 0, 0, true),
              VRRenderingError_NotInitialized);
    EXPECT_TRUE(test::LogCapture::Has("VR Interop", "Renderer not initialized."));
    client.DeleteTextures();
}

TEST_F(FrameResourcesTest, PanoramaHalvesFollowTheLayout) {
    ClientGl client;
    const uint32_t width = 16, height = 8;
    ClientTexture texture{client.PatternTexture(width, height, 9)};
    struct Case {
        int32_t layout;
        uint32_t x0[2], y0[2];  // where each image starts in the client texture
        uint32_t w, h;          // copied size of each image
    };
    // Side-by-side copies each half-width image from x 0 and x 8. Top-and-bottom copies from y 0
    // and y 4. Stereo copies the whole 16 × 8 texture into both images, since both entries point
    // at the same client texture.
    const Case cases[] = {
        {PanoramaLayout_SideBySide, {0, width / 2}, {0, 0}, width / 2, height},
        {PanoramaLayout_TopAndBottom, {0, 0}, {0, height / 2}, width, height / 2},
        {PanoramaLayout_Stereo, {0, 0}, {0, 0}, width, height},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        FrameSubmission submission;
        submission.type = kSubmissionPanorama;
        submission.textures[0] = submission.textures[1] = &texture;
        SetPanoramaLayout(submission, c.layout);
        ASSERT_EQ(frames_->SubmitPanorama(submission), VRRenderingError_None);
        FrameRecord frame;
        frames_->CopyLatest(&frame, nullptr);
        for (uint32_t image = 0; image < kPanoramaImages; ++image) {
            // The panorama textures take the client's full width of 16, even when only an 8-wide
            // half is copied into them.
            EXPECT_EQ(frame.panorama[image].width, width);  // allocated at the client's size
            EXPECT_TRUE(HoldsPattern(frame.panorama[image].textureId, c.x0[image], c.y0[image], c.w, c.h, 9))
                << "image " << image;
        }
    }
    // An empty entry is skipped; an unknown layout is refused.
    FrameSubmission leftOnly;
    // leftOnly fills entry 0 only. It succeeds with the mono layout, while layout 5 is refused.
    leftOnly.textures[0] = &texture;
    SetPanoramaLayout(leftOnly, PanoramaLayout_Mono);
    EXPECT_EQ(frames_->SubmitPanorama(leftOnly), VRRenderingError_None);
    SetPanoramaLayout(leftOnly, 5);
    EXPECT_EQ(frames_->SubmitPanorama(leftOnly), VRRenderingError_InvalidParameter);
    // A new client size resizes the panorama texture.
    ClientTexture larger{client.PatternTexture(2 * width, height, 4)};
    leftOnly.textures[0] = &larger;
    SetPanoramaLayout(leftOnly, PanoramaLayout_Mono);
    ASSERT_EQ(frames_->SubmitPanorama(leftOnly), VRRenderingError_None);
    // Each submission fills the other slot, so two submissions give both slots the 32-wide
    // texture. CopyLatest then reads the second.
    ASSERT_EQ(frames_->SubmitPanorama(leftOnly), VRRenderingError_None);  // both slots
    FrameRecord frame;
    frames_->CopyLatest(&frame, nullptr);
    EXPECT_EQ(frame.panorama[0].width, 2 * width);
    EXPECT_TRUE(HoldsPattern(frame.panorama[0].textureId, 0, 0, 2 * width, height, 4));
    client.DeleteTextures();
}

TEST_F(FrameResourcesTest, SubmittingTwiceBeforeTheCompositorDrawsShowsOnlyTheSecond) {
    ClientGl client;
    ClientTexture first{client.PatternTexture(kFront, kFrontHeight, 1)};
    ClientTexture second{client.PatternTexture(kFront, kFrontHeight, 2)};
    FrameSubmission submission;
    submission.textures[0] = &first;
    ASSERT_EQ(frames_->SubmitEyeTextures(submission), VRRenderingError_None);
    // Starting from index 0, the first publish goes to slot 1 and the second to slot 0. The
    // compositor has taken neither, so the first frame is simply never shown.
    EXPECT_EQ(frames_->LatestIndex(), 1u);
    submission.textures[0] = &second;
    ASSERT_EQ(frames_->SubmitEyeTextures(submission), VRRenderingError_None);
    EXPECT_EQ(frames_->LatestIndex(), 0u);
    FrameRecord frame;
    // 9 is no slot index, so the check below proves AcquireLatest wrote the index.
    uint32_t index = 9;
    frames_->AcquireLatest(&frame, &index);
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(HoldsPattern(frame.views[0].textureId, 0, 0, kFront, kFrontHeight, 2));
    // While the compositor holds slot 0, the application fills slot 1.
    ASSERT_EQ(frames_->SubmitEyeTextures(submission), VRRenderingError_None);
    EXPECT_EQ(frames_->LatestIndex(), 1u);
    // Ends the compositor's hold on slot 0, pairing with AcquireLatest above.
    frames_->Release();
    client.DeleteTextures();
}

// The application renders and submits on its own thread with its own context while a compositor
// thread takes, reads and releases the latest slot: every frame it reads is one whole submission.
TEST_F(FrameResourcesTest, ClientThreadSubmitsWhileTheCompositorReadsTheOtherSlot) {
    constexpr int kFrames = 12;
    std::atomic<int> submitted{0};
    std::atomic<bool> failed{false};
    // The application thread makes its own context current on itself. The main thread plays the
    // compositor and has no client context.
    std::thread application([&] {
        ClientGl client;
        if (!client.Current()) {
            failed = true;
            return;
        }
        GLuint textures[2];
        glCreateTextures(GL_TEXTURE_2D, 2, textures);
        for (GLuint t : textures) glTextureStorage2D(t, 1, GL_RGBA8, kFront, kFrontHeight);
        ClientTexture left{textures[0]}, right{textures[1]};
        for (int frame = 1; frame <= kFrames; ++frame) {
            // Clearing to frame / 255 makes red and green of each 8-bit texel equal the frame
            // number, which is also pose A's time stamp. A slot mixing two submissions would show
            // texels that differ from its stamp.
            const float color[4] = {float(frame) / 255.0f, float(frame) / 255.0f, 0.0f, 1.0f};
            client.Clear(textures[0], color);
            client.Clear(textures[1], color);
            FrameSubmission submission;
            submission.poseA.timestamp = frame;
            submission.textures[0] = &left;
            submission.textures[1] = &right;
            if (frames_->SubmitEyeTextures(submission) != VRRenderingError_None) failed = true;
            submitted = frame;
        }
        glDeleteTextures(2, textures);
        client.DeleteTextures();
    });
    std::set<int> seen;
    int last = 0;
    // Runs until the last frame has been seen or the application reports a failure. Frames are
    // stamped from 1, so stamp 0 means nothing has been submitted yet.
    while (last < kFrames && !failed) {
        FrameRecord frame;
        frames_->AcquireLatest(&frame, nullptr);
        const int stamp = int(frame.poseA.timestamp);
        if (stamp > 0) {
            for (uint32_t view = 0; view < 2; ++view)
                for (const Texel& t : Read(frame.views[view].textureId))
                    ASSERT_TRUE(t[0] == stamp && t[1] == stamp) << "frame " << stamp << " view " << view;
            seen.insert(stamp);
            last = stamp;
        }
        frames_->Release();
        std::this_thread::yield();
    }
    application.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(submitted.load(), kFrames);
    // The application may submit several times between two acquisitions, so only the last frame is
    // required to have been seen.
    EXPECT_TRUE(seen.count(kFrames));
}

TEST_F(FrameResourcesTest, SharedFenceOrdersTheClientsRenderingAndTheCopy) {
    ClientGl client;
    uint32_t id = 0;
    // Get returns the fence of this id together with the value the client is to signal for the
    // next frame.
    ASSERT_EQ(fences_->Create(&id), VRRenderingError_None);
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, kFront, kFrontHeight);
    ClientTexture descriptor{texture};
    descriptor.sharedFenceId = id;
    for (uint64_t frame = 0; frame < 3; ++frame) {
        IVRSharedFence* fence = nullptr;
        uint64_t value = 0;
        ASSERT_EQ(fences_->Get(id, &fence, &value), VRRenderingError_None);
        // Frames 0 to 2 get 1, 3 and 5. After the third copy the completed value checked below is
        // 6, one past the client's last value.
        EXPECT_EQ(value, 2 * frame + 1);
        const float color[4] = {float(frame + 1) / 255.0f, 0, 0, 1};
        client.Clear(texture, color);
        ASSERT_TRUE(fence->Signal(value));
        FrameSubmission submission;
        submission.textures[0] = &descriptor;
        ASSERT_EQ(frames_->SubmitEyeTextures(submission), VRRenderingError_None);
        FrameRecord record;
        frames_->CopyLatest(&record, nullptr);
        // Red of the first texel equals frame + 1, the clear the client made before signalling.
        EXPECT_EQ(Read(record.views[0].textureId)[0][0], frame + 1);
    }
    // The copy raised the timeline past the client's value: the next frame's wait returns.
    IVRSharedFence* fence = nullptr;
    uint64_t value = 0;
    EXPECT_EQ(fences_->Get(id, &fence, &value), VRRenderingError_None);
    EXPECT_EQ(fence->CompletedValue(), 6u);
    // An unknown id is refused by Get and by a second Destroy. A table without a device answers
    // every call with NoDevice.
    EXPECT_EQ(fences_->Get(99, &fence, &value), VRRenderingError_InvalidParameter);
    EXPECT_EQ(fences_->Destroy(id), VRRenderingError_None);
    EXPECT_EQ(fences_->Destroy(id), VRRenderingError_InvalidParameter);
    SharedFences noDevice(nullptr);
    EXPECT_EQ(noDevice.Create(&id), VRRenderingError_NoDevice);
    EXPECT_EQ(noDevice.Get(1, &fence, &value), VRRenderingError_NoDevice);
    EXPECT_EQ(noDevice.Destroy(1), VRRenderingError_NoDevice);
    glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace qarnix
