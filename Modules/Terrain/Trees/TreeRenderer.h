#pragma once
// The trees of one terrain for one camera. Mesh-tree instances near the camera get a renderer of
// their own that scene culling treats like a scene renderer; within the cross-fade band beyond the
// billboard distance they are squashed and faded toward a billboard; farther away they are drawn
// as camera-facing quads, a cell of the billboard cell tree at a time (its quad mesh kept while the
// cell is drawn in consecutive frames), or, in cells that straddle the full-billboard distance,
// in one per-frame mesh of individual quads. The terrain owns one per camera and calls Render
// once per frame, then collects the near trees' scene nodes. Main thread only.
#include <cstdint>
#include "Modules/Terrain/SpeedTree/SpeedTreeWind.h"
#include "Modules/Terrain/Trees/TreeBillboardCell.h"
#include "Modules/Terrain/Trees/TreeRendererPageAllocator.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Transfer/InstanceID.h"

class BillboardAsset;
class LODGroupManager;
class Light;
class Material;
class SpeedTreeWindAsset;
struct SpeedTreeLocalWind;
class ShaderPropertySheet;
class TreeDatabase;
class TreeImposterRenderer;
class TreeMeshIntermediateRenderer;
struct Plane;

// What the tree renderer reads of the camera it draws for.
struct TreeRenderCamera
{
    Vector3f position;
    Matrix4x4f worldToClip;
    Vector3f viewDirection;
    // x pitch, y yaw, radians.
    float rotationAngles[2] = {0.0f, 0.0f};
    uint64_t sceneCullingMask = uint64_t(1) << 63;
    // The renderer scene the per-frame billboard renderers go to; 0 for every camera's.
    int32_t cameraID = 0;
};

// A wind record's sheet for one renderer this frame, and whether it holds wind data.
struct TreeWindSheet
{
    ShaderPropertySheet* sheet = nullptr;
    bool active = false;
};

// One distinct renderer of an LOD-group prototype's levels.
struct TreePrototypeRenderer
{
    InstanceID renderer = 0;
    Mesh* mesh = nullptr;
    Matrix4x4f localMatrix;
    // Bit j: the renderer is listed in level j.
    uint8_t lodMask = 0;
};

struct TreePrototypeRenderData
{
    dynamic_array<TreePrototypeRenderer> renderers{kMemTerrain};
    InstanceID windAssetID = 0;
    SpeedTreeWindAsset* windAsset = nullptr;
    InstanceID billboardAssetID = 0;
    BillboardAsset* billboardAsset = nullptr;
    InstanceID meshID = 0;
    uint32_t levelCount = 0;
    bool built = false;
};

// The SpeedTree wind of one LOD-group instance whose prototype has a wind asset.
struct TreeWindInstance
{
    // Bit 0: updated this frame; bit 1: the update gave wind data.
    uint8_t flags = 0;
    uint8_t previousFlags = 0;
    uint16_t prototype = 0;
    AABB bounds;
    SpeedTreeLocalWind* handle = nullptr;
    SpeedTreeWindAsset* asset = nullptr;
    TreeWindData state;
    ShaderPropertySheet* meshSheet = nullptr;
    ShaderPropertySheet* billboardSheet = nullptr;
};

// Culling skips a node with this bit: a tree of zero width or height is never visible.
const uint32_t kTreeNodeNeverVisibleBit = kSceneNodePendingRemovalBit;

class TreeRenderer
{
public:
    // Binds nothing, and then draws nothing, while the database has no usable prototype.
    TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // The per-camera pass. `lights` are the directional lights that reach the terrain's layer, in
    // the light manager's order. The full-LOD count limits nothing: every near tree is a mesh.
    void Render(const TreeRenderCamera& camera, Light* const* lights, size_t lightCount, int32_t maxFullLODCount, int32_t layer, float treeDistance,
                float billboardDistance, float crossFadeLength);
    void SetLightProbeRange(int32_t first, int32_t count);
    // Appends the near trees' nodes, then every LOD-group tree node, with their bounds to a
    // renderer scene's two arrays, and ages the wind records' frame flags.
    void AppendSceneNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds);
    // While the world plays: the visible LOD-group tree renderers not yet prepared take their
    // wind, each from the tree renderer that made it. Indices must lie within the flags.
    static void PrepareVisibleRenderers(const SceneNode* nodes, const int32_t* visibleIndices, size_t visibleCount, uint8_t* doneFlags);
    // The wind record's sheet (the billboard one or the mesh one), updated once per frame.
    TreeWindSheet UpdateWindInstance(int32_t record, bool billboard);
    // After the database appended instance count - 1.
    void AddTreeInstance();
    // After an instance's data changed.
    void UpdateTreeInstance(int32_t index);
    // After the database's instances or prototypes were replaced: rebuilt on the next Render.
    void InvalidateTrees();

    // The cell walk: drawn cells, individual billboards and near trees of this frame.
    void CullCells(TreeBillboardCell* cell, const Plane* planes, const Vector3f& cameraPosition, float fullBillboardDistanceSqr, float treeDistanceSqr);
    void UseCell(TreeBillboardCell& cell);
    void SetBillboardProperties(const TreeRenderCamera& camera, float treeDistanceSqr);

    bool IsBound() const { return m_Database != nullptr; }
    int32_t GetLastLayer() const { return m_LastLayer; }
    float GetTreeLODBiasMultiplier() const { return m_TreeLODBiasMultiplier; }
    void SetTreeLODBiasMultiplier(float multiplier) { m_TreeLODBiasMultiplier = multiplier; }
    TreeBillboardCell* GetCellTree() const { return m_Root; }
    const dynamic_array<int64_t>& GetNearList() const { return m_NearList; }
    const dynamic_array<int64_t>& GetIndividualBillboards() const { return m_IndividualBillboards; }
    const dynamic_array<TreeBillboardCell*>& GetDrawnCells() const { return m_DrawnCells; }
    // The per-frame meshes of the individual billboards, each up to kMaxTreeBillboardMeshQuads.
    const dynamic_array<Mesh*>& GetIndividualBillboardMeshes() const { return m_BillboardMeshes; }
    Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    const ShaderPropertySheet& GetBillboardSheet() const { return *m_BillboardSheet; }
    // The renderer of an instance, or null without one.
    TreeMeshIntermediateRenderer* GetMeshTreeRenderer(int32_t instance) const;
    const SceneNode* GetMeshTreeNode(int32_t instance) const;
    // The fade toward the billboard of a tree at distance d: 1 near, 0 at the full-billboard
    // distance e, smooth over the band f before it.
    const dynamic_array<SceneNode>& GetLODTreeNodes() const { return m_LODTreeNodes; }
    const dynamic_array<TreeWindInstance>& GetWindRecords() const { return m_WindRecords; }
    const dynamic_array<TreePrototypeRenderData>& GetPrototypeRenderData() const { return m_PrototypeData; }
    LODGroupManager& GetLODGroupStore() const { return *m_LODGroups; }
    // The first LOD-group tree node of an instance, -1 without one.
    int32_t GetFirstLODTreeNode(int32_t instance) const;
    static float ComputeCrossFade(float distance, float fullBillboardDistance, float crossFade);

