// A compositor for the service's tests: the layout arithmetic of the family (sizes, eye table,
// quads) and a preview that copies the latest left eye image into the target's corner; it
// presents nothing. It lets the service's own steps be checked pixel by pixel on its own.
// Optionally a thread of its own asks something over and over with the renderer and
// compositor mutexes held, as the family's render threads ask the overlay layers to draw.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

#include "framework/renderer.h"
#include "rendering/frame_resources.h"
#include "rendering/vr_rendering_compositor.h"

namespace qarnix::test {

class FlatCompositor : public VRRenderingCompositor {
public:
    FlatCompositor(framework::Renderer& renderer, bool singleProjection, float ipd, DisplaySpecs display)
        : renderer_(renderer), singleProjection_(singleProjection), display_(display) {
        ResetRenderParameters();
        UpdateProjectionQuads();
        SetIpd(ipd);
    }

    ~FlatCompositor() override {
        stopAsking_ = true;
        if (asking_.joinable()) asking_.join();
    }

    void StartAsking(std::function<void()> ask) {
        asking_ = std::thread([this, ask = std::move(ask)] {
            while (!stopAsking_) {
                {
                    std::lock_guard<framework::RendererMutex> rendererLock(renderer_.Mutex());
                    std::lock_guard lock(Mutex());
                    ask();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // lets the application in
            }
        });
    }

    // The frame a preview shows: taken here, where no renderer lock is held (a frame slot's
    // mutex comes before the renderer's), not in DrawView, which runs under it.
    void RunFrame() override {
        ++frames;
        FrameResources* resources;
        {
            std::lock_guard lock(Mutex());
            resources = frames_;
        }
        if (resources != nullptr) resources->CopyLatest(&latest_, nullptr);
    }
    void ResetRenderParameters() override {
        SharedRenderParameters() = singleProjection_ ? kSingleProjectionDefaults : kDualProjectionDefaults;
    }
    void UpdateProjectionQuads() override { MakeProjectionQuads(SharedRenderParameters(), quads_); }
    void GetRecommendedRenderTargetSize(uint32_t view, uint32_t* width, uint32_t* height) override {
        const RenderParameters& p = SharedRenderParameters();
        const bool side = ViewPlane(view) == 1;
        const float h = side ? p.sideHorizontalFov : p.frontHorizontalFov;
        const float v = side ? p.sideVerticalFov : p.frontVerticalFov;
        const uint32_t w = p.eyeWidthFromDisplayWidth ? display_.width : display_.height;
        *width = w;
        *height = uint32_t(float(w) * std::tan(v / 2) / std::tan(h / 2));
    }
    void SetIpd(float ipd) override {
        const RenderParameters& p = SharedRenderParameters();
        for (uint32_t view = 0; view < kMaxViews; ++view) {
            EyeTableEntry& e = eyeTable_[view];
            GetRecommendedRenderTargetSize(ViewPlane(view) == 0 ? 0 : 2, &e.width, &e.height);
            const bool left = ViewEye(view) == 0;
            const float yaw = ViewPlane(view) == 0 ? p.frontYaw : p.sideYaw;
            e.xOffset = left ? -ipd / 2 : ipd / 2;
            e.yaw = left ? -yaw : yaw;
            e.verticalFov = ViewPlane(view) == 0 ? p.frontVerticalFov : p.sideVerticalFov;
        }
        lastIpd = ipd;
    }
    bool DrawView(uint32_t, uint32_t target) override {
        const FrameViewTexture& left = latest_.views[0];
        if (left.textureId == framework::kInvalidId || left.width <= 0) return false;
        uint32_t width = 0, height = 0;
        renderer_.GetTextureSize(target, &width, &height);
        const framework::TextureRegion region{0, 0, std::min(uint32_t(left.width), width),
                                              std::min(uint32_t(left.height), height)};
        return renderer_.CopyTexture(left.textureId, target, &region);
    }

    int frames = 0;
    float lastIpd = 0.0f;

private:
    framework::Renderer& renderer_;
    bool singleProjection_;
    DisplaySpecs display_;
    FrameRecord latest_;  // application thread only
    std::atomic<bool> stopAsking_{false};
    std::thread asking_;
};

}  // namespace qarnix::test
