// The runtime's negotiation with the loader, its one exported symbol, and the instance and
// system answers: through the distribution's loader (XR_RUNTIME_JSON points at the manifest of
// the SDK tree) and directly, where the runtime's own handling of invalid handles, small
// capacities and wrong structure types shows without the loader screening the calls.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "openxr/xr_platform.h"

#include "tests/openxr/openxr_runtime_fixture.h"

namespace qarnix::test {
namespace {

// Each case starts from the well-formed pair that DirectRuntime supplies and spoils one field, so
// a rejection can only come from that field. Only the untouched case may succeed and fill in the
// request.
TEST(OpenXrNegotiation, ChecksTheLoaderStructuresAndVersions) {
    DirectRuntime runtime;
    ASSERT_NE(runtime.Negotiate(), nullptr) << dlerror();
    // `spoil` edits the fresh copies before the call, `what` labels the trace, and `expected` is
    // the one result the runtime must return.
    struct Case {
        const char* what;
        void (*spoil)(XrNegotiateLoaderInfo&, XrNegotiateRuntimeRequest&);
        XrResult expected;
    };
    const Case cases[] = {
        {"valid", [](XrNegotiateLoaderInfo&, XrNegotiateRuntimeRequest&) {}, XR_SUCCESS},
        {"loader struct type",
         [](XrNegotiateLoaderInfo& i, XrNegotiateRuntimeRequest&) {
             // The two structures' type tags are swapped: the loader info claims to be a runtime
             // request.
             i.structType = XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST;
         },
         XR_ERROR_INITIALIZATION_FAILED},
        {"loader struct version", [](XrNegotiateLoaderInfo& i, XrNegotiateRuntimeRequest&) { i.structVersion = 2; },
         XR_ERROR_INITIALIZATION_FAILED},
        {"loader struct size", [](XrNegotiateLoaderInfo& i, XrNegotiateRuntimeRequest&) { i.structSize -= 8; },
         XR_ERROR_INITIALIZATION_FAILED},
        {"request struct type",
         [](XrNegotiateLoaderInfo&, XrNegotiateRuntimeRequest& r) {
             // The mirror case: the request carries the loader info's tag.
             r.structType = XR_LOADER_INTERFACE_STRUCT_LOADER_INFO;
         },
         XR_ERROR_INITIALIZATION_FAILED},
        {"request struct size", [](XrNegotiateLoaderInfo&, XrNegotiateRuntimeRequest& r) { r.structSize = 8; },
         XR_ERROR_INITIALIZATION_FAILED},
        {"interface versions above ours",
         [](XrNegotiateLoaderInfo& i, XrNegotiateRuntimeRequest&) { i.minInterfaceVersion = i.maxInterfaceVersion = 2; },
         XR_ERROR_INITIALIZATION_FAILED},
        {"API 2.0 only",
         [](XrNegotiateLoaderInfo& i, XrNegotiateRuntimeRequest&) {
             // The loader's whole API range lies at 2.x, so it shares no version with the 1.0 the
             // runtime reports in the valid case.
             i.minApiVersion = XR_MAKE_VERSION(2, 0, 0);
             i.maxApiVersion = XR_MAKE_VERSION(2, 1, 0);
         },
         XR_ERROR_INITIALIZATION_FAILED},
    };
    // The structures are rebuilt on each pass, so a field spoiled by one case never leaks into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XrNegotiateLoaderInfo info = DirectRuntime::LoaderInfo();
        XrNegotiateRuntimeRequest request = DirectRuntime::RuntimeRequest();
        c.spoil(info, request);
        // Negotiate() yields the exported negotiation function, which is then called on the
        // spoiled pair.
        EXPECT_EQ(runtime.Negotiate()(&info, &request), c.expected);
        if (c.expected == XR_SUCCESS) {
            // On success the runtime reports interface version 1 and API 1.0, and hands back the
            // xrGetInstanceProcAddr the loader uses for every later call.
            EXPECT_EQ(request.runtimeInterfaceVersion, 1u);
            EXPECT_EQ(XR_VERSION_MAJOR(request.runtimeApiVersion), 1);
            EXPECT_EQ(XR_VERSION_MINOR(request.runtimeApiVersion), 0);
            EXPECT_NE(request.getInstanceProcAddr, nullptr);
        }
    }
    // Null pointers for both structures give the same initialization failure as a malformed
    // structure.
    EXPECT_EQ(runtime.Negotiate()(nullptr, nullptr), XR_ERROR_INITIALIZATION_FAILED);
}

// The library's only visible entry is the negotiation function. Every name listed,
// xrGetInstanceProcAddr and a C++-mangled symbol among them, must fail to resolve through dlsym.
TEST(OpenXrNegotiation, ExportsTheNegotiationFunctionAlone) {
    DirectRuntime runtime;
    // Library() is the handle from dlopen, and dlerror explains an open that failed.
    ASSERT_NE(runtime.Library(), nullptr) << dlerror();
    for (const char* name : {"xrGetInstanceProcAddr", "xrCreateInstance", "VR_Init", "_ZN6qarnix7VR_InitEv",
                             "GetSDKProcAddress", "SdkLog"}) {
        EXPECT_EQ(dlsym(runtime.Library(), name), nullptr) << name;
    }
}

// With no instance, only global functions resolve. xrGetSystem needs an instance, so it is refused
// with HANDLE_INVALID and the output is left null.
TEST(OpenXrDirect, AnswersWithoutAnInstance) {
    DirectRuntime runtime;
    ASSERT_NE(runtime.GetProcAddr(), nullptr);
    PFN_xrVoidFunction f = nullptr;
    EXPECT_EQ(runtime.GetProcAddr()(XR_NULL_HANDLE, "xrGetSystem", &f), XR_ERROR_HANDLE_INVALID);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(runtime.GetProcAddr()(XR_NULL_HANDLE, "xrNoSuchFunction", &f), XR_ERROR_HANDLE_INVALID);
    // A null name or a null output pointer gives VALIDATION_FAILURE even with the null handle,
    // rather than the handle error seen above.
    EXPECT_EQ(runtime.GetProcAddr()(XR_NULL_HANDLE, nullptr, &f), XR_ERROR_VALIDATION_FAILURE);
    EXPECT_EQ(runtime.GetProcAddr()(XR_NULL_HANDLE, "xrCreateInstance", nullptr), XR_ERROR_VALIDATION_FAILURE);
    // A nonzero handle that no create call returned is refused like the null one.
    const XrInstance bogus = reinterpret_cast<XrInstance>(uint64_t(0x1234));
    EXPECT_EQ(runtime.GetProcAddr()(bogus, "xrGetSystem", &f), XR_ERROR_HANDLE_INVALID);

    // Get<> resolves the name through GetProcAddr and casts the result to the given function type.
    auto enumerate = runtime.Get<PFN_xrEnumerateInstanceExtensionProperties>(
        XR_NULL_HANDLE, "xrEnumerateInstanceExtensionProperties");
    ASSERT_NE(enumerate, nullptr);
    uint32_t count = 0;
    // This is the two-call idiom: a capacity of 0 with no array only reports how many extensions
    // there are.
    ASSERT_EQ(enumerate(nullptr, 0, &count, nullptr), XR_SUCCESS);
    ASSERT_GE(count, 2u);
    std::vector<XrExtensionProperties> properties(count, {XR_TYPE_EXTENSION_PROPERTIES});
    uint32_t written = 0;
    // A capacity one short fails with SIZE_INSUFFICIENT yet still writes the needed count, so the
    // caller can size the array and retry.
    EXPECT_EQ(enumerate(nullptr, count - 1, &written, properties.data()), XR_ERROR_SIZE_INSUFFICIENT);
    EXPECT_EQ(written, count);
    // One element with the wrong type tag fails the whole call. The tag is restored before the
    // next check.
    properties[1].type = XR_TYPE_INSTANCE_PROPERTIES;
    EXPECT_EQ(enumerate(nullptr, count, &written, properties.data()), XR_ERROR_VALIDATION_FAILURE);
    properties[1].type = XR_TYPE_EXTENSION_PROPERTIES;
    EXPECT_EQ(enumerate(nullptr, count, nullptr, properties.data()), XR_ERROR_VALIDATION_FAILURE);
    // The named layer is not provided by the runtime, so enumerating its extensions fails.
    EXPECT_EQ(enumerate("XR_APILAYER_none", 0, &count, nullptr), XR_ERROR_API_LAYER_NOT_PRESENT);

    // Each failing creation below rebuilds the create info with InstanceInfo, so only one field is
    // wrong per call.
    auto create = runtime.Get<PFN_xrCreateInstance>(XR_NULL_HANDLE, "xrCreateInstance");
    ASSERT_NE(create, nullptr);
    XrInstance instance = XR_NULL_HANDLE;
    // This extension is not among those the runtime offers.
    const char* unknown[] = {"XR_KHR_vulkan_enable"};
    XrInstanceCreateInfo info = InstanceInfo(unknown, 1);
    EXPECT_EQ(create(&info, &instance), XR_ERROR_EXTENSION_NOT_PRESENT);
    info = InstanceInfo(nullptr, 0);
    info.type = XR_TYPE_SESSION_CREATE_INFO;
    EXPECT_EQ(create(&info, &instance), XR_ERROR_VALIDATION_FAILURE);
    info = InstanceInfo(nullptr, 0);
    // An empty application name is refused with NAME_INVALID.
    info.applicationInfo.applicationName[0] = '\0';
    EXPECT_EQ(create(&info, &instance), XR_ERROR_NAME_INVALID);
    info = InstanceInfo(nullptr, 0);
    // A major version of 2 is outside the 1.0 the runtime negotiates.
    info.applicationInfo.apiVersion = XR_MAKE_VERSION(2, 0, 0);
    EXPECT_EQ(create(&info, &instance), XR_ERROR_API_VERSION_UNSUPPORTED);
}

TEST(OpenXrDirect, InstanceHandlesAndPaths) {
    DirectRuntime runtime;
    auto create = runtime.Get<PFN_xrCreateInstance>(XR_NULL_HANDLE, "xrCreateInstance");
    ASSERT_NE(create, nullptr);
    XrInstanceCreateInfo info = InstanceInfo(nullptr, 0);
    XrInstance instance = XR_NULL_HANDLE;
    ASSERT_EQ(create(&info, &instance), XR_SUCCESS);
    XrInstance second = XR_NULL_HANDLE;
    // While the first instance lives, a second creation is refused with LIMIT_REACHED.
    EXPECT_EQ(create(&info, &second), XR_ERROR_LIMIT_REACHED);

    // Extension functions exist only when their extension is enabled.
    EXPECT_EQ(runtime.Get<PFN_xrGetOpenGLGraphicsRequirementsKHR>(instance, "xrGetOpenGLGraphicsRequirementsKHR"),
              nullptr);
    // With a live instance, an unknown name gives FUNCTION_UNSUPPORTED rather than the
    // HANDLE_INVALID seen with no instance.
    PFN_xrVoidFunction unknown = nullptr;
    EXPECT_EQ(runtime.GetProcAddr()(instance, "xrNoSuchFunction", &unknown), XR_ERROR_FUNCTION_UNSUPPORTED);
    EXPECT_EQ(unknown, nullptr);
    auto properties = runtime.Get<PFN_xrGetInstanceProperties>(instance, "xrGetInstanceProperties");
    auto toPath = runtime.Get<PFN_xrStringToPath>(instance, "xrStringToPath");
    auto toString = runtime.Get<PFN_xrPathToString>(instance, "xrPathToString");
    auto resultText = runtime.Get<PFN_xrResultToString>(instance, "xrResultToString");
    auto structText = runtime.Get<PFN_xrStructureTypeToString>(instance, "xrStructureTypeToString");
    auto poll = runtime.Get<PFN_xrPollEvent>(instance, "xrPollEvent");
    auto getSystem = runtime.Get<PFN_xrGetSystem>(instance, "xrGetSystem");
    auto systemProperties = runtime.Get<PFN_xrGetSystemProperties>(instance, "xrGetSystemProperties");
    auto destroy = runtime.Get<PFN_xrDestroyInstance>(instance, "xrDestroyInstance");
    // Every function used below must resolve before any is called.
    ASSERT_TRUE(properties && toPath && toString && resultText && structText && poll && getSystem &&
                systemProperties && destroy);

    XrInstanceProperties p{XR_TYPE_INSTANCE_PROPERTIES};
    ASSERT_EQ(properties(instance, &p), XR_SUCCESS);
    EXPECT_STREQ(p.runtimeName, "Qarnix");
    // Wrong type tag for the struct: a system-properties tag on instance properties.
    XrInstanceProperties wrong{XR_TYPE_SYSTEM_PROPERTIES};
    EXPECT_EQ(properties(instance, &wrong), XR_ERROR_VALIDATION_FAILURE);
    // A value just past a live handle but not equal to it is refused.
    const XrInstance stale = reinterpret_cast<XrInstance>(reinterpret_cast<uint64_t>(instance) + 8);
    EXPECT_EQ(properties(stale, &p), XR_ERROR_HANDLE_INVALID);

    struct PathCase {
        const char* text;
        XrResult expected;
    };
    // Valid paths are absolute, lowercase, and free of empty and `..` segments. Each invalid case
    // breaks one of these: relative, trailing slash, doubled slash, capitals, `..`, empty.
    const PathCase paths[] = {
        {"/user/hand/left", XR_SUCCESS},     {"/user/hand/left/input/select/click", XR_SUCCESS},
        {"user/hand/left", XR_ERROR_PATH_FORMAT_INVALID}, {"/user/hand/", XR_ERROR_PATH_FORMAT_INVALID},
        {"/user//hand", XR_ERROR_PATH_FORMAT_INVALID},    {"/User/Hand", XR_ERROR_PATH_FORMAT_INVALID},
        {"/user/..", XR_ERROR_PATH_FORMAT_INVALID},       {"", XR_ERROR_PATH_FORMAT_INVALID},
    };
    for (const PathCase& c : paths) {
        SCOPED_TRACE(c.text);
        XrPath path = XR_NULL_PATH;
        ASSERT_EQ(toPath(instance, c.text, &path), c.expected);
        if (c.expected != XR_SUCCESS) continue;
        // Converting the same string twice yields the same path value.
        XrPath again = XR_NULL_PATH;
        ASSERT_EQ(toPath(instance, c.text, &again), XR_SUCCESS);
        EXPECT_EQ(again, path);
        uint32_t length = 0;
        // The length counts the terminator: "/user/hand/left" has 15 characters, so 16 is
        // reported.
        ASSERT_EQ(toString(instance, path, 0, &length, nullptr), XR_SUCCESS);
        EXPECT_EQ(length, std::strlen(c.text) + 1);
        std::string text(length, '\0');
        // A buffer one character short fails, and the required length is reported again for the
        // call that follows.
        EXPECT_EQ(toString(instance, path, length - 1, &length, text.data()), XR_ERROR_SIZE_INSUFFICIENT);
        ASSERT_EQ(toString(instance, path, length, &length, text.data()), XR_SUCCESS);
        EXPECT_STREQ(text.c_str(), c.text);
    }
    uint32_t length = 0;
    // A path value that toPath never returned is refused with PATH_INVALID.
    EXPECT_EQ(toString(instance, 9999, 0, &length, nullptr), XR_ERROR_PATH_INVALID);

    char text[XR_MAX_RESULT_STRING_SIZE];
    ASSERT_EQ(resultText(instance, XR_ERROR_SIZE_INSUFFICIENT, text), XR_SUCCESS);
    EXPECT_STREQ(text, "XR_ERROR_SIZE_INSUFFICIENT");
    // A result code the runtime does not know is spelled as the prefix followed by its signed
    // number.
    ASSERT_EQ(resultText(instance, XrResult(-999999), text), XR_SUCCESS);
    EXPECT_STREQ(text, "XR_UNKNOWN_FAILURE_-999999");
    char structName[XR_MAX_STRUCTURE_NAME_SIZE];
    ASSERT_EQ(structText(instance, XR_TYPE_FRAME_STATE, structName), XR_SUCCESS);
    EXPECT_STREQ(structName, "XR_TYPE_FRAME_STATE");

    // A fresh instance has no queued events, so the call returns XR_EVENT_UNAVAILABLE, a success
    // code. The buffer's type tag is still checked.
    XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
    EXPECT_EQ(poll(instance, &event), XR_EVENT_UNAVAILABLE);
    event.type = XR_TYPE_FRAME_STATE;
    EXPECT_EQ(poll(instance, &event), XR_ERROR_VALIDATION_FAILURE);

    // Systems other than the head-mounted one, and systems never asked for.
    XrSystemGetInfo handheld{XR_TYPE_SYSTEM_GET_INFO};
    // Only the head-mounted form factor has a system.
    handheld.formFactor = XR_FORM_FACTOR_HANDHELD_DISPLAY;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    EXPECT_EQ(getSystem(instance, &handheld, &system), XR_ERROR_FORM_FACTOR_UNSUPPORTED);
    XrSystemProperties sp{XR_TYPE_SYSTEM_PROPERTIES};
    // This system id was never handed out by getSystem on this instance.
    EXPECT_EQ(systemProperties(instance, 1, &sp), XR_ERROR_SYSTEM_INVALID);

    // After destruction the handle is dead, both for a second destroy and for any other call.
    ASSERT_EQ(destroy(instance), XR_SUCCESS);
    EXPECT_EQ(destroy(instance), XR_ERROR_HANDLE_INVALID);
    EXPECT_EQ(properties(instance, &p), XR_ERROR_HANDLE_INVALID);
}

// Through the real loader, on the simulated headset.
class OpenXrLoaderTest : public ::testing::Test {
protected:
    // The headset environment is created before the suite's first test and deleted after its last,
    // so both loader tests share one simulated headset.
    static void SetUpTestSuite() { environment_ = new HeadsetEnvironment(); }
    static void TearDownTestSuite() {
        delete environment_;
        environment_ = nullptr;
    }
    static HeadsetEnvironment* environment_;
};
HeadsetEnvironment* OpenXrLoaderTest::environment_ = nullptr;

TEST_F(OpenXrLoaderTest, InstanceSystemAndViewsOfTheSimulatedHeadset) {
    // If the headset never came up, its output is printed to explain the failure.
    ASSERT_TRUE(environment_->Ready()) << environment_->SystemOutput();
    uint32_t count = 0;
    ASSERT_EQ(xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr), XR_SUCCESS);
    std::vector<XrExtensionProperties> extensions(count, {XR_TYPE_EXTENSION_PROPERTIES});
    ASSERT_EQ(xrEnumerateInstanceExtensionProperties(nullptr, count, &count, extensions.data()), XR_SUCCESS);
    std::vector<std::string> names;
    for (const auto& e : extensions) names.push_back(e.extensionName);
    // Both graphics extensions are advertised. Only OpenGL is enabled below, and that enabling is
    // what lets xrGetOpenGLGraphicsRequirementsKHR resolve later.
    EXPECT_NE(std::find(names.begin(), names.end(), "XR_KHR_opengl_enable"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "XR_MNDX_egl_enable"), names.end());

