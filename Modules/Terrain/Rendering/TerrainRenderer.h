#pragma once
// Draws one terrain's heightmap for one camera. The heightmap is cut into a quad tree of square
// patches, each drawn as 17 × 17 vertices whatever its level (level 0 the finest, a patch of level
// k sampling every 2^k-th sample). Each frame the renderer chooses the patches to draw from the
// camera distance, each patch's height error and a pixel-error tolerance, keeps drawn neighbours
// (also on the neighbouring terrains' renderers of the same camera) within one level of each
// other, and closes the seams between levels with the patch index lists of the edge masks.
//
// Per camera and frame its owner calls, over all terrains of the camera: ComputeLOD on each, then
// SetNeighbors on each, then EnforceNeighborLevels on each, then Render on each. Render queues one
// pooled QuadTreeNodeRenderer per drawn patch and material pass; their render nodes bring the
// patch's buffers up to date when the frame's nodes are prepared (on the main thread: renderers of
// this kind have no job fill).
//
// Vertex buffers are filled on demand from the heightmap and recycled first-in first-out through
// the renderer's pool; the 16 index buffers, one per edge mask, are shared by all its patches.
// The terrain data is looked up by instance id on every use: while it does not resolve the
// renderer draws nothing and fills no buffer. Main thread only.
#include <cstdint>
#include "Modules/Terrain/Heightmap/TerrainNeighbors.h"
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include "Modules/Terrain/Rendering/TerrainPatchBuffers.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/PPtr.h"

class Heightmap;
class Material;
class Mesh;
class Object;
class ShaderPropertySheet;
class TerrainData;
struct ScriptableCullingParameters;

enum QuadTreeNodeState : int8_t
{
    kQuadTreeNodeInactive = 0,
    // Its children decide.
    kQuadTreeNodeSplit = 1,
    kQuadTreeNodeDrawn = 2,
};

// Directions of FindNeighbor, also the sides of a patch's edge mask.
enum QuadTreeDirection : int32_t
{
    kQuadTreeMinusX = 0,
    kQuadTreePlusX = 1,
    kQuadTreePlusY = 2,
    kQuadTreeMinusY = 3,
};

// A patch of the quad tree. Its render data (buffers, edge mask, x, y as z, level, dirty bits) is
// what the patch's node renderers see.
struct QuadTreeNode : QuadTreeNodeData
{
    // World units; +infinity while the heightmap's deferred recompute is pending.
    float maximumHeightError = 1.0f;
    QuadTreeNodeState state = kQuadTreeNodeInactive;
    // The state at the end of the last render walk.
    QuadTreeNodeState previousState = kQuadTreeNodeInactive;
    bool withinSplatDistance = false;
    // World space.
    AABB bounds;
};

// One terrain patch's geometry for a box query: positions only, with the full-resolution strip.
struct TerrainPatchGeometry
{
    dynamic_array<Vector3f> positions = dynamic_array<Vector3f>(kMemVertexData);
    dynamic_array<uint16_t> indices = dynamic_array<uint16_t>(kMemVertexData);
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    int32_t topology = kPrimitiveTriangleStrip;
    int32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    // World space.
    AABB bounds;
};

// What one render walk draws with.
struct TerrainRenderSettings
{
    int32_t layer = 0;
    bool castShadows = false;
    // Two bits.
    int32_t reflectionProbeUsage = 0;
    // The object probes are sampled at (the terrain's transform), or null.
    const Object* probeAnchor = nullptr;
    // The pass materials, pass 0 first; patches within the splat distance draw one node per pass.
    Material* const* splatMaterials = nullptr;
    int32_t splatMaterialCount = 0;
    // Patches beyond the splat distance draw with it alone.
    Material* baseMapMaterial = nullptr;
};

class TerrainRenderer final : public TerrainPatchRenderer, public TerrainNeighbor
{
public:
    static const int32_t kPatchVertexStride = 32;

