// The shape module's side of its mesh sources: which mesh the current type samples, the tables
// built from it, the colours of its sub-meshes, and the hold on its data (and a skinned
// renderer's pose) for the length of one update or one script emission. Main thread only; the
// emission that reads what is held may run in the system's update job.
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinningInfo.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
bool IsMeshKind(int32_t type)
{
    return type == kMesh || type == kMeshRenderer || type == kSkinnedMeshRenderer;
}

const AABB kNoBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// The renderer the current type samples, or null (a reference to anything else reads as none).
Renderer* SourceRenderer(const ShapeModule& shape)
{
    if (shape.type == kMeshRenderer)
        return shape.m_MeshRenderer.Get();
    if (shape.type == kSkinnedMeshRenderer)
        return shape.m_SkinnedMeshRenderer.Get();
    return nullptr;
}

// The mesh the current type samples as its reference stands now.
Mesh* CurrentSourceMesh(const ShapeModule& shape)
{
    if (shape.type == kMeshRenderer)
    {
        MeshRenderer* renderer = shape.m_MeshRenderer.Get();
        return renderer != nullptr ? PPtr<Mesh>::FromInstanceID(renderer->GetMeshPPtr()).Get() : nullptr;
    }
    if (shape.type == kSkinnedMeshRenderer)
    {
        SkinnedMeshRenderer* renderer = shape.m_SkinnedMeshRenderer.Get();
        return renderer != nullptr ? renderer->GetMesh() : nullptr;
    }
    return shape.m_Mesh.Get();
}

uint32_t MaterialColor(Renderer& renderer, int32_t materialIndex)
{
    if (materialIndex >= renderer.GetMaterialCount())
        return 0xFFFFFFFFu;
    Material* material = PPtr<Material>::FromInstanceID(renderer.GetMaterial(materialIndex).GetInstanceID()).Get();
    if (material == nullptr)
        return 0xFFFFFFFFu;
    const FastPropertyName color = FastPropertyName::FromName("_Color");
    const FastPropertyName tint = FastPropertyName::FromName("_TintColor");
    const bool hasColor = material->HasProperty(color);
    if (!hasColor && !material->HasProperty(tint))
        return 0xFFFFFFFFu;
    const Vector4f c = material->GetColor(hasColor ? color : tint);
    const float rgba[4] = {c.x, c.y, c.z, c.w};
    return ColorToRGBA32(rgba);
}
} // namespace

void ShapeModule::AwakeMeshSource(Object& owner, uint32_t randomSeed)
{
    if (meshCache.meshUserNode.IsLinked())
        meshCache.meshUserNode.Unlink();
    meshCache.meshUserNode.user = &owner;
    ResolveMeshSource();
    ResetRandom(randomSeed);
}

void ShapeModule::ResolveMeshSource()
{
    cachedMesh = CurrentSourceMesh(*this);
    cachedMeshBounds = kNoBounds;
    if (cachedMesh != nullptr)
    {
        if (Renderer* renderer = SourceRenderer(*this))
            cachedMeshBounds = renderer->GetLocalBounds();
        else
            cachedMeshBounds = MeshSourceBounds(*cachedMesh);
        // Messages of the mesh reach the owning system; a module not awakened has no owner yet.
        if (meshCache.meshUserNode.IsLinked())
            meshCache.meshUserNode.Unlink();
        if (meshCache.meshUserNode.user != nullptr)
            cachedMesh->AddUser(meshCache.meshUserNode);
        m_MeshMaterialIndex = ClampMeshMaterialIndex(m_MeshMaterialIndex, cachedMesh->GetSubMeshCount());
    }
    BuildMeshSamplingData();
}

void ShapeModule::BuildMeshSamplingData()
{
    if (cachedMesh == nullptr)
    {
        meshCache.tables.Clear();
        return;
    }
    // A mesh that cannot be sampled is no source; every later acquisition tries it again.
    if (!BuildMeshSamplingTables(*cachedMesh, m_UseMeshMaterialIndex, m_MeshMaterialIndex, meshCache.tables))
    {
        cachedMesh = nullptr;
        return;
    }
    UpdateSubMeshColors();
}

void ShapeModule::UpdateSubMeshColors()
{
    dynamic_array<uint32_t>& colors = meshCache.tables.subMeshColors;
    Renderer* renderer = m_UseMeshColors ? SourceRenderer(*this) : nullptr;
    const int32_t first = m_UseMeshMaterialIndex ? m_MeshMaterialIndex : 0;
    for (size_t n = 0; n < colors.size(); ++n)
        colors[n] = renderer != nullptr ? MaterialColor(*renderer, first + int32_t(n)) : 0xFFFFFFFFu;
}

bool ShapeModule::AcquireMeshData(const Matrix4x4f& emitterMatrix)
{
    if (!IsMeshKind(type) || meshCache.cachedMeshData != nullptr)
        return false;
    if (cachedMesh != nullptr && CurrentSourceMesh(*this) != cachedMesh)
    {
        cachedMesh = nullptr;
        cachedMeshBounds = kNoBounds;
    }
    if (cachedMesh == nullptr)
        ResolveMeshSource();
    if (cachedMesh != nullptr)
    {
        meshCache.cachedMeshData = cachedMesh->AcquireSharedMeshData();
        meshColorsSwapped = (cachedMesh->GetMeshFlags() & kMeshColorsInDeviceOrder) != 0;
        UpdateSubMeshColors();
    }
    if (type == kSkinnedMeshRenderer)
        if (SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer.Get())
            meshCache.skinningData = renderer->PrepareSkinForEmission(emitterMatrix);
    return meshCache.cachedMeshData != nullptr || meshCache.skinningData != nullptr;
}

void ShapeModule::ReleaseMeshData()
{
    meshCache.Release();
}

void ShapeModule::DetachFromMesh()
{
    if (meshCache.meshUserNode.IsLinked())
        meshCache.meshUserNode.Unlink();
    meshCache.Release();
    cachedMesh = nullptr;
}
