/*
 * Fills in the renderer data for the three kinds of tree renderer: single-mesh trees, the prefab
 * renderers of LOD-group trees and their billboard level. Each constructor calls Initialize and
 * then overwrites the probe and flag bits that need other values, so that order matters. Later
 * setters change the same packed fields in m_Data. For the two kinds with wind, PrepareWind has to
 * run before AddAsRenderNode in a frame, because it sets the active property sheet and, for LOD
 * meshes, decides the draw flags. A renderer without a mesh or asset stays valid and answers -1
 * when asked for a node.
 */
#include "Modules/Terrain/Trees/TreeIntermediateRenderers.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Modules/Terrain/Trees/Tree.h"
#include "Runtime/Camera/MeshRendering/BillboardNodes.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Billboards/BillboardAsset.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
// Mesh tree nodes are single meshes that are not statically batched.
const uint32_t kTreeMeshDrawFlags = 3;
const uint64_t kTreeSceneCullingMask = uint64_t(1) << 63;
} // namespace

TreeIntermediateRenderer::TreeIntermediateRenderer(TreeRendererKind kind, TreeRenderer& owner, int32_t instance)
    : m_Kind(kind), m_Owner(&owner), m_Instance(instance)
{
}

int32_t TreeIntermediateRenderer::GetLayer() const { return m_Owner->GetLastLayer(); }

// Keeps the address of the material list, not a copy, so the caller's array must outlive the
// renderer and stay where it is. The matrix holds a translation only; the instance's width and
// height scale reach this renderer through localBounds and the shader values, not through the
// matrix.
TreeMeshIntermediateRenderer::TreeMeshIntermediateRenderer(TreeRenderer& owner, int32_t instance, Mesh* mesh, const dynamic_array<Material*>& materials,
                                                           const Vector3f& worldPosition, const AABB& localBounds)
    : TreeIntermediateRenderer(kTreeRendererMesh, owner, instance), m_Materials(&materials), m_Mesh(mesh)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(worldPosition);
    // An empty list or a null first entry gives material ID 0, the same value GetMaterialID
    // returns for a slot without a material.
    const int32_t firstMaterial = materials.empty() || materials[0] == nullptr ? 0 : materials[0]->GetInstanceID();
    Initialize(matrix, localBounds, firstMaterial, 0, kTreeSceneCullingMask, 1, true);
    // Only the light probe usage bits are replaced, by 1; the other probe flags stay as Initialize
    // left them. The next line does the same for reflection probe usage, keeping the bits below
    // its shift.
    m_Data.probeFlags = uint8_t((m_Data.probeFlags & ~kLightProbeUsageMask) | 1);
    m_Data.flags = uint8_t((m_Data.flags & ((1u << kReflectionProbeUsageShift) - 1)) | (1u << kReflectionProbeUsageShift));
    m_Data.lightProbeIndex = -1;
}

TreeMeshIntermediateRenderer::~TreeMeshIntermediateRenderer()
{
    // The active sheet may be m_InstanceSheet itself, so it is detached before the reference to it
    // is given up.
    SetActiveProperties(nullptr);
    if (m_InstanceSheet != nullptr)
        m_InstanceSheet->Release();
}

void TreeMeshIntermediateRenderer::SetInstanceProperties(const ShaderPropertySheet& values)
{
    // Equal hashes mean the values are already in the current sheet, which saves an allocation for
    // a tree whose values did not change. A hash of 0 never counts as a match, so such values
    // always get a new sheet.
    if (m_InstanceSheet != nullptr && values.GetHash() != 0 && m_InstanceSheet->GetHash() == values.GetHash())
    {
        SetActiveProperties(m_InstanceSheet);
        return;
    }
    ShaderPropertySheet* sheet = TOVAN_NEW(ShaderPropertySheet, kMemTerrain)(kMemTerrain);
    sheet->CopyFrom(values);
    // The new sheet becomes active before the old one is released, so the renderer never has a
    // released sheet as its active one. m_InstanceSheet then keeps the reference that the
    // destructor or the next change releases.
    SetActiveProperties(sheet);
    if (m_InstanceSheet != nullptr)
        m_InstanceSheet->Release();
    m_InstanceSheet = sheet;
}

