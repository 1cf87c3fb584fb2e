#pragma once
// The block of render state a canvas owns: one render item per canvas renderer (and per pop
// instruction), and per nested canvas a placeholder item; renderers write their items through
// handles, the canvas's rebuild turns the items into batch elements. Main thread only; the batch
// jobs read the items, so Reset and Destroy first wait for the canvas's build fence.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector4f.h"

struct CanvasRenderData;
struct JobFence;

const int32_t kMaxCanvasRenderItemSubMeshes = 8;

enum CanvasRenderDataFlags : uint16_t
{
    kCanvasRebatch = 2,       // batches and geometry must be rebuilt
    kCanvasRebuildItems = 4,  // the item list and the draw order must be rebuilt
    kCanvasRebuildAll = kCanvasRebatch | kCanvasRebuildItems,
};

// A renderer's reference to its item. All three integers are -1 while unset.
struct RenderItemHandle
{
    CanvasRenderData* renderData = nullptr;
    int32_t itemIndex = -1;      // the item's position, also the renderer's relative depth
    int32_t handleIndex = -1;    // the handle's position in the render data's handle list
    int32_t absoluteDepth = -1;  // the draw order the canvas numbers

    bool IsAttached() const { return renderData != nullptr; }
    void Detach() { *this = RenderItemHandle(); }
};

struct CanvasRenderItem
{
    CanvasRenderItem();

    int32_t materialIds[kMaxCanvasRenderItemSubMeshes];
    SubMesh subMeshes[kMaxCanvasRenderItemSubMeshes];
    int32_t subMeshCount = 0;
    uint32_t texture = 0;
    uint32_t alphaTexture = 0;
    Vector4f texelSize;
    SharedMeshData* meshData = nullptr;  // one counted reference, or none
    int32_t itemIndex = 0;
    Matrix4x4f matrix;                   // renderer space to canvas space
    MinMaxAABB localBounds;
    MinMaxAABB canvasBounds;             // localBounds carried through matrix
    Vector4f rectMinNegMax;              // minX, minY, -maxX, -maxY of canvasBounds
    Vector4f rectMaxNegMin;              // maxX, maxY, -minX, -minY
    ColorRGBAf color;
    float inheritedAlpha = 1.0f;
    Rectf clipRect;
    bool alphaOnlyTexture = false;
    bool rectClipping = false;
    bool nestedCanvas = false;
    bool flat = true;
    bool cull = false;

    // The item's canvas bounds from its local bounds and matrix, with the rect vectors and the
    // flat flag (both z bounds within 0.001 of the canvas plane).
    void UpdateBounds();
    // Drops the reference to the old mesh data and takes one to the new.
    void SetMeshData(SharedMeshData* data);
};

struct CanvasRenderData
{
    CanvasRenderData();
    CanvasRenderData(const CanvasRenderData&) = delete;
    CanvasRenderData& operator=(const CanvasRenderData&) = delete;

    Matrix4x4f canvasMatrix;  // world to the root canvas's local space
    dynamic_array<RenderItemHandle*> handles;  // a released slot holds null
    dynamic_array<CanvasRenderItem> items;
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    uint16_t flags = 0;
    // The owning canvas's build fence, waited for before the items change under the jobs.
    JobFence* buildFence = nullptr;

    void SetFlags(uint16_t bits) { flags = uint16_t(flags | bits); }

    // Appends a new item and a handle slot, points the handle at them; flags 6.
    static void AllocateItem(RenderItemHandle& handle, CanvasRenderData& data);
    // Drops the item's mesh reference and detaches the handle; flags 6 in every case.
    static void ReleaseItem(RenderItemHandle& handle, CanvasRenderData& data);
    // Detaches every handle, drops every mesh reference, empties both arrays keeping their memory,
    // and zeroes the totals and the flags.
    static void Reset(CanvasRenderData& data);
    // As Reset, and frees both arrays.
    static void Destroy(CanvasRenderData& data);
};
