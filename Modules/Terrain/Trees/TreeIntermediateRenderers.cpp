#include "Modules/Terrain/Trees/TreeIntermediateRenderers.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
// Mesh tree nodes are single meshes that are not statically batched.
const uint32_t kTreeMeshDrawFlags = 3;
const uint64_t kTreeSceneCullingMask = uint64_t(1) << 63;
} // namespace

TreeIntermediateRenderer::TreeIntermediateRenderer(TreeRendererKind kind, const TreeRenderer& owner, int32_t instance)
    : m_Kind(kind), m_Owner(&owner), m_Instance(instance)
{
}

int32_t TreeIntermediateRenderer::GetLayer() const { return m_Owner->GetLastLayer(); }

TreeMeshIntermediateRenderer::TreeMeshIntermediateRenderer(const TreeRenderer& owner, int32_t instance, Mesh* mesh, const dynamic_array<Material*>& materials,
                                                           const Vector3f& worldPosition, const AABB& localBounds)
    : TreeIntermediateRenderer(kTreeRendererMesh, owner, instance), m_Materials(&materials), m_Mesh(mesh)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(worldPosition);
    const int32_t firstMaterial = materials.empty() || materials[0] == nullptr ? 0 : materials[0]->GetInstanceID();
    Initialize(matrix, localBounds, firstMaterial, 0, kTreeSceneCullingMask, 1, true);
    m_Data.probeFlags = uint8_t((m_Data.probeFlags & ~kLightProbeUsageMask) | 1);
    m_Data.flags = uint8_t((m_Data.flags & ((1u << kReflectionProbeUsageShift) - 1)) | (1u << kReflectionProbeUsageShift));
    m_Data.lightProbeIndex = -1;
}

int32_t TreeMeshIntermediateRenderer::GetMaterialID(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_Materials->size() || (*m_Materials)[size_t(index)] == nullptr)
        return 0;
    return (*m_Materials)[size_t(index)]->GetInstanceID();
}

void TreeMeshIntermediateRenderer::SetCastShadows(uint8_t mode)
{
    m_Data.typeByte = uint8_t((m_Data.typeByte & kRendererTypeMask) | (mode << kCastShadowsShift));
}

void TreeMeshIntermediateRenderer::SetReceiveShadows(bool receive)
{
    m_Data.flags = receive ? uint8_t(m_Data.flags | kReceiveShadowsBit) : uint8_t(m_Data.flags & ~kReceiveShadowsBit);
}

void TreeMeshIntermediateRenderer::SetLightProbeIndex(int32_t index)
{
    m_Data.lightProbeIndex = index < 0 ? -1 : index;
    m_Data.flags = index < 0 ? uint8_t(m_Data.flags & ~kFixedLightProbeBit) : uint8_t(m_Data.flags | kFixedLightProbeBit);
}

int32_t TreeMeshIntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request)
{
    return m_Mesh != nullptr ? FillSingleMeshNode(nodes, request, *m_Mesh, kTreeMeshDrawFlags) : -1;
}
