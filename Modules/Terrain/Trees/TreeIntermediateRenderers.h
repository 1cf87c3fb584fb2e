#pragma once
// The renderers a tree renderer gives its tree instances so that scene culling and render-node
// preparation treat them like scene renderers: not components, each with its own world matrix,
// bounds and property sheet, placed in the tree renderer's pages. The layer is the owner's, so
// one layer change reaches them all. Main thread only.
#include <cstdint>
#include "Runtime/Camera/MeshRendering/IntermediateRenderer.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class Material;
class Mesh;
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
    TreeIntermediateRenderer(TreeRendererKind kind, const TreeRenderer& owner, int32_t instance);
    // The owner's pages destroy it when they are released; a delete through the interface must
    // not destroy it a second time.
    void DeleteRenderer() override {}
    int32_t GetLayer() const override;

    TreeRendererKind GetKind() const { return m_Kind; }
    int32_t GetInstanceIndex() const { return m_Instance; }

private:
    TreeRendererKind m_Kind;
    const TreeRenderer* m_Owner;
    int32_t m_Instance;
};

// A mesh-tree instance: the prototype's mesh with its material copies, at a translation-only
// matrix, casting and receiving shadows, with light and reflection probes.
class TreeMeshIntermediateRenderer final : public TreeIntermediateRenderer
{
public:
    TreeMeshIntermediateRenderer(const TreeRenderer& owner, int32_t instance, Mesh* mesh, const dynamic_array<Material*>& materials,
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

private:
    const dynamic_array<Material*>* m_Materials;
    Mesh* m_Mesh;
};
