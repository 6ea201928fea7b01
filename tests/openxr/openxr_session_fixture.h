// The shared set-up of the tests that run an OpenXR application of their own: an instance
// with the OpenGL extensions, the headset system, and a session on the test's own EGL context.
#pragma once
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/openxr/openxr_runtime_fixture.h"
#include "tests/rendering/client_gl.h"

namespace qarnix::test {

// The graphics binding of the application's own OpenGL context.
inline XrGraphicsBindingEGLMNDX BindingOf(const ClientGl& gl) {
    XrGraphicsBindingEGLMNDX binding{XR_TYPE_GRAPHICS_BINDING_EGL_MNDX};
    binding.getProcAddress = eglGetProcAddress;
    binding.display = gl.Display();
    binding.context = gl.Context();
    return binding;
}

inline std::vector<XrSessionState> PollStates(XrInstance instance) {
    std::vector<XrSessionState> states;
    XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
    while (xrPollEvent(instance, &event) == XR_SUCCESS) {
        if (event.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED)
            states.push_back(reinterpret_cast<XrEventDataSessionStateChanged&>(event).state);
        event = {XR_TYPE_EVENT_DATA_BUFFER};
    }
    return states;
}

// One instance with a session on the simulated headset, torn down in order.
class OpenXrSessionFixture : public ::testing::Test {
protected:
    explicit OpenXrSessionFixture(bool copyImages = false) : copyImages_(copyImages) {}

    void SetUp() override {
        ASSERT_TRUE(environment_->Ready()) << environment_->SystemOutput();
        ASSERT_TRUE(gl_.Current());
        scanouts_ = environment_->Dirs().root() / "scanout";
        std::filesystem::create_directories(scanouts_);
        trace_ = environment_->Dirs().root() / "trace.txt";
        std::filesystem::remove(trace_);  // each test reads its own sessions' lines
        setenv("QARNIX_OPENXR_SCANOUT_DIR", scanouts_.c_str(), 1);
        setenv("QARNIX_OPENXR_TRACE", trace_.c_str(), 1);
        if (copyImages_) setenv("QARNIX_OPENXR_COPY_IMAGES", "1", 1);
        const char* extensions[] = {"XR_KHR_opengl_enable", "XR_MNDX_egl_enable"};
        XrInstanceCreateInfo info = InstanceInfo(extensions, 2);
        ASSERT_EQ(xrCreateInstance(&info, &instance_), XR_SUCCESS);
        XrSystemGetInfo hmd{XR_TYPE_SYSTEM_GET_INFO};
        hmd.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
        ASSERT_EQ(xrGetSystem(instance_, &hmd, &system_), XR_SUCCESS);
    }
    void TearDown() override {
        if (instance_ != XR_NULL_HANDLE) {
            EXPECT_EQ(xrDestroyInstance(instance_), XR_SUCCESS);
        }
        unsetenv("QARNIX_OPENXR_SCANOUT_DIR");
        unsetenv("QARNIX_OPENXR_TRACE");
        unsetenv("QARNIX_OPENXR_COPY_IMAGES");
    }
    // The way swapchain images should reach the compositor: shared where the application's
    // context can import memory objects, unless the copy is forced.
    std::string ExpectedImagePath() const {
        return !copyImages_ && epoxy_has_gl_extension("GL_EXT_memory_object_fd") ? "shared" : "copied";
    }
    const bool copyImages_;  // swapchain images are copied even where they could be shared

    template <typename Fn>
    Fn Function(const char* name) {
        PFN_xrVoidFunction f = nullptr;
        xrGetInstanceProcAddr(instance_, name, &f);
        return reinterpret_cast<Fn>(f);
    }
    XrResult CreateSession() {
        XrGraphicsRequirementsOpenGLKHR requirements{XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR};
        auto getRequirements = Function<PFN_xrGetOpenGLGraphicsRequirementsKHR>("xrGetOpenGLGraphicsRequirementsKHR");
        if (getRequirements == nullptr) return XR_ERROR_FUNCTION_UNSUPPORTED;
        XrSessionCreateInfo info{XR_TYPE_SESSION_CREATE_INFO};
        info.systemId = system_;
        const XrGraphicsBindingEGLMNDX binding = BindingOf(gl_);
        info.next = &binding;
        // Before the requirements call, then without a graphics binding, the session is refused.
        if (xrCreateSession(instance_, &info, &session_) != XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING)
            return XR_ERROR_RUNTIME_FAILURE;
        if (getRequirements(instance_, system_, &requirements) != XR_SUCCESS) return XR_ERROR_RUNTIME_FAILURE;
        info.next = nullptr;
        if (xrCreateSession(instance_, &info, &session_) != XR_ERROR_GRAPHICS_DEVICE_INVALID)
            return XR_ERROR_RUNTIME_FAILURE;
        info.next = &binding;
        return xrCreateSession(instance_, &info, &session_);
    }

    static void SetUpTestSuite() { environment_ = new HeadsetEnvironment(); }
    static void TearDownTestSuite() {
        delete environment_;
        environment_ = nullptr;
    }

    inline static HeadsetEnvironment* environment_ = nullptr;
    ClientGl gl_;  // the application's OpenGL 4.5 context, current on the test's thread
    std::filesystem::path scanouts_;
    std::filesystem::path trace_;
    XrInstance instance_ = XR_NULL_HANDLE;
    XrSystemId system_ = XR_NULL_SYSTEM_ID;
    XrSession session_ = XR_NULL_HANDLE;
};

}  // namespace qarnix::test
