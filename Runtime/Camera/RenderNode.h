#pragma once
// The per-frame, per-visible-renderer record the render loops, shadows and the scriptable
// pipeline draw from. A node is self-contained: it copies the renderer's flattened data, holds one
// reference to each of its materials' shared data and to its custom properties sheet, and points
// at side data in its queue's pages. Jobs read nodes without touching renderer components.
//
// The layout is frozen (408 bytes, offsets asserted below): the fill jobs, the batching code and
// the draw callbacks of every renderer kind rely on it.
#include <cstddef>
#include <cstdint>
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4f.h"

class RenderNodeQueue;
class SharedMaterialData;

// Interpolation coordinates inside the light probe set; tetrahedronIndex -1 for none.
struct LightProbeCoordinates
{
    Vector4f weights;
    float t;
    int32_t tetrahedronIndex;
};
static_assert(sizeof(LightProbeCoordinates) == 24, "render node layout");

// One material of a node: its shared data with one reference held by the node, and the
// material's custom render queue (-1 when the shader decides, and for the default material).
struct RenderNodeMaterial
{
    SharedMaterialData* sharedMaterialData;
    int32_t customRenderQueue;
};
static_assert(sizeof(RenderNodeMaterial) == 16, "material entries are taken from pages in 16-byte steps");

// What a render loop hands a node's draw callback; the drawing code defines its contents.
struct RenderNodeDrawArgs;

// Draws one node.
typedef void (*RenderNodeDrawCallback)(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);
// Draws a run of compatible nodes together.
typedef void (*RenderNodeBatchedDrawCallback)(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args);
// Releases the node's custom data.
typedef void (*RenderNodeCleanupCallback)(RenderNodeQueue& queue, uint32_t nodeIndex);

// Bits of RenderNode::drawFlags that the fills set; the draw callbacks own the rest.
const uint32_t kRenderNodeNotStaticBatched = 1u << 1;

// RenderNode::nodeKind. Callback nodes (projectors) follow the renderer nodes in their queue, in
// ascending render queue; their `layer` holds that queue, and the render loops call their draw
// callback between the objects, at that queue.
enum RenderNodeKind : uint32_t
{
    kRenderNodeKindRenderer = 0,
    kRenderNodeKindDrawCallback = 1,
};

struct RenderNode
{
    // The renderer's flattened data; only its first kRendererDataCopySize bytes are copied.
    RendererData rendererData;
    // The fields the per-frame loops over the nodes read come first, next to the renderer data's
    // lightmap indices and flag bytes, so that each loop pulls as few of a node's cache lines as
    // it can: the G-buffer and forward draws, the batch draw loop between the driver's draws and
    // the teardown find them in the same one or two lines.
    // The game object's layer; a callback node's render queue.
    int32_t layer;
    int32_t materialCount;
    // Side data of the renderer kind (for meshes, their rendering data).
    void* customData;
    RenderNodeDrawCallback drawCallback;
    // In the queue's pages; null when the count is 0.
    RenderNodeMaterial* materials;
    RenderNodeCleanupCallback cleanupCallback;
    float lodFade;
    // The drawn mesh's unique index; 0 for nodes that draw no mesh.
    uint32_t meshIndex;
    // The custom properties sheet's content hash and layout hash; 0 without a sheet.
    uint32_t customPropertiesHash[2];
    uint32_t nodeKind;
    // A bias the render queue adds to the node's sorting distance; 0 unless the renderer kind sets one.
    float sortingFudge;
    // Index into the proxy volume manager's render data; -1 none.
    int16_t proxyVolumeIndex;
    // The canvas order: 0, except for the canvas batch intermediate renderer's nodes, which store
    // their canvas sort order here (the sorts read it as an unsigned 16-bit value).
    int16_t variantWord;
    int16_t ownReflectionProbeSlot;
    int16_t ownReflectionProbeImportance;
    AABB reflectionProbeQueryBounds;
    LightProbeCoordinates lightProbeCoordinates;
    RenderNodeBatchedDrawCallback batchedDrawCallback;
    void* reservedPointer;
    uint32_t drawFlags;
    uint32_t reserved2;
    // The Renderer component's instance id for renderer types 0-10; 0 for per-frame renderers.
    int32_t rendererInstanceID;
    BaseRenderer* renderer;

    uint8_t GetLightProbeUsage() const { return rendererData.probeFlags & kLightProbeUsageMask; }
    uint8_t GetReflectionProbeUsage() const { return rendererData.flags >> kReflectionProbeUsageShift; }
    uint8_t GetCastShadows() const { return rendererData.typeByte >> kCastShadowsShift; }
    RendererType GetRendererType() const { return RendererType(rendererData.typeByte & kRendererTypeMask); }
    uint16_t GetCanvasOrder() const { return uint16_t(variantWord); }
};

static_assert(offsetof(RenderNode, rendererData) == 0, "render node layout");
static_assert(offsetof(RenderNode, layer) == 248, "render node layout");
static_assert(offsetof(RenderNode, materialCount) == 252, "render node layout");
static_assert(offsetof(RenderNode, customData) == 256, "render node layout");
static_assert(offsetof(RenderNode, drawCallback) == 264, "render node layout");
static_assert(offsetof(RenderNode, materials) == 272, "render node layout");
static_assert(offsetof(RenderNode, cleanupCallback) == 280, "render node layout");
static_assert(offsetof(RenderNode, lodFade) == 288, "render node layout");
static_assert(offsetof(RenderNode, meshIndex) == 292, "render node layout");
static_assert(offsetof(RenderNode, customPropertiesHash) == 296, "render node layout");
static_assert(offsetof(RenderNode, nodeKind) == 304, "render node layout");
static_assert(offsetof(RenderNode, sortingFudge) == 308, "render node layout");
static_assert(offsetof(RenderNode, proxyVolumeIndex) == 312, "render node layout");
static_assert(offsetof(RenderNode, variantWord) == 314, "render node layout");
static_assert(offsetof(RenderNode, ownReflectionProbeSlot) == 316, "render node layout");
static_assert(offsetof(RenderNode, ownReflectionProbeImportance) == 318, "render node layout");
static_assert(offsetof(RenderNode, reflectionProbeQueryBounds) == 320, "render node layout");
static_assert(offsetof(RenderNode, lightProbeCoordinates) == 344, "render node layout");
static_assert(offsetof(RenderNode, batchedDrawCallback) == 368, "render node layout");
static_assert(offsetof(RenderNode, reservedPointer) == 376, "render node layout");
static_assert(offsetof(RenderNode, drawFlags) == 384, "render node layout");
static_assert(offsetof(RenderNode, reserved2) == 388, "render node layout");
static_assert(offsetof(RenderNode, rendererInstanceID) == 392, "render node layout");
static_assert(offsetof(RenderNode, renderer) == 400, "render node layout");
static_assert(sizeof(RenderNode) == 408, "render node layout");
