#pragma once
// The road of one camera through one render: the guards that refuse a render, the before-render
// callbacks and messages, the depth textures, the target the camera renders into, the render
// set-up (device matrices, viewport, built-in camera values), the render loop of the camera's
// rendering path, the post-render messages, halos and flares, end-of-camera image effects, the
// GUI layer, the camera events and the per-render clean-up. Also the camera's clear and its
// skybox drawing.
//
// Main thread only; the calling thread's graphics device receives the commands. Re-entrant
// renders come from scripts run inside the render on the same thread and meet the camera's
// rendering flag.
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"

class Camera;
class Material;
class RenderTexture;
class ShadowCache;
struct CameraRenderingParams;
struct CullResults;
struct CullResultsSharedData;
struct ShaderPassContext;

// Bits of the render flags passed along the whole road.
enum CameraRenderFlags : uint32_t
{
    // Render a disabled camera too (script renders); the post steps run on this bit or on the
    // enabled state.
    kCameraRenderStandalone = 1,
    // Set up the viewport and target surfaces from the camera.
    kCameraRenderSetupViewport = 4,
    // No saving and restoring of the render state around the render.
    kCameraRenderDontRestore = 0x10,
    // A replacement-shader render: no pre- and post-render messages, no GUI layer.
    kCameraRenderReplacement = 0x40,
};

// The camera events this road fires itself (18 and 19, around the end-of-camera image effects,
// are the render loop's).
enum CameraRoadEvent : int32_t
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeHalosAndFlares = 23,
    kCameraEventAfterHalosAndFlares = 24,
};

// Runs the camera's render loop for a rendering path and culling result.
typedef void (*CameraRenderLoopCallback)(Camera& camera, int32_t renderingPath, CullResults& results);
// The one every render of the render manager and of scripts passes: runs the camera's render
// loop (or, without one, clears and runs the forward loop).
CameraRenderLoopCallback GetDefaultRenderLoopCallback();

// False for an empty or off-screen viewport, near >= far, a perspective near <= 0, or a
// vanishing field of view (perspective) or orthographic size.
bool IsCameraValidToRender(Camera& camera);

// The render manager's entry: nothing for an invalid camera or an unculled result; a camera
// already rendering logs a warning and renders nothing.
// The warning for a render of a camera that is rendering already.
void WarnCameraRenderingAlready(Camera& camera);
void GuardedRenderCamera(Camera& camera, CullResults& results, ShaderPassContext& context, uint32_t renderFlags);
void RenderCamera(Camera& camera, CullResults& results, ShaderPassContext& context, uint32_t renderFlags, CameraRenderLoopCallback renderLoop);
void DoRenderCamera(Camera& camera, CullResults& results, CullResultsSharedData& shared, uint32_t renderFlags, CameraRenderLoopCallback renderLoop);
void FireCameraEvent(Camera& camera, int32_t event);

// Device matrices, viewport (with kCameraRenderSetupViewport) and built-in camera values.
void SetupCameraRender(Camera& camera, ShaderPassContext& context, const CameraRenderingParams& params, uint32_t renderFlags);
void SetupCameraRenderDefault(Camera& camera, ShaderPassContext& context, uint32_t renderFlags);
void SetCameraShaderProps(Camera& camera, ShaderPassContext& context, const CameraRenderingParams& params);
void SetupCameraViewport(Camera& camera);

// The sRGB curve of one channel, from gamma to linear: thresholds 0.04045, exponent 2.4, power 2.2
// above 1, and 1 stays 1.
float GammaToLinearSpace(float value);
// The background colour the clear uses: (0, 0, 0, 0) under a skybox, else the camera's,
// converted to linear in a linear project; alpha is never converted.
ColorRGBAf GetCameraClearColor(Camera& camera, bool hasSkyboxMaterial);
// Clear bits (1 colour, 2 depth, 4 stencil) of the camera's clear mode.
uint32_t GetCameraClearBits(const Camera& camera, bool hasSkyboxMaterial);
void ClearCamera(Camera& camera, bool colorOnly);
Material* GetCameraClearSkyboxMaterial(Camera& camera);
// Events 14 and 15 around the skybox, only in clear mode 1 with a material.
void RenderSkyboxWithEvents(Camera& camera);
void ClearAndRenderSkybox(Camera& camera);
// The image effects of the camera the current stack renders, for the forward loop: the opaque
// ones on the stack's intermediate (the camera renders on into what the stack answers), and the
// end-of-camera ones into the camera's target. Nothing without a stack, or for another camera.
void RenderOpaqueImageEffectsOfCamera(Camera& camera);
void RenderEndOfCameraImageEffects(Camera& camera);

void RenderHalosAndFlares(Camera& camera, ShaderPassContext& context);

// The script call: the camera becomes the render manager's current camera and sets up its render
// with flags 4 | 1.
void SetupCurrentCamera(Camera& camera);

// A scriptable pipeline's render of one camera: the pipeline gets a one-camera list and its user
// data. No pre- or post-render messages on this road.
typedef void (*CameraPipelineRenderFunction)(Camera* const* cameras, uint32_t count, void* userData);
void CustomRenderWithPipeline(Camera& camera, ShaderPassContext& context, uint32_t renderFlags, CameraPipelineRenderFunction render, void* userData);
// The same behind the guards of GuardedRenderCamera (without a culling result).
void GuardedCustomRenderWithPipeline(Camera& camera, ShaderPassContext& context, uint32_t renderFlags, CameraPipelineRenderFunction render,
                                     void* userData);

// The first camera of a stack that keeps what is on its target (clear modes 3 and 4) starts from
// a copy of the target in the stack's intermediate. A source of other anti-aliasing than the
// intermediate, or the back buffer, goes through a temporary; without one the copy is skipped.
void CopyTargetIntoIntermediate(Camera& camera);
// The end of a render: command buffers told, render-loop data and depth textures released, the
// shadow cache emptied (outside stereo passes).
void ReleaseCameraFrameResources(Camera& camera, CullResults* results);
