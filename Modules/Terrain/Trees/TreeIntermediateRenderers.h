#pragma once
// The renderers a tree renderer gives its tree instances so that scene culling and render-node
// preparation treat them like scene renderers: not components, each with its own world matrix,
// bounds and property sheet, placed in the tree renderer's pages. The layer is the owner's, so
// one layer change reaches them all. Main thread only.
#include <cstdint>
#include "Runtime/Camera/MeshRendering/IntermediateRenderer.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Transfer/InstanceID.h"

class BillboardAsset;
class Material;
class Mesh;
class Renderer;
class ShaderPropertySheet;
class TreeRenderer;

enum TreeRendererKind : int32_t
{
    kTreeRendererMesh = 0,
    kTreeRendererLOD = 1,
    kTreeRendererBillboard = 2,
};

class TreeIntermediateRenderer : public IntermediateRenderer
{
public:
    TreeIntermediateRenderer(TreeRendererKind kind, TreeRenderer& owner, int32_t instance);
    // The owner's pages destroy it when they are released; a delete through the interface must
    // not destroy it a second time.
    void DeleteRenderer() override {}
    int32_t GetLayer() const override;

    TreeRendererKind GetKind() const { return m_Kind; }
    int32_t GetInstanceIndex() const { return m_Instance; }
    // The tree renderer whose pages hold it and whose wind records it reads.
    TreeRenderer& GetOwner() const { return *m_Owner; }

private:
    TreeRendererKind m_Kind;
    TreeRenderer* m_Owner;
    int32_t m_Instance;
};

// A mesh-tree instance: the prototype's mesh with its material copies, at a translation-only
// matrix, casting and receiving shadows, with light and reflection probes.
class TreeMeshIntermediateRenderer final : public TreeIntermediateRenderer
{
public:
    TreeMeshIntermediateRenderer(TreeRenderer& owner, int32_t instance, Mesh* mesh, const dynamic_array<Material*>& materials,
                                 const Vector3f& worldPosition, const AABB& localBounds);

    int32_t GetMaterialCount() const override { return int32_t(m_Materials->size()); }
    int32_t GetMaterialID(int32_t index) const override;
    // -1 without a mesh.
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request) override;

    Mesh* GetMesh() const { return m_Mesh; }
    void SetMesh(Mesh* mesh) { m_Mesh = mesh; }
    void SetWorldBounds(const AABB& bounds) { m_Data.worldBounds = bounds; }
    void SetCastShadows(uint8_t mode);
    void SetReceiveShadows(bool receive);
    // A negative index clears the baked-probe use.
    void SetLightProbeIndex(int32_t index);
    // The instance's shader values. It outlives frames, so they go into a sheet of its own under
    // the terrain label rather than a per-frame one; a change of values takes a new sheet, as
    // render nodes already made may still hold the old one.
    void SetInstanceProperties(const ShaderPropertySheet& values);
    const ShaderPropertySheet* GetInstanceProperties() const { return m_InstanceSheet; }
    ~TreeMeshIntermediateRenderer() override;

private:
    const dynamic_array<Material*>* m_Materials;
    Mesh* m_Mesh;
    ShaderPropertySheet* m_InstanceSheet = nullptr;
};

// One prefab renderer of an LOD-group instance: the source renderer's mesh and materials at the
// instance matrix times the renderer's local matrix, with its shadow, probe and lightmap settings.
class TreeLODIntermediateRenderer final : public TreeIntermediateRenderer
{
public:
    TreeLODIntermediateRenderer(TreeRenderer& owner, int32_t instance, const Renderer& source, Mesh* mesh, const Matrix4x4f& worldMatrix,
                                int32_t windRecord);

    int32_t GetMaterialCount() const override;
    int32_t GetMaterialID(int32_t index) const override;
    // -1 without a mesh; wind-moved nodes carry draw flags 2, the others 3.
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request) override;
    // Takes the renderer's SpeedTree wind sheet for this frame.
    void PrepareWind(TreeRenderer& owner);

    // The world matrix, and the world bounds of the mesh's bounds under it.
    void SetWorldMatrix(const Matrix4x4f& matrix);
    void SetLightProbeIndex(int32_t index);
    Mesh* GetMesh() const { return m_Mesh; }
    void SetMesh(Mesh* mesh) { m_Mesh = mesh; }
    bool IsWindActive() const { return m_WindActive; }
    bool HasNoWind() const { return m_NoWind; }
    int32_t GetWindRecord() const { return m_WindRecord; }

private:
    InstanceID m_Source;
    Mesh* m_Mesh;
    int32_t m_WindRecord;
    bool m_WindActive = false;
    bool m_NoWind;
};

// The billboard level of an LOD-group instance.
class TreeBillboardIntermediateRenderer final : public TreeIntermediateRenderer
{
public:
    TreeBillboardIntermediateRenderer(TreeRenderer& owner, int32_t instance, BillboardAsset* asset, int32_t windRecord, uint8_t lightProbeUsage);

    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int32_t index) const override;
    // -1 without an asset.
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request) override;
    // Resolves the material: wind only while its "_WindQuality" is set.
    void PrepareWind(TreeRenderer& owner);

    void Place(const Matrix4x4f& matrix, float width, float height, float rotation);
    void SetShadows(uint8_t castShadows, bool receiveShadows);
    void SetLightProbeIndex(int32_t index);
    BillboardAsset* GetAsset() const { return m_Asset; }
    void SetAsset(BillboardAsset* asset) { m_Asset = asset; }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    float GetRotation() const { return m_Rotation; }
    bool IsWindActive() const { return m_WindActive; }
    bool HasNoWind() const { return m_NoWind; }
    int32_t GetWindRecord() const { return m_WindRecord; }

private:
    BillboardAsset* m_Asset;
    float m_Width = 1.0f;
    float m_Height = 1.0f;
    float m_Rotation = 0.0f;
    int32_t m_Fourth = 0;
    int32_t m_WindRecord;
    bool m_WindActive = false;
    bool m_NoWind = true;
};