int32_t TreeMeshIntermediateRenderer::GetMaterialID(int32_t index) const
{
    // The list is read through the pointer on each call, so it can have changed since
    // construction; an index out of range or a null entry gives 0.
    if (index < 0 || size_t(index) >= m_Materials->size() || (*m_Materials)[size_t(index)] == nullptr)
        return 0;
    return (*m_Materials)[size_t(index)]->GetInstanceID();
}

void TreeMeshIntermediateRenderer::SetCastShadows(uint8_t mode)
{
    // The type bits share this byte and are kept. The mode is shifted in without a mask, so it has
    // to fit into the bits above kCastShadowsShift.
    m_Data.typeByte = uint8_t((m_Data.typeByte & kRendererTypeMask) | (mode << kCastShadowsShift));
}

void TreeMeshIntermediateRenderer::SetReceiveShadows(bool receive)
{
    m_Data.flags = receive ? uint8_t(m_Data.flags | kReceiveShadowsBit) : uint8_t(m_Data.flags & ~kReceiveShadowsBit);
}

void TreeMeshIntermediateRenderer::SetLightProbeIndex(int32_t index)
{
    // The index and its flag bit change together: any negative index is stored as -1 with the bit
    // cleared, any other is stored as given with the bit set.
    m_Data.lightProbeIndex = index < 0 ? -1 : index;
    m_Data.flags = index < 0 ? uint8_t(m_Data.flags & ~kFixedLightProbeBit) : uint8_t(m_Data.flags | kFixedLightProbeBit);
}

int32_t TreeMeshIntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request)
{
    return m_Mesh != nullptr ? FillSingleMeshNode(nodes, request, *m_Mesh, kTreeMeshDrawFlags) : -1;
}

// Remembers the source renderer by instance ID rather than by pointer, so the material queries can
// find out later that it is gone. Shadow, probe and lightmap settings are copied here once; later
// changes to the source do not reach them.
TreeLODIntermediateRenderer::TreeLODIntermediateRenderer(TreeRenderer& owner, int32_t instance, const Renderer& source, Mesh* mesh,
                                                         const Matrix4x4f& worldMatrix, int32_t windRecord)
    : TreeIntermediateRenderer(kTreeRendererLOD, owner, instance), m_Source(source.GetInstanceID()), m_Mesh(mesh), m_WindRecord(windRecord)
{
    const AABB local = mesh != nullptr ? mesh->GetBounds() : AABB();
    Initialize(worldMatrix, local, source.GetMaterialCount() > 0 ? source.GetMaterialID(0) : 0, 0, kTreeSceneCullingMask, source.GetCastShadows(),
               source.GetReceiveShadows());
    // Any usage other than 0 on the source becomes 1 here.
    m_Data.probeFlags = uint8_t((m_Data.probeFlags & ~kLightProbeUsageMask) | (source.GetLightProbeUsage() != 0 ? 1 : 0));
    m_Data.flags = uint8_t((m_Data.flags & ((1u << kReflectionProbeUsageShift) - 1)) | (source.GetReflectionProbeUsage() << kReflectionProbeUsageShift));
    m_Data.lightProbeIndex = -1;
    SetLightmapIndex(source.GetLightmapIndex(kBakedLightmap), kBakedLightmap);
    // Decided once, from the first material only; a source without materials has no wind.
    m_NoWind = !(source.GetMaterialCount() > 0 && MaterialHasSpeedTreeWind(source.GetMaterialID(0)));
}

namespace
{
// Looks the ID up again on each call and gives null when the object no longer exists or is not a
// renderer. The callers then report no materials instead of reading a destroyed object.
const Renderer* ResolveRenderer(InstanceID id)
{
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(Renderer::GetTypeStatic()) ? static_cast<const Renderer*>(object) : nullptr;
}
} // namespace

int32_t TreeLODIntermediateRenderer::GetMaterialCount() const
{
    const Renderer* source = ResolveRenderer(m_Source);
    return source != nullptr ? source->GetMaterialCount() : 0;
}

int32_t TreeLODIntermediateRenderer::GetMaterialID(int32_t index) const
{
    const Renderer* source = ResolveRenderer(m_Source);
    return source != nullptr && index >= 0 && index < source->GetMaterialCount() ? source->GetMaterialID(index) : 0;
}

int32_t TreeLODIntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request)
{
    return m_Mesh != nullptr ? FillSingleMeshNode(nodes, request, *m_Mesh, m_WindActive ? 2u : 3u) : -1;
}

