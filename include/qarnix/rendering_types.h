// Records the rendering service exchanges with applications: frame submissions, client
// texture descriptors, display specifications, render parameters, area meshes, matrices.
#pragma once

#include <cstdint>

namespace qarnix {

enum EVRRenderingError : uint32_t {
    VRRenderingError_None = 0,
    VRRenderingError_AlreadyInitialized = 1,
    VRRenderingError_InvalidParameter = 3,  // bad view, unknown fence id, unknown or unavailable texture API
    VRRenderingError_Failed = 5,            // set-up or submission failed
    VRRenderingError_NotInitialized = 6,    // also: no compositor, unknown headset model
    VRRenderingError_InteropFailed = 7,
    VRRenderingError_SettingMissing = 11,   // HMD name or IPD could not be read
    VRRenderingError_TextureTooLarge = 12,  // the copied size exceeds the runtime texture
    VRRenderingError_UnknownHmd = 13,
    VRRenderingError_FenceWaitFailed = 15,
    VRRenderingError_NoDevice = 16,
};

// Projection matrix conventions: handedness and the depth range of clip space.
enum EMatrixConvention : uint32_t {
    MatrixConvention_D3DLeftHanded = 0,     // depth 0 … 1
    MatrixConvention_D3DRightHanded = 1,    // depth 0 … 1
    MatrixConvention_OpenGLLeftHanded = 2,  // depth −1 … 1
    MatrixConvention_OpenGLRightHanded = 3, // depth −1 … 1
};

// A 4×4 matrix, m[row][column].
struct Matrix44 {
    float m[4][4];
};

// Graphics API of a client texture. Only OpenGL exists on this platform.
enum EClientTextureApi : uint32_t {
    ClientTextureApi_D3D11 = 0,
    ClientTextureApi_OpenGL = 1,
    ClientTextureApi_D3D12 = 2,
};

// One texture the application hands over at Submit.
struct ClientTexture {
    uint64_t handle = 0;  // OpenGL: the texture name in the submitting thread's current context
    uint32_t apiType = ClientTextureApi_OpenGL;
    // 1 when the texture's first stored row is the top of the image; OpenGL images are
    // normally bottom-up (0) and are shown without a vertical flip.
    uint32_t topDown = 0;
    uint64_t commandQueue = 0;   // Direct3D 12 only
    uint32_t sharedFenceId = 0;  // a fence from CreateSharedFence, or 0 for none
    uint32_t reserved = 0;
};

// The part of a texture to use, in texture coordinates (v = 0 is the first stored row).
struct TextureBounds {
    float uMin = 0.0f;
    float vMin = 0.0f;
    float uMax = 1.0f;
    float vMax = 1.0f;
};

// The head pose a frame was rendered with.
struct RenderPose {
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double timestamp = 0.0;  // 0 for pose B: use pose A for both
};

inline constexpr uint32_t kFrameViews = 4;  // view v: eye v mod 2, projection plane v div 2
inline constexpr uint32_t kSubmissionPanorama = 1;

enum EPanoramaLayout : int32_t {
    PanoramaLayout_Mono = 1,         // one whole texture
    PanoramaLayout_Stereo = 2,       // a whole texture per eye
    PanoramaLayout_SideBySide = 3,   // left half for the left eye, right half for the right
    PanoramaLayout_TopAndBottom = 4, // lower half (v 0 … 0.5) for the left eye
};

// What the application submits each frame. Empty texture entries are allowed. A panorama
// (type 1) uses textures[0] and [1] for the left and right image, and textures[2] then carries
// the layout: use SetPanoramaLayout / PanoramaLayoutOf.
struct FrameSubmission {
    uint32_t type = 0;
    RenderPose poseA;
    uint32_t colorSpace = 0;  // passed on with every texture copy (1: the texels are sRGB-encoded)
    const ClientTexture* textures[kFrameViews] = {};
    const TextureBounds* bounds[kFrameViews] = {};  // null: the whole texture
    RenderPose poseB;
};

inline void SetPanoramaLayout(FrameSubmission& submission, int32_t layout) {
    submission.textures[2] = reinterpret_cast<const ClientTexture*>(static_cast<intptr_t>(layout));
}

inline int32_t PanoramaLayoutOf(const FrameSubmission& submission) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(submission.textures[2]));
}

// Panels of a headset model.
struct DisplaySpecs {
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;  // Hz
};

// The process-wide projection layout: planes per eye and each plane's field of view and yaw.
struct RenderParameters {
    uint8_t eyeWidthFromDisplayWidth;  // else the eye texture width comes from the display height
    uint32_t projectionPlanesPerEye;
    float frontHorizontalFov;  // radians
    float frontVerticalFov;
    float frontYaw;
    float sideHorizontalFov;
    float sideVerticalFov;
    float sideYaw;
};

struct AreaPoint {
    float a;  // horizontal, −1 … 1
    float b;  // vertical, −1 … 1
};

struct AreaTriangle {
    AreaPoint points[3];
};
static_assert(sizeof(AreaTriangle) == 24, "three points of two floats");

// Triangles in an eye texture's normalised device coordinates. The runtime owns them; they stay
// valid until the next Init, Shutdown, ResetRendering or RecreateCompositor.
struct AreaMesh {
    const AreaTriangle* triangles = nullptr;
    uint32_t triangleCount = 0;
};

}  // namespace qarnix