    const char* enabled[] = {"XR_KHR_opengl_enable"};
    XrInstanceCreateInfo info = InstanceInfo(enabled, 1);
    XrInstance instance = XR_NULL_HANDLE;
    ASSERT_EQ(xrCreateInstance(&info, &instance), XR_SUCCESS);
    XrInstanceProperties properties{XR_TYPE_INSTANCE_PROPERTIES};
    ASSERT_EQ(xrGetInstanceProperties(instance, &properties), XR_SUCCESS);
    EXPECT_STREQ(properties.runtimeName, "Qarnix");

    XrSystemGetInfo hmd{XR_TYPE_SYSTEM_GET_INFO};
    hmd.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    ASSERT_EQ(xrGetSystem(instance, &hmd, &system), XR_SUCCESS);
    XrSystemProperties sp{XR_TYPE_SYSTEM_PROPERTIES};
    ASSERT_EQ(xrGetSystemProperties(instance, system, &sp), XR_SUCCESS);
    EXPECT_STREQ(sp.systemName, "Qarnix RazuduSim");
    EXPECT_EQ(sp.trackingProperties.orientationTracking, XR_TRUE);
    // The system must offer at least the minimum number of composition layers the specification
    // requires.
    EXPECT_GE(sp.graphicsProperties.maxLayerCount, uint32_t(XR_MIN_COMPOSITION_LAYERS_SUPPORTED));