private:
    void BuildCellTree();
    void RebuildInstanceRenderers();
    void ReleaseInstanceRenderers();
    void RefreshReferences();
    void CreateMeshTreeRenderer(int32_t instance);
    void BuildPrototypeData();
    void CreateLODTreeRenderers(int32_t instance);
    void InitWindSheets(TreeWindInstance& record);
    void UpdateLODTreeInstance(int32_t instance);
    int32_t WindRecordOf(int32_t node) const;
    void RefreshLODReferences();
    float LODGroupSize(const struct TreeInstance& instance, const struct TreePrototypeRecord& record) const;
    void DestroyCellMeshes(TreeBillboardCell* cell);
    void DestroyBillboardMeshes();
    void DrawBillboardMesh(Mesh& mesh, const TreeRenderCamera& camera);
    void SetNearTreeProperties(int64_t instance, const TreeRenderCamera& camera, float fullBillboardDistance, float crossFade, ShaderPropertySheet& sheet);
    void SetLightProperties(Light* const* lights, size_t lightCount) const;
    TreeBillboardMeshSource MeshSource() const;
    AABB InstanceLocalBounds(const struct TreeInstance& instance) const;

    TreeDatabase* m_Database = nullptr;
    Material* m_BillboardMaterial = nullptr;
    ShaderPropertySheet* m_BillboardSheet = nullptr;
    TreeTerrainPlacement m_Placement;
    int32_t m_LastLayer = -1;
    TreeBillboardCell* m_Root = nullptr;
    dynamic_array<Mesh*> m_BillboardMeshes;
    dynamic_array<int64_t> m_NearList;
    dynamic_array<int64_t> m_IndividualBillboards;
    dynamic_array<TreeBillboardCell*> m_DrawnCells;
    TreeImposterRenderer* m_Imposter = nullptr;
    dynamic_array<Vector2f> m_PrototypeStrips;
    int32_t m_ColorSpace = 0;
    TreeRendererPageAllocator m_Pages;
    dynamic_array<int32_t> m_RendererIndex;
    dynamic_array<SceneNode> m_MeshTreeNodes;
    dynamic_array<AABB> m_MeshTreeBounds;
    dynamic_array<int32_t> m_PrototypeMeshes;
    int32_t m_FirstLightProbe = -1;
    int32_t m_LightProbeCount = 0;
    LODGroupManager* m_LODGroups = nullptr;
    dynamic_array<TreePrototypeRenderData> m_PrototypeData;
    dynamic_array<TreeWindInstance> m_WindRecords;
    dynamic_array<SceneNode> m_LODTreeNodes;
    dynamic_array<AABB> m_LODTreeBounds;
    float m_TreeLODBiasMultiplier = 1.0f;
    bool m_Dirty = false;
};

// A terrain that lets go of a camera's tree renderer between that camera's cull and its draw still
// has the renderer's scene nodes queued, pointing into its pages: such a renderer (made with
// TOVAN_NEW under the terrain label) is kept until the frame's renderer scenes have been cleared.
// The scenes are cleared at the end of every rendered frame, so the first cull of a later frame
// frees the renderers handed over in earlier ones (FreeTreeRenderersReleasedBefore with the current
// rendered frame count); FreeReleasedTreeRenderers frees them all (clean-up, tests). Null is
// ignored. Main thread only.
void ReleaseTreeRendererAtFrameEnd(TreeRenderer* renderer, int32_t renderedFrame);
void FreeTreeRenderersReleasedBefore(int32_t renderedFrame);
void FreeReleasedTreeRenderers();
size_t GetReleasedTreeRendererCount();
