#pragma once
// Where a camera renders besides its target texture: colour and depth buffers handed over by
// scripts (up to eight colour buffers), the render-texture format of a camera's intermediate and
// effect textures, and the camera's depth and depth-normals textures. Main thread.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Transfer/InstanceID.h"

class Camera;
class RenderTexture;
struct CullResults;
struct ShaderPassContext;

// One buffer as scripts give it: a surface (null: the back buffer's) and the instance id of the
// render texture owning it (none for the screen).
struct CameraTargetBuffer
{
    RenderSurfaceHandle surface;
    InstanceID texture;
};

enum class TargetBuffersResult : int32_t
{
    kSet,
    kBadCount,
    kMixedColorBuffers,
    kMixedColorAndDepth,
    kSizeMismatch,
};

// Checks the buffers, then makes them the camera's target; any refusal logs an error and leaves
// the previous target. The count must lie in 1..min(8, the device's render-target count).
[[nodiscard]] TargetBuffersResult SetCameraTargetBuffers(Camera& camera, int32_t count, const CameraTargetBuffer* colors, CameraTargetBuffer depth);

// Binds the camera's current target texture, or its target buffers (the back buffer's surfaces
// standing in for empty entries); true when the first colour surface bound is the back buffer.
bool BindCameraTargetSurfaces(Camera& camera);

// Errors for enabled cameras that still target a render texture, or buffers of one, while it is
// released; the cameras themselves drop the references.
void ReportReleasedCameraTargetTexture(RenderTexture& texture);
void ReportReleasedCameraTargetSurface(RenderSurfaceHandle surface);

// The colour format of a camera's intermediate or effect textures.
int32_t ChooseCameraTargetFormat(bool hdr, bool msaa, bool noFallback);

enum CameraDepthTexturesDrawn : uint32_t
{
    kDrewDepthTexture = 1,
    kDrewDepthNormalsTexture = 2,
};

// Decides which depth textures the render needs and draws them; answers what it drew.
uint32_t RenderCameraDepthTextures(Camera& camera, const CullResults& cull, void* sharedRenderData, int32_t renderFlags);
