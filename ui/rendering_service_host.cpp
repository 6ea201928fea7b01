// The rendering service behind the user interface's rendering seam.
#include <memory>

#include "rendering/rendering_service.h"
#include "rendering/vr_renderer_app.h"
#include "ui/rendering_host.h"

namespace qarnix {

namespace {

// Forwards each call to the service through a raw pointer that it never deletes, so the service
// must outlive the host.
class RenderingServiceHost : public UserInterfaceRenderingHost {
public:
    explicit RenderingServiceHost(VRRenderingImpl2* service) : service_(service) {}

    uint32_t InitRendering() override { return service_->Init(0); }
    // While the service has no renderer application this returns null, and callers see no
    // renderer.
    framework::Renderer* Renderer() override {
        return service_->RendererApp() != nullptr ? service_->RendererApp()->GetRenderer() : nullptr;
    }
    VRRenderingCompositor* Compositor() override { return service_->Compositor(); }
    bool ViewMatrices(uint32_t view, float nearZ, float farZ, Matrix44* projection, Matrix44* headToEye) override {
        RenderParameters parameters{};
        // A failing GetRenderParameters returns false with both matrices untouched. The valid
        // views run from 0 to 2·projectionPlanesPerEye − 1, so with 2 planes per eye they are 0 …
        // 3.
        if (service_->GetRenderParameters(&parameters) != 0 || view >= 2 * parameters.projectionPlanesPerEye)
            return false;
        *projection = service_->GetProjectionMatrix(view, nearZ, farZ, MatrixConvention_D3DLeftHanded);
        *headToEye = service_->GetHeadToEyeTransform(view);
        return true;
    }

private:
    VRRenderingImpl2* service_;
};

}  // namespace

// A null service gives a null host.
std::unique_ptr<UserInterfaceRenderingHost> MakeRenderingServiceHost(VRRenderingImpl2* service) {
    if (service == nullptr) return nullptr;
    return std::make_unique<RenderingServiceHost>(service);
}

}  // namespace qarnix