void TreeLODIntermediateRenderer::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // The bounds are derived from the matrix, so both are written together; culling would
    // otherwise test the tree at its former place.
    m_Data.worldMatrix = matrix;
    m_Data.worldBounds = TransformAABB(m_Data.localBounds, matrix);
}

void TreeLODIntermediateRenderer::SetLightProbeIndex(int32_t index)
{
    m_Data.lightProbeIndex = index < 0 ? -1 : index;
    m_Data.flags = index < 0 ? uint8_t(m_Data.flags & ~kFixedLightProbeBit) : uint8_t(m_Data.flags | kFixedLightProbeBit);
}

void TreeLODIntermediateRenderer::PrepareWind(TreeRenderer& owner)
{
    // Record -1 asks the owner for no wind. The result is kept in m_WindActive because
    // AddAsRenderNode chooses its draw flags from it later.
    const TreeWindSheet wind = owner.UpdateWindInstance(m_NoWind ? -1 : m_WindRecord, false);
    SetActiveProperties(wind.sheet);
    m_WindActive = wind.active;
}

TreeBillboardIntermediateRenderer::TreeBillboardIntermediateRenderer(TreeRenderer& owner, int32_t instance, BillboardAsset* asset, int32_t windRecord,
                                                                     uint8_t lightProbeUsage)
    : TreeIntermediateRenderer(kTreeRendererBillboard, owner, instance), m_Asset(asset), m_WindRecord(windRecord)
{
    // The identity matrix stands in until Place supplies the real one. GetMaterialID(0) can
    // already be called here because m_Asset is set in the initializer list.
    Matrix4x4f identity;
    identity.SetIdentity();
    Initialize(identity, asset != nullptr ? asset->GetBounds() : AABB(), GetMaterialID(0), 0, kTreeSceneCullingMask, 1, true);
    m_Data.probeFlags = uint8_t((m_Data.probeFlags & ~kLightProbeUsageMask) | (lightProbeUsage & kLightProbeUsageMask));
    m_Data.lightProbeIndex = -1;
}

int32_t TreeBillboardIntermediateRenderer::GetMaterialID(int32_t) const { return m_Asset != nullptr ? m_Asset->GetMaterial().GetInstanceID() : 0; }

void TreeBillboardIntermediateRenderer::Place(const Matrix4x4f& matrix, float width, float height, float rotation)
{
    m_Width = width;
    m_Height = height;
    m_Rotation = rotation;
    // The bounds are read from the asset on each call, so after SetAsset the next Place brings the
    // world bounds up to date.
    const AABB local = m_Asset != nullptr ? m_Asset->GetBounds() : AABB();
    m_Data.worldMatrix = matrix;
    m_Data.worldBounds = TransformAABB(local, matrix);
}

void TreeBillboardIntermediateRenderer::SetShadows(uint8_t castShadows, bool receiveShadows)
{
    m_Data.typeByte = uint8_t((m_Data.typeByte & kRendererTypeMask) | (castShadows << kCastShadowsShift));
    m_Data.flags = receiveShadows ? uint8_t(m_Data.flags | kReceiveShadowsBit) : uint8_t(m_Data.flags & ~kReceiveShadowsBit);
}

void TreeBillboardIntermediateRenderer::SetLightProbeIndex(int32_t index)
{
    m_Data.lightProbeIndex = index < 0 ? -1 : index;
    m_Data.flags = index < 0 ? uint8_t(m_Data.flags & ~kFixedLightProbeBit) : uint8_t(m_Data.flags | kFixedLightProbeBit);
}

int32_t TreeBillboardIntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request)
{
    if (m_Asset == nullptr || !m_Asset->IsDrawable())
        return -1;
    return FillBillboardNode(nodes, request, *m_Asset, m_Width, m_Height, m_Rotation, float(m_Fourth), 0);
}

void TreeBillboardIntermediateRenderer::PrepareWind(TreeRenderer& owner)
{
    // Tested again on each call, unlike for LOD meshes, because SetAsset can bring in another
    // material.
    m_NoWind = !MaterialHasSpeedTreeWind(GetMaterialID(0));
    const TreeWindSheet wind = owner.UpdateWindInstance(m_NoWind ? -1 : m_WindRecord, true);
    SetActiveProperties(wind.sheet);
    m_WindActive = wind.active;
}
