// Shared set-up of the OpenXR tests: private directories, the real QarnixSystem serving the
// simulated headset, and the runtime reached either through the OpenXR loader or directly
// through its negotiation function (to see its own answers, which the loader may screen).
#pragma once
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "openxr/xr_platform.h"

#include "openxr/loader_interface.h"
#include "tests/qarnix_system/running_system.h"
#include "tests/support/test_dirs.h"

namespace qarnix::test {

// The runtime library opened by hand, negotiated as the loader would.
class DirectRuntime {
public:
    DirectRuntime() {
        library_ = dlopen(QARNIX_OPENXR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) return;
        negotiate_ = reinterpret_cast<PFN_xrNegotiateLoaderRuntimeInterface>(
            dlsym(library_, "xrNegotiateLoaderRuntimeInterface"));
        if (negotiate_ == nullptr) return;
        XrNegotiateLoaderInfo info = LoaderInfo();
        XrNegotiateRuntimeRequest request = RuntimeRequest();
        if (negotiate_(&info, &request) == XR_SUCCESS) getProcAddr_ = request.getInstanceProcAddr;
    }
    ~DirectRuntime() {
        if (library_ != nullptr) dlclose(library_);
    }
    static XrNegotiateLoaderInfo LoaderInfo() {
        XrNegotiateLoaderInfo info{};
        info.structType = XR_LOADER_INTERFACE_STRUCT_LOADER_INFO;
        info.structVersion = XR_LOADER_INFO_STRUCT_VERSION;
        info.structSize = sizeof info;
        info.minInterfaceVersion = 1;
        info.maxInterfaceVersion = XR_CURRENT_LOADER_RUNTIME_VERSION;
        info.minApiVersion = XR_MAKE_VERSION(1, 0, 0);
        info.maxApiVersion = XR_MAKE_VERSION(1, 0x3ff, 0xfff);
        return info;
    }
    static XrNegotiateRuntimeRequest RuntimeRequest() {
        XrNegotiateRuntimeRequest request{};
        request.structType = XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST;
        request.structVersion = XR_RUNTIME_INFO_STRUCT_VERSION;
        request.structSize = sizeof request;
        return request;
    }
    void* Library() const { return library_; }
    PFN_xrNegotiateLoaderRuntimeInterface Negotiate() const { return negotiate_; }
    template <typename Fn>
    Fn Get(XrInstance instance, const char* name) const {
        PFN_xrVoidFunction f = nullptr;
        if (getProcAddr_ == nullptr || getProcAddr_(instance, name, &f) != XR_SUCCESS) return nullptr;
        return reinterpret_cast<Fn>(f);
    }
    PFN_xrGetInstanceProcAddr GetProcAddr() const { return getProcAddr_; }

private:
    void* library_ = nullptr;
    PFN_xrNegotiateLoaderRuntimeInterface negotiate_ = nullptr;
    PFN_xrGetInstanceProcAddr getProcAddr_ = nullptr;
};

// The simulated displays' refresh rate in the OpenXR tests.
inline constexpr double kTestRefreshHz = 10.0;

// Private directories and a running QarnixSystem with the simulated headset; QARNIX_SDK is
// left unset so that the runtime finds the SDK tree it lives in.
class HeadsetEnvironment {
public:
    HeadsetEnvironment() {
        // The head is tracked by the built-in simulated Lighthouse runtime's tracker: the
        // compositor shows nothing without a head pose to latch.
        std::ofstream(dirs_.devices() / "HMD_Rev1.json")
            << R"({"Name": "RazuduSim", "Tracking": {"HmdImu": "Yei", "Lighthouse": {"SerialNumber": "LHR-0A1B2C3D"}}})";
        // The head holds still: a frame shown seconds after it was rendered (a loaded machine)
        // then still falls where it was rendered, and its pixels can be checked. Two controllers
        // for the hands: one held still at a turned pose, one whose pose is never valid.
        const std::filesystem::path script = dirs_.root() / "lighthouse.txt";
        std::ofstream(script) << "device 0 1 LHR-HMD00001\nstill 0 0 1.7 0\n"
                                 "device 1 3 LHR-0A1B2C3D\nstill 1 0 1.65 0 0.70710678 0 0 0.70710678\n"
                                 "device 2 2 LHR-C0A7E011\nstill 2 0.3 1.1 -0.3 0.10314212 0.51571062 0.20628425 0.82513699\n"
                                 "device 3 2 LHR-C0A7E0FF\nstill 3 -0.3 1.1 -0.3\ninvalid 3 0 -\n";
        setenv("QARNIX_LIGHTHOUSE_SCRIPT", script.c_str(), 1);
        const std::filesystem::path system = dirs_.appData() / "Qarnix/Settings/System";
        std::filesystem::create_directories(system);
        std::ofstream(system / "settings.json") << R"({"HmdTrackingType": "Lighthouse"})";
        // Displays at a rate the software rasteriser keeps on a shared machine: the compositor
        // draws both 1440 × 2560 panels at every vertical blank.
        const std::filesystem::path config = dirs_.root() / "system.json";
        std::ofstream(config) << R"({"HmdModel": "RazuduSim", "DisplayRefreshHz": )" << kTestRefreshHz << "}";
        setenv("QARNIX_SDK", QARNIX_SDK_DIR, 1);
        system_ = std::make_unique<RunningSystem>(std::vector<std::string>{"--foreground", "--config", config.string()},
                                                  dirs_.root() / "system.txt");
        ready_ = system_->WaitForPipe(dirs_.pipe());
        unsetenv("QARNIX_SDK");
    }
    ~HeadsetEnvironment() { unsetenv("QARNIX_LIGHTHOUSE_SCRIPT"); }
    bool Ready() const { return ready_; }
    const TestDirs& Dirs() const { return dirs_; }
    std::string SystemOutput() const { return system_->Output(); }

private:
    TestDirs dirs_;
    std::unique_ptr<RunningSystem> system_;
    bool ready_ = false;
};

inline XrInstanceCreateInfo InstanceInfo(const char* const* extensions, uint32_t count) {
    XrInstanceCreateInfo info{XR_TYPE_INSTANCE_CREATE_INFO};
    snprintf(info.applicationInfo.applicationName, sizeof info.applicationInfo.applicationName, "%s", "qarnix test");
    info.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    info.enabledExtensionCount = count;
    info.enabledExtensionNames = extensions;
    return info;
}

}  // namespace qarnix::test
