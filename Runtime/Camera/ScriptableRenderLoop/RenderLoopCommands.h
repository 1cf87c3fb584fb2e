#pragma once
// The records a render context stores for its commands, laid out as the script side passes them
// (sizes and offsets asserted below; the managed structs are laid out from the same table).
#include <cstddef>
#include <cstdint>
#include "Runtime/Camera/ShadowCascades.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

struct CullResults;
class RenderPassAttachment;

enum RenderLoopCommandType : int32_t
{
    kRenderLoopDrawRenderers = 0,
    kRenderLoopDrawShadows = 1,
    kRenderLoopExecuteCommandBuffer = 2,
    kRenderLoopSetupCameraProperties = 3,
    kRenderLoopDrawSkybox = 4,
    kRenderLoopBeginRenderPass = 5,
    kRenderLoopBeginSubPass = 6,
    kRenderLoopEndRenderPass = 7,
};

// index: position in the per-kind array for DrawRenderers and DrawShadows, else -1. payload: the
// element (valid only until the next append to that array; replay goes by index) or the payload
// carved from the context's pages.
struct RenderLoopCommand
{
    int32_t kind;
    int32_t index;
    void* payload;
};

// Sort flags of a draw.
enum DrawRendererSortFlags : int32_t
{
    kSortBySortingLayer = 1,
    kSortByRenderQueue = 2,
    kSortBackToFront = 4,
    kSortQuantizedFrontToBack = 8,
    kSortOptimizeStateChanges = 16,
    kSortByCanvasOrder = 32,
};

// Per-object data bits of a draw's renderer configuration.
enum RendererConfiguration : uint32_t
{
    kPerObjectLightProbe = 1,
    kPerObjectReflectionProbes = 2,
    kPerObjectLightProbeProxyVolume = 4,
    kPerObjectLightmaps = 8,
    kProvideLightIndices = 16,
    kPerObjectMotionVectors = 32,
};

enum DrawRendererFlags : uint32_t
{
    kDrawEnableDynamicBatching = 1,
    kDrawEnableInstancing = 2,
};

// The script's stencil description: the device's twelve bytes and two spare.
struct ScriptStencilState
{
    GfxStencilStateDesc desc;
    uint8_t spare[2];
};
static_assert(sizeof(ScriptStencilState) == 14, "script layout");

enum RenderStateMask : int32_t
{
    kRenderStateBlend = 1,
    kRenderStateRaster = 2,
    kRenderStateDepth = 4,
    kRenderStateStencil = 8,
};

// A script's override of a pass's render states: only the states whose mask bit is set apply.
struct RenderStateBlock
{
    GfxBlendStateDesc blend;
    GfxRasterStateDesc raster;
    GfxDepthStateDesc depth;
    ScriptStencilState stencil;
    int32_t stencilReference;
    int32_t mask;
};
static_assert(offsetof(RenderStateBlock, raster) == 68, "script layout");
static_assert(offsetof(RenderStateBlock, depth) == 84, "script layout");
static_assert(offsetof(RenderStateBlock, stencil) == 86, "script layout");
static_assert(offsetof(RenderStateBlock, stencilReference) == 100, "script layout");
static_assert(sizeof(RenderStateBlock) == 108, "script layout");

// renderType: the interned "RenderType" tag value; 0 is the default entry.
struct RenderStateMapping
{
    int32_t renderType;
    RenderStateBlock stateBlock;
};
static_assert(sizeof(RenderStateMapping) == 112, "script layout");

// The draw-renderers command: the script's 248 bytes, then the context's state override list.
// The script passes its cull as a handle in the cull field; the context stores the cull itself.
struct DrawRenderersRecord
{
    Matrix4x4f worldToCamera;
    Vector3f cameraPosition;
    int32_t sortFlags;
    int32_t sortOrthographic;
    Matrix4x4f previousViewProjection;
    Matrix4x4f nonJitteredViewProjection;
    int32_t shaderPassName;
    int32_t renderQueueMin;
    int32_t renderQueueMax;
    uint32_t layerMask;
    uint32_t rendererConfiguration;
    uint32_t drawFlags;
    CullResults* cullResults;
    dynamic_array<RenderStateMapping>* stateOverrides;
};
const size_t kScriptDrawRendererSettingsSize = 248;
static_assert(offsetof(DrawRenderersRecord, cameraPosition) == 64, "script layout");
static_assert(offsetof(DrawRenderersRecord, sortFlags) == 76, "script layout");
static_assert(offsetof(DrawRenderersRecord, sortOrthographic) == 80, "script layout");
static_assert(offsetof(DrawRenderersRecord, previousViewProjection) == 84, "script layout");
static_assert(offsetof(DrawRenderersRecord, nonJitteredViewProjection) == 148, "script layout");
static_assert(offsetof(DrawRenderersRecord, shaderPassName) == 212, "script layout");
static_assert(offsetof(DrawRenderersRecord, renderQueueMin) == 216, "script layout");
static_assert(offsetof(DrawRenderersRecord, renderQueueMax) == 220, "script layout");
static_assert(offsetof(DrawRenderersRecord, layerMask) == 224, "script layout");
static_assert(offsetof(DrawRenderersRecord, rendererConfiguration) == 228, "script layout");
static_assert(offsetof(DrawRenderersRecord, drawFlags) == 232, "script layout");
static_assert(offsetof(DrawRenderersRecord, cullResults) == 240, "script layout");
static_assert(offsetof(DrawRenderersRecord, stateOverrides) == kScriptDrawRendererSettingsSize, "script layout");
static_assert(sizeof(DrawRenderersRecord) == 256, "script settings plus the override list");

struct DrawShadowsSettings
{
    CullResults* cullResults;
    int32_t lightIndex;
    ShadowSplitData splitData;
};
static_assert(offsetof(DrawShadowsSettings, lightIndex) == 8, "script layout");
static_assert(offsetof(DrawShadowsSettings, splitData) == 12, "script layout");
static_assert(sizeof(DrawShadowsSettings) == 192, "script layout");

// The most attachments of a render pass or subpass.
const int32_t kMaxRenderPassAttachments = 8;

struct BeginRenderPassPayload
{
    int32_t width;
    int32_t height;
    uint8_t sampleCount;
    // Colour attachments plus one for the depth slot.
    uint8_t attachmentCount;
    RenderPassAttachment* depth;
    RenderPassAttachment* colors[kMaxRenderPassAttachments];
};
static_assert(sizeof(BeginRenderPassPayload) == 88, "payload layout");

struct BeginSubPassPayload
{
    uint8_t colorCount;
    // Bit 7: read-only depth; bits 0-6: the input attachment count.
    uint8_t inputsAndReadOnlyDepth;
    RenderPassAttachment* colors[kMaxRenderPassAttachments];
    RenderPassAttachment* inputs[kMaxRenderPassAttachments];
};
static_assert(sizeof(BeginSubPassPayload) == 136, "payload layout");
