#pragma once
// The trees of one terrain for one camera. Mesh-tree instances near the camera get a renderer of
// their own that scene culling treats like a scene renderer; within the cross-fade band beyond the
// billboard distance they are squashed and faded toward a billboard; farther away they are drawn
// as camera-facing quads, a cell of the billboard cell tree at a time (its quad mesh kept while the
// cell is drawn in consecutive frames), or, in cells that straddle the full-billboard distance,
// in one per-frame mesh of individual quads. The terrain owns one per camera and calls Render
// once per frame, then collects the near trees' scene nodes. Main thread only.
#include <cstdint>
#include "Modules/Terrain/Trees/TreeBillboardCell.h"
#include "Modules/Terrain/Trees/TreeRendererPageAllocator.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"

class Light;
class Material;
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
    // Appends the near trees' nodes and bounds to a renderer scene's two arrays.
    void AppendSceneNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds) const;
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
    static float ComputeCrossFade(float distance, float fullBillboardDistance, float crossFade);

private:
    void BuildCellTree();
    void RebuildInstanceRenderers();
    void ReleaseInstanceRenderers();
    void RefreshReferences();
    void CreateMeshTreeRenderer(int32_t instance);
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
    float m_TreeLODBiasMultiplier = 1.0f;
    bool m_Dirty = false;
};
