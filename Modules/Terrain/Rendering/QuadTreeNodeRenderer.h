#pragma once
// The per-frame renderer of one visible terrain patch: a terrain renderer takes one from the
// pool for each patch it draws, initialises it and hands it to a camera's renderer scene, where it
// is culled, lit and sorted like any per-frame renderer. Its render node draws the patch's 289
// vertices with the shared index buffer of the patch's stitching mask, holding one reference on
// each buffer until the node is cleaned up. Main thread, apart from the node's callbacks.
#include <cstdint>
#include "Runtime/Camera/MeshRendering/IntermediateRenderer.h"

class FixedBlockPool;
class Object;
class RenderNodeQueue;
class TerrainPatchRenderer;
class VertexFormat;
struct GpuBufferRef;
struct QuadTreeNodeData;
struct RenderNodeDrawArgs;
struct Vector4f;

// The custom data of a patch's render node, from the frame's node pages.
struct PatchDrawData
{
    const VertexFormat* vertexFormat;
    GpuBufferRef* vertexBuffer;
    GpuBufferRef* indexBuffer;
    int32_t vertexStride;
    // 16-bit indices.
    int32_t indexCount;
};

class QuadTreeNodeRenderer final : public IntermediateRenderer
{
public:
    // A constructed renderer from the pool; null, with an error, when the pool has no block.
    static QuadTreeNodeRenderer* Create();

    QuadTreeNodeRenderer();
    ~QuadTreeNodeRenderer() override;
    // Destroys the renderer and gives its block back to the pool.
    void DeleteRenderer() override;

    using IntermediateRenderer::Initialize;
    // Neither pointer is owned. The reflection-probe usage (2 bits) goes into the top of the
    // second flag byte; the anchor's instance id (0 without one) becomes the probe anchor.
    void Initialize(TerrainPatchRenderer* terrainRenderer, QuadTreeNodeData* patch, int32_t reflectionProbeUsage, const Object* anchor);
    using BaseRenderer::SetLightmapIndex;
    // Slot 0 baked, 1 realtime.
    void SetLightmapIndex(int16_t index, const Vector4f& scaleOffset, int32_t slot);

    // -1 without terrain renderer or patch data, or when the patch has no buffers to draw.
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request) override;

    static void RenderPatch(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);
    static void CleanupPatchNode(RenderNodeQueue& queue, uint32_t nodeIndex);

    TerrainPatchRenderer* GetTerrainRenderer() const { return m_TerrainRenderer; }
    QuadTreeNodeData* GetPatchData() const { return m_PatchData; }

private:
    TerrainPatchRenderer* m_TerrainRenderer;
    QuadTreeNodeData* m_PatchData;
};

// The pool of the renderers: made and freed by the library's wiring row, and by tests.
void CreateQuadTreeNodeRendererPool();
void DestroyQuadTreeNodeRendererPool();
int32_t GetQuadTreeNodeRendererCount();
// Null while there is no pool.
const FixedBlockPool* GetQuadTreeNodeRendererPool();