    XrViewConfigurationType type{};
    // A capacity of one suffices because stereo is the only view configuration.
    ASSERT_EQ(xrEnumerateViewConfigurations(instance, system, 1, &count, &type), XR_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(type, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO);
    XrViewConfigurationProperties vcp{XR_TYPE_VIEW_CONFIGURATION_PROPERTIES};
    ASSERT_EQ(xrGetViewConfigurationProperties(instance, system, type, &vcp), XR_SUCCESS);
    EXPECT_EQ(vcp.fovMutable, XR_FALSE);
    // Mono is refused with its own error rather than answered from the stereo data.
    EXPECT_EQ(xrGetViewConfigurationProperties(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_MONO, &vcp),
              XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);

    XrViewConfigurationView views[2] = {{XR_TYPE_VIEW_CONFIGURATION_VIEW}, {XR_TYPE_VIEW_CONFIGURATION_VIEW}};
    // A capacity of one is short for stereo: the call fails and reports the two views.
    EXPECT_EQ(xrEnumerateViewConfigurationViews(instance, system, type, 1, &count, views), XR_ERROR_SIZE_INSUFFICIENT);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(xrEnumerateViewConfigurationViews(instance, system, type, 2, &count, views), XR_SUCCESS);
    for (const auto& v : views) {
        EXPECT_GT(v.recommendedImageRectWidth, 0u);
        EXPECT_GT(v.recommendedImageRectHeight, 0u);
        EXPECT_EQ(v.recommendedSwapchainSampleCount, 1u);
    }
    // Both eyes are recommended the same image width.
    EXPECT_EQ(views[0].recommendedImageRectWidth, views[1].recommendedImageRectWidth);

    XrEnvironmentBlendMode mode{};
    ASSERT_EQ(xrEnumerateEnvironmentBlendModes(instance, system, type, 1, &count, &mode), XR_SUCCESS);
    EXPECT_EQ(mode, XR_ENVIRONMENT_BLEND_MODE_OPAQUE);

    // This resolves because the extension was enabled at creation. In the direct test, with no
    // extension enabled, the same name gave null.
    PFN_xrGetOpenGLGraphicsRequirementsKHR requirements = nullptr;
    ASSERT_EQ(xrGetInstanceProcAddr(instance, "xrGetOpenGLGraphicsRequirementsKHR",
                                    reinterpret_cast<PFN_xrVoidFunction*>(&requirements)),
              XR_SUCCESS);
    XrGraphicsRequirementsOpenGLKHR gl{XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR};
    ASSERT_EQ(requirements(instance, system, &gl), XR_SUCCESS);
    // The runtime's supported OpenGL range must contain 4.5.
    EXPECT_LE(gl.minApiVersionSupported, XR_MAKE_VERSION(4, 5, 0));
    EXPECT_GE(gl.maxApiVersionSupported, XR_MAKE_VERSION(4, 5, 0));

    EXPECT_EQ(xrDestroyInstance(instance), XR_SUCCESS);
}

// The loader lets the runtime go at every xrDestroyInstance, while threads of the library live on
// for the process (the simulated displays' clock): the runtime's code stays mapped under them,
// and the next instance reaches the headset again.
TEST_F(OpenXrLoaderTest, TheRuntimeStaysLoadedWhenTheLoaderLetsItGo) {
    ASSERT_TRUE(environment_->Ready()) << environment_->SystemOutput();
    // Two rounds show that a second instance, created after the loader has let the runtime go,
    // still reaches the headset.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        XrInstanceCreateInfo info = InstanceInfo(nullptr, 0);
        XrInstance instance = XR_NULL_HANDLE;
        ASSERT_EQ(xrCreateInstance(&info, &instance), XR_SUCCESS);
        XrSystemGetInfo hmd{XR_TYPE_SYSTEM_GET_INFO};
        hmd.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
        XrSystemId system = XR_NULL_SYSTEM_ID;
        EXPECT_EQ(xrGetSystem(instance, &hmd, &system), XR_SUCCESS);
        ASSERT_EQ(xrDestroyInstance(instance), XR_SUCCESS);
        // RTLD_NOLOAD returns a handle only if the library is already mapped, without loading it.
        // The extra reference it takes is dropped at once, so the check does not itself keep the
        // library loaded.
        void* stillLoaded = dlopen(QARNIX_OPENXR_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(stillLoaded, nullptr);
        if (stillLoaded != nullptr) dlclose(stillLoaded);
    }
}

}  // namespace
}  // namespace qarnix::test
