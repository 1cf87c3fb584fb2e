#pragma once
// What the passes of one light pre-pass render share: the camera and its cull, the render nodes,
// the pass context and device, and the camera target the passes draw around. Filled once at the
// start of the render; the passes only read it. Main thread.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4f.h"

class Camera;
class ForwardRenderLoop;
class GfxDevice;
class RenderNodeQueue;
class RenderTexture;
class ShadowCache;
struct CullResults;
struct CullResultsSharedData;
struct ForwardRenderObject;
struct ShaderPassContext;

// Device state values the path's passes use.
namespace prepass
{
enum : uint8_t
{
    kCompareEqual = 3,
    kCompareLessEqual = 4,
    kCompareGreater = 5,
    kCompareAlways = 8,
    kStencilKeep = 0,
    kStencilZero = 1,
    kStencilReplace = 2,
    kCullFront = 1,
    kCullBack = 2,
};
}

// Camera events of the path.
const int32_t kCameraEventBeforeLightPrePassBase = 4;
const int32_t kCameraEventAfterLightPrePassBase = 5;
const int32_t kCameraEventBeforeLighting = 6;
const int32_t kCameraEventAfterLighting = 7;
const int32_t kCameraEventBeforeFinalPass = 8;
const int32_t kCameraEventAfterFinalPass = 9;

struct PrePassContext
{
    Camera* camera = nullptr;
    CullResults* results = nullptr;
    CullResultsSharedData* shared = nullptr;
    RenderNodeQueue* nodes = nullptr;
    ShaderPassContext* passContext = nullptr;
    GfxDevice* device = nullptr;
    ShadowCache* shadowCache = nullptr;
    Matrix4x4f viewMatrix;
    float shadowDistance = 0.0f;
    // The camera target as bound when the path starts (null texture: the back buffer).
    RenderTexture* target = nullptr;
    RenderSurfaceHandle targetColor = nullptr;
    RenderSurfaceHandle targetDepth = nullptr;
    // The camera's viewport in its target, as the render set it up.
    RectInt cameraViewport;
    // The camera renders in HDR this frame.
    bool hdr = false;
    bool stereo = false;
};

// The sub-shader an object draws with on this path: its own, or the shader's default for the
// path; -1 when the shader has none.
int32_t GetPrePassSubShaderIndex(const ForwardRenderObject& object);

// A built-in temporary of the current camera stack, named, point filtered and created; null (and
// warned by the stack) when the pool cannot make it, or without a stack.
// `readWrite` 1 asks for linear colour, 0 for the default (sRGB in a linear project).
RenderTexture* TakeBuiltinTemporary(int32_t type, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, uint32_t creationFlags,
                                    const char* name, int32_t readWrite = 0);

// Binds one colour surface of the texture with a depth surface.
void BindColorWithDepth(RenderTexture* texture, RenderSurfaceHandle depth, uint32_t flags);

// Binds the camera target's colour and depth surfaces as they were when the path started, with
// the camera's viewport.
void BindCameraTarget(const PrePassContext& context);

// The camera events' command buffers, through the node queue of the render.
void RunPrePassCameraEvent(const PrePassContext& context, int32_t event);
