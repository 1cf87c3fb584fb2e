#pragma once
// What render textures ask of areas that do not exist below them yet or live above them: the
// cameras (the render manager's current camera, target references that must be dropped when
// surfaces go away) and the XR device's viewport scale. Every hook is optional; an unset one answers "no camera" and
// does nothing. Also the device abilities render-texture creation and binding need that the shared
// capability record does not carry yet; each device back end fills them when it is created.
// Main thread only.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Math/Rectf.h"

class RenderTexture;

// The render manager's current camera as render textures see it.
struct CurrentCameraInfo
{
    bool isRendering = false;         // the camera is rendering right now
    Rectf normalizedViewport;         // 0..1 rectangle of the target
    Rectf pixelRect;                  // the camera's screen viewport in pixels
    int32_t pixelWidth = 0;           // its pixel viewport size: camera-relative temporary sizes
    int32_t pixelHeight = 0;
};

struct RenderTextureCameraHooks
{
    // Fills the current camera and answers true; false when there is none.
    bool (*getCurrentCamera)(CurrentCameraInfo& camera) = nullptr;
    // Every camera whose target buffers use the surface forgets them.
    void (*dropSurfaceReferences)(RenderSurfaceHandle surface) = nullptr;
    // Every camera whose target texture is this one loses it, and the render manager's current
    // render target forgets it.
    void (*forgetTargetTexture)(RenderTexture& texture) = nullptr;
    // The XR device's renderViewportScale, which scales the viewport of eye textures. There is no
    // XR device in this player: unset, eye textures keep their full size.
    float (*vrRenderViewportScale)() = nullptr;
};
RenderTextureCameraHooks& GetRenderTextureCameraHooks();

// Whole-pixel rectangle: x and y rounded, width and height as the rounded far edge minus the rounded
// near edge.
RectInt RectToPixelRect(const Rectf& rect);

// Render-texture abilities of the device beyond the shared capability record. The defaults are
// those of the OpenGL core device.
struct RenderTextureCaps
{
    bool uvStartsAtTop = false;                 // texture coordinate origin at the top
    bool checkRandomWriteFormats = false;       // random-write targets need per-format support
    bool nativeShadowMaps = true;               // shadow-map format renders depth only
    bool multisampledArrays = false;            // multisampled 2D array render textures
    bool implicitResolve2D = false;             // 2D multisampled textures resolve by themselves
    bool implicitResolveArray = false;
    bool memorylessMultisample = false;
    bool restrictsMipMapped3D = true;           // no mipmaps on 3D render textures
    bool samplesDepthSurfaces = true;           // depth surfaces can be sampled as textures
    // Allowed sample counts (bit n: n samples) per depth buffer format 0, 1, 2.
    uint64_t depthSampleMasks[3] = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
};
RenderTextureCaps& GetRenderTextureCaps();