    TerrainRenderer(InstanceID terrainData, const Vector3f& position);
    // Gives back every buffer reference the renderer holds; queued draws keep theirs.
    ~TerrainRenderer();
    // How an owner lets go of a renderer it made with new under the terrain label: deleted at once,
    // or, while patch renderers of the frame still point at it, when the last of them is deleted.
    static void Release(TerrainRenderer* renderer);
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    // Null links are allowed; the owner links only renderers of the same level count.
    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom);
    // Sizes the tree for the heightmap's level count and reads every node's error and bounds;
    // states and buffers stay.
    void RebuildNodes();
    void ReloadAll();
    // Errors read again, every node's vertices flagged for refilling.
    void ReloadPrecomputedError();
    void ReloadBounds();
    void ResetNodeStates();

    // A negative maximum LOD acts as 0, one above the level count as the level count.
    void ComputeLOD(const ScriptableCullingParameters& camera, int32_t maximumLOD, float pixelError, float splatDistance);
    void EnforceNeighborLevels();
    void Render(const ScriptableCullingParameters& camera, const TerrainRenderSettings& settings);
    // Every device buffer is given back; drawing afterwards makes them again as needed.
    void UnloadGfxResources();
    void EmptyHook() {}

    // One new mesh per level-0 patch, entry y · d + x for patch (x, y), d patches a side, named
    // "<terrain data>[x][y]"; the caller owns them. Nothing without terrain data.
    void CreatePatchMeshes(dynamic_array<PPtr<Mesh>>& meshes);
    // The level-0 patches whose world boxes overlap the box (strictly); the caller owns the
    // records.
    void CollectPatchGeometry(dynamic_array<TerrainPatchGeometry*>& geometry, const AABB& box);

    // Null outside the tree; a position one past an edge is looked up on the neighbour there.
    QuadTreeNode* GetNode(int32_t x, int32_t y, int32_t level);
    QuadTreeNode* GetNodeAndRenderer(int32_t x, int32_t y, int32_t level, TerrainRenderer*& owner);
    QuadTreeNode* FindNeighbor(const QuadTreeNode& node, int32_t direction, TerrainRenderer*& owner);
    QuadTreeNode* GetChild(const QuadTreeNode& node, int32_t i);
    QuadTreeNode* GetParent(const QuadTreeNode& node);
    int32_t GetPatchIndex(int32_t x, int32_t y, int32_t level) const;

    int32_t GetLevels() const { return m_Levels; }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    QuadTreeNode& GetNodeAt(size_t index) { return m_Nodes[index]; }
    QuadTreeNode& GetRoot() { return m_Nodes.back(); }
    InstanceID GetTerrainDataID() const { return m_TerrainData; }
    const Vector3f& GetPosition() const { return m_Position; }
    // Null while the terrain data does not resolve.
    TerrainData* ResolveTerrainData() const;

    void SetLightmap(int16_t index, const Vector4f& scaleOffset) { m_LightmapIndex = index, m_LightmapScaleOffset = scaleOffset; }
    void SetRealtimeLightmap(int16_t index, const Vector4f& scaleOffset) { m_RealtimeLightmapIndex = index, m_RealtimeLightmapScaleOffset = scaleOffset; }
    // Reference counted; every queued patch renderer draws with it. Null for none.
    void SetCustomProperties(ShaderPropertySheet* properties);
    // Null until first needed.
    GpuBufferRef* PeekIndexBuffer(uint32_t mask) const { return m_IndexBuffers[mask & kPatchFullResolutionMask]; }
    size_t GetPooledVertexBufferCount() const { return m_VertexBufferPool.size(); }

    // The patch renderers' side.
    int32_t GetVertexStride() const override { return kPatchVertexStride; }
    const VertexFormat* GetVertexFormat() override;
    void PreparePatchBuffers(QuadTreeNodeData& patch) override;
    void RetainForPatchRenderer() override { ++m_PatchRendererCount; }
    void ReleaseForPatchRenderer() override;
    int32_t GetPatchRendererCount() const { return m_PatchRendererCount; }

    // The heightmap's side: samples beyond the edges come from the linked renderers' data.
    const Heightmap* ResolveHeightmap() const override;
    const TerrainNeighbors* GetNeighbors() const override { return &m_NeighborSet; }

private:
    QuadTreeNode& NodeOf(QuadTreeNodeData& patch) { return static_cast<QuadTreeNode&>(patch); }
    // Level selection.
    void SelectLOD(QuadTreeNode* node);
    void DeactivateDescendants(QuadTreeNode& node);
    void EnforceNeighborLevelsFrom(QuadTreeNode& node);
    void ConstrainNeighbors(QuadTreeNode& node);
    void SplitAncestorsOf(QuadTreeNode& node);
    bool IsWithinSplatDistance(const AABB& bounds) const;
    // The render walk.
    void RenderNode(QuadTreeNode& node, const ScriptableCullingParameters& camera, const TerrainRenderSettings& settings);
    void ReleaseSubtree(QuadTreeNode& node);
    int32_t ComputeEdgeMask(const QuadTreeNode& node);
    void AddNodeRenderer(QuadTreeNode& node, Material* material, const ScriptableCullingParameters& camera, const TerrainRenderSettings& settings);
    // Buffers.
    void ReturnVertexBuffer(QuadTreeNode& node);
    GpuBufferRef* AcquireVertexBuffer(const QuadTreeNode& node);
    GpuBufferRef* GetIndexBuffer(int32_t mask);
    void ReleaseAllBuffers(uint32_t nodeFlagsAfter);
    void FillPatchChannelLayout();

    TerrainRenderer* m_Left;
    TerrainRenderer* m_Top;
    TerrainRenderer* m_Right;
    TerrainRenderer* m_Bottom;
    TerrainNeighbors m_NeighborSet;
    dynamic_array<QuadTreeNode> m_Nodes;
    int32_t m_Levels;
    Vector3f m_Position;
    // Parameters of the last level selection.
    Vector3f m_CameraPosition;
    int32_t m_MaximumLODLevel;
    float m_ErrorFactor;
    float m_SplatDistanceSquared;
    InstanceID m_TerrainData;
    Vector4f m_LightmapScaleOffset;
    Vector4f m_RealtimeLightmapScaleOffset;
    int16_t m_LightmapIndex;
    int16_t m_RealtimeLightmapIndex;
    ShaderPropertySheet* m_CustomProperties;
    // First in, first out.
    dynamic_array<GpuBufferRef*> m_VertexBufferPool;
    GpuBufferRef* m_IndexBuffers[kPatchEdgeMaskCount];
    ChannelInfo m_PatchChannels[kShaderChannelCount];
    const VertexFormat* m_VertexFormat;
    // Patch renderers pointing at this one (main thread only).
    int32_t m_PatchRendererCount;
    bool m_ReleasedByOwner;
};

// The patch index of (x, y) at level k in a tree of that many levels: all finer levels first,
// x fastest within a level.
int32_t GetQuadTreePatchIndex(int32_t levels, int32_t x, int32_t y, int32_t level);
// The node count of a tree of that many levels.
int32_t GetQuadTreeNodeCount(int32_t levels);
