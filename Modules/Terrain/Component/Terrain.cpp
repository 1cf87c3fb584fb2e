#include "Modules/Terrain/Component/Terrain.h"
#include <cmath>
#include "Modules/Terrain/Component/TerrainManager.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Details/DetailRenderer.h"
#include "Modules/Terrain/Rendering/TerrainRenderer.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transfer/Transfer.h"

int32_t TerrainRenderedFrameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRenderedFrameCount() : 0;
}

IMPLEMENT_OBJECT_CLASS(Terrain, {.persistentTypeID = 218, .callbacks = {.initialize = Terrain::InitializeClass}})

namespace
{
const int32_t kStoredVersion = 3;
// Version 2 and older stored no material type: it follows from the template.
const int32_t kLastVersionWithoutMaterialType = 2;
const TransferMetaFlags kLightmapFlags = 0x800001;
const TransferMetaFlags kElementStructFlag = 0x200000;
const int32_t kMaxLightmapIndex = 0xFFFF;
const uint32_t kChangedHeightmap = 1;
const uint32_t kChangedTreeInstances = 2;
const uint32_t kChangedDelayedHeightmap = 4;
const uint32_t kChangedWholeData = 8;
const uint32_t kChangedDetailLayers = 16;
const Vector4f kIdentityST(1.0f, 1.0f, 0.0f, 0.0f);


void HandleTerrainChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<Terrain*>(receiver)->OnTerrainChanged(uint32_t(data.intValue));
}
} // namespace

Terrain::Terrain(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_LastPosition(), m_SplatMaterials(nullptr), m_SplatMaterialPropertyBlock(nullptr), m_GIQuadMesh(nullptr),
      m_LeftNeighbor(kInstanceIDNone), m_RightNeighbor(kInstanceIDNone), m_BottomNeighbor(kInstanceIDNone), m_TopNeighbor(kInstanceIDNone),
      m_PendingChanges(0), m_CameraRenderers(kMemDynamicArray), m_FreeUnusedRenderers(true)
{
    Reset();
}

void Terrain::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnTerrainChanged, &HandleTerrainChanged, nullptr);
}

Terrain::~Terrain()
{
    if (TerrainManager* manager = GetTerrainManager())
        manager->RemoveTerrain(*this);
    Flush();
    if (m_SplatMaterials != nullptr)
        TOVAN_DELETE(m_SplatMaterials, kMemTerrain);
}

void Terrain::Reset()
{
    Super::Reset();
    m_HeightmapPixelError = 5.0f;
    m_HeightmapMaximumLOD = 0;
    m_SplatMapDistance = 1000.0f;
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = kTerrainMaterialStandard;
    m_LegacySpecular = ColorRGBA32(127, 127, 127, 255);
    m_LegacyShininess = 0.078125f;
    m_LightmapTilingOffset = kIdentityST;
    m_LightmapTilingOffsetDynamic = kIdentityST;
    m_LightmapIndex = kNoLightmap;
    m_LightmapIndexDynamic = kNoLightmap;
    m_DynamicUVST = kIdentityST;
    m_ChunkDynamicUVST = kIdentityST;
    m_BakeLightProbesForTrees = true;
    m_TreeLODBiasMultiplier = 1.0f;
    m_CollectDetailPatches = true;
    m_EditorRenderFlags = 7;
    DestroyGIQuadMesh();
}

void Terrain::DestroyGIQuadMesh()
{
    if (m_GIQuadMesh != nullptr)
        DestroySingleObject(m_GIQuadMesh);
    m_GIQuadMesh = nullptr;
}

Mesh* Terrain::GetGIQuadMesh()
{
    if (m_GIQuadMesh != nullptr)
        return m_GIQuadMesh;
    // The unit square of the terrain's lightmap space, in the x-z plane.
    static const Vector3f kPositions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    static const Vector2f kUVs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    static const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
    Mesh* mesh = NewObject<Mesh>();
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(kTerrainEngineObjectHideFlags);
    mesh->SetVertices(kPositions, 4);
    mesh->SetUVs(0, kUVs, 4);
    if (!mesh->SetIndices16(kIndices, 6, 0, kPrimitiveTriangles))
    {
        ErrorStringObject("The terrain's GI quad mesh could not be made.", GetInstanceID());
        DestroySingleObject(mesh);
        return nullptr;
    }
    m_GIQuadMesh = mesh;
    return m_GIQuadMesh;
}

void Terrain::MainThreadCleanup()
{
    DestroyGIQuadMesh();
    if (m_SplatMaterialPropertyBlock != nullptr)
        m_SplatMaterialPropertyBlock->Release();
    m_SplatMaterialPropertyBlock = nullptr;
    Super::MainThreadCleanup();
}

template<class TransferFunction>
void Terrain::TransferReadingData(TransferFunction& transfer)
{
    PPtr<TerrainData> data = m_TerrainData;
    transfer.Transfer(data, "m_TerrainData");
    if constexpr (TransferFunction::kIsReading)
    {
        if (data != m_TerrainData)
            SetTerrainData(data.GetInstanceID());
    }
    else if (transfer.AssignsReferences())
        m_TerrainData = data;
}

template<class TransferFunction>
void Terrain::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    TransferReadingData(transfer);
    TRANSFER(m_TreeDistance);
    TRANSFER(m_TreeBillboardDistance);
    TRANSFER(m_TreeCrossFadeLength);
    TRANSFER(m_TreeMaximumFullLODCount);
    TRANSFER(m_DetailObjectDistance);
    TRANSFER(m_DetailObjectDensity);
    TRANSFER(m_HeightmapPixelError);
    TRANSFER(m_SplatMapDistance);
    TRANSFER(m_HeightmapMaximumLOD);
    TRANSFER(m_CastShadows);
    TRANSFER(m_DrawHeightmap);
    TRANSFER_WITH_FLAGS(m_DrawTreesAndFoliage, kAlignBytesFlag);
    TRANSFER(m_ReflectionProbeUsage);
    TRANSFER(m_MaterialType);
    TRANSFER(m_LegacySpecular);
    TRANSFER(m_LegacyShininess);
    PPtr<Material> materialTemplate = m_MaterialTemplate;
    transfer.Transfer(materialTemplate, "m_MaterialTemplate");
    if constexpr (TransferFunction::kIsReading)
    {
        if (materialTemplate != m_MaterialTemplate)
        {
            m_MaterialTemplate = materialTemplate;
            UpdateSplatMaterials();
        }
        if (transfer.IsVersionSmallerOrEqual(kLastVersionWithoutMaterialType))
            m_MaterialType = m_MaterialTemplate.IsNull() ? kTerrainMaterialDiffuse : kTerrainMaterialCustom;
    }
    else if (transfer.AssignsReferences())
        m_MaterialTemplate = materialTemplate;
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapFlags);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", kLightmapFlags);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", kLightmapFlags | kElementStructFlag);
    transfer.Transfer(m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic", kLightmapFlags | kElementStructFlag);
    transfer.Transfer(m_ExplicitProbeSetHash, "m_ExplicitProbeSetHash", kLightmapFlags);
    TRANSFER_WITH_FLAGS(m_BakeLightProbesForTrees, kAlignBytesFlag);
    transfer.Transfer(m_DynamicUVST, "m_DynamicUVST", kLightmapFlags | kElementStructFlag);
    transfer.Transfer(m_ChunkDynamicUVST, "m_ChunkDynamicUVST", kLightmapFlags | kElementStructFlag);
}
IMPLEMENT_TRANSFERS(Terrain)

TerrainData* Terrain::GetTerrainData() const
{
    return m_TerrainData.IsNull() ? nullptr : m_TerrainData.Get();
}

Vector3f Terrain::GetPosition() const
{
    const GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Terrain::MoveUserRegistration(InstanceID from, InstanceID to)
{
    const GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !IsAddedToManager())
        return;
    if (TerrainData* old = PPtr<TerrainData>::FromInstanceID(from).Get())
        old->RemoveUser(go);
    if (TerrainData* next = PPtr<TerrainData>::FromInstanceID(to).Get())
        next->AddUser(go);
}

void Terrain::SetTerrainData(InstanceID data)
{
    if (data == m_TerrainData.GetInstanceID())
        return;
    MoveUserRegistration(m_TerrainData.GetInstanceID(), data);
    m_TerrainData.SetInstanceID(data);
    Flush();
}

void Terrain::SetDetailObjectDensity(float value)
{
    // The comparisons keep NaN from reaching the stored value.
    const float density = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    if (density == m_DetailObjectDensity)
        return;
    m_DetailObjectDensity = density;
    for (TerrainCameraRenderers& set : m_CameraRenderers)
        set.details->ReloadAllDetails();
}

void Terrain::SetTreeLODBiasMultiplier(float value)
{
    m_TreeLODBiasMultiplier = value;
    for (TerrainCameraRenderers& set : m_CameraRenderers)
        set.trees->SetTreeLODBiasMultiplier(value);
}

// ---- Materials ----------------------------------------------------------------------------------

void Terrain::SetMaterialType(int32_t type)
{
    if (type == m_MaterialType)
        return;
    m_MaterialType = type;
    UpdateSplatMaterials();
}

void Terrain::SetMaterialTemplate(InstanceID material)
{
    if (material == m_MaterialTemplate.GetInstanceID())
        return;
    m_MaterialTemplate.SetInstanceID(material);
    UpdateSplatMaterials();
}

void Terrain::SetLegacySpecular(ColorRGBA32 color)
{
    if (color == m_LegacySpecular)
        return;
    m_LegacySpecular = color;
    UpdateSplatMaterials();
}

void Terrain::SetLegacyShininess(float shininess)
{
    // A NaN never equals: it always counts as a change.
    if (shininess == m_LegacyShininess)
        return;
    m_LegacyShininess = shininess;
    UpdateSplatMaterials();
}

void Terrain::UpdateSplatMaterials()
{
    if (m_SplatMaterials == nullptr)
        return;
    TerrainData* data = GetTerrainData();
    if (data != nullptr)
    {
        data->GetSplatDatabase().SetMaterialRequiresSmoothness(m_SplatMaterials->UsesSmoothness());
        data->GetSplatDatabase().SetMaterialRequiresMetallic(m_SplatMaterials->UsesMetallic());
    }
    const TerrainShaderNames* names = GetTerrainShaderNames(m_MaterialType);
    if (names == nullptr)
        return;
    Material* materialTemplate = m_MaterialType == kTerrainMaterialCustom && !m_MaterialTemplate.IsNull() ? m_MaterialTemplate.Get() : nullptr;
    const uint8_t specular[4] = {m_LegacySpecular.r, m_LegacySpecular.g, m_LegacySpecular.b, m_LegacySpecular.a};
    m_SplatMaterials->UpdateMaterials(data, materialTemplate, *names, specular, m_LegacyShininess);
}

void Terrain::GetSplatMaterials(dynamic_array<Material*>& out) const
{
    out.clear();
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->GetSplatMaterials(out);
}

Material* Terrain::GetBaseMapMaterial() const
{
    return m_SplatMaterials != nullptr ? m_SplatMaterials->GetBaseMapMaterial() : nullptr;
}

void Terrain::SetSplatMaterialPropertyBlock(const ShaderPropertySheet* sheet)
{
    if (sheet != nullptr)
    {
        if (m_SplatMaterialPropertyBlock != nullptr && m_SplatMaterialPropertyBlock->GetRefCount() == 1)
            m_SplatMaterialPropertyBlock->CopyFrom(*sheet);
        else
        {
            ShaderPropertySheet* copy = TOVAN_NEW(ShaderPropertySheet, kMemTerrain)(kMemTerrain, *sheet);
            if (m_SplatMaterialPropertyBlock != nullptr)
                m_SplatMaterialPropertyBlock->Release();
            m_SplatMaterialPropertyBlock = copy;
        }
        m_SplatMaterialPropertyBlock->ComputeHash();
    }
    else if (m_SplatMaterialPropertyBlock != nullptr)
    {
        m_SplatMaterialPropertyBlock->Release();
        m_SplatMaterialPropertyBlock = nullptr;
    }
    for (TerrainCameraRenderers& set : m_CameraRenderers)
        set.heightmap->SetCustomProperties(m_SplatMaterialPropertyBlock);
}

// ---- Lightmaps ----------------------------------------------------------------------------------

void Terrain::SetLightmapIndex(int32_t index, int32_t which)
{
    uint16_t stored = uint16_t(index);
    if (index != -1 && (index < -1 || index > kMaxLightmapIndex))
    {
        ErrorStringObjectFormat(GetInstanceID(), "Lightmap index must be less than %d", kMaxLightmapIndex);
        stored = kNoLightmap;
    }
    uint32_t packed = GetLightmapIndices();
    packed = which == 0 ? (packed & 0xFFFF0000u) | stored : (packed & 0x0000FFFFu) | (uint32_t(stored) << 16);
    SetLightmapIndices(packed);
}

int32_t Terrain::GetLightmapIndex(int32_t which) const
{
    const uint16_t index = which == 0 ? m_LightmapIndex : m_LightmapIndexDynamic;
    return index == kNoLightmap ? -1 : int32_t(index);
}

void Terrain::SetLightmapIndices(uint32_t packed)
{
    if (packed == GetLightmapIndices())
        return;
    m_LightmapIndex = uint16_t(packed & 0xFFFFu);
    m_LightmapIndexDynamic = uint16_t(packed >> 16);
    for (TerrainCameraRenderers& set : m_CameraRenderers)
    {
        set.heightmap->SetLightmap(int16_t(m_LightmapIndex), m_LightmapTilingOffset);
        set.heightmap->SetRealtimeLightmap(int16_t(m_LightmapIndexDynamic), ComposedRealtimeST());
        set.details->SetLightmapIndices(m_LightmapIndex, m_LightmapIndexDynamic);
    }
}

Vector4f Terrain::ComposedRealtimeST() const
{
    const Vector4f& to = m_LightmapTilingOffsetDynamic;
    const Vector4f& uv = m_DynamicUVST;
    return Vector4f(to.x * uv.x, to.y * uv.y, to.x * uv.z + to.z, to.y * uv.w + to.w);
}

void Terrain::SetLightmapST(const Vector4f& scaleOffset, int32_t which)
{
    Vector4f& stored = which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    if (stored == scaleOffset)
        return;
    stored = scaleOffset;
    ApplyLightmapST();
}

Vector4f Terrain::GetLightmapST(int32_t which) const
{
    return which == 0 ? m_LightmapTilingOffset : ComposedRealtimeST();
}

void Terrain::SetDynamicUVST(const Vector4f& uvst, const Vector4f& chunkUVST)
{
    m_DynamicUVST = uvst;
    m_ChunkDynamicUVST = chunkUVST;
    ApplyLightmapST();
}

void Terrain::ApplyLightmapST()
{
    for (TerrainCameraRenderers& set : m_CameraRenderers)
    {
        set.heightmap->SetLightmap(int16_t(m_LightmapIndex), m_LightmapTilingOffset);
        set.heightmap->SetRealtimeLightmap(int16_t(m_LightmapIndexDynamic), ComposedRealtimeST());
        set.details->SetLightmapScaleOffsets(m_LightmapTilingOffset, ComposedRealtimeST());
    }
}

// ---- Queries ------------------------------------------------------------------------------------

float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    const TerrainData* data = GetTerrainData();
    if (data == nullptr)
    {
        ErrorStringObject("Terrain has no valid TerrainData!", GetInstanceID());
        return 0.0f;
    }
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f local = worldPosition - GetPosition();
    const Vector3f size = heightmap.GetSize();
    // A position that is not finite, or a terrain of no extent, has no height to interpolate.
    if (!(std::isfinite(local.x) && std::isfinite(local.z)) || size.x == 0.0f || size.z == 0.0f)
        return 0.0f;
    return heightmap.GetInterpolatedHeight(local.x / size.x, local.z / size.z);
}

AABB Terrain::GetWorldBounds() const
{
    AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    if (const TerrainData* data = GetTerrainData())
        bounds = data->GetHeightmap().GetPatchBounds(0, 0, data->GetHeightmap().GetLevels());
    bounds.m_Center += GetPosition();
    return bounds;
}

void Terrain::SetNeighbors(const Terrain* left, const Terrain* top, const Terrain* right, const Terrain* bottom)
{
    m_LeftNeighbor = left != nullptr ? left->GetInstanceID() : kInstanceIDNone;
    m_TopNeighbor = top != nullptr ? top->GetInstanceID() : kInstanceIDNone;
    m_RightNeighbor = right != nullptr ? right->GetInstanceID() : kInstanceIDNone;
    m_BottomNeighbor = bottom != nullptr ? bottom->GetInstanceID() : kInstanceIDNone;
}

// ---- Changes and renderer sets ------------------------------------------------------------------

void Terrain::OnTerrainChanged(uint32_t flags)
{
    if ((flags & kChangedDetailLayers) != 0)
        for (TerrainCameraRenderers& set : m_CameraRenderers)
            set.details->ReloadDirtyDetails();
    if ((flags & kChangedWholeData) != 0)
    {
        Flush();
        return;
    }
    m_PendingChanges |= flags;
}

void Terrain::ApplyPendingChanges()
{
    if (GetTerrainData() == nullptr)
    {
        Flush();
        return;
    }
    for (TerrainCameraRenderers& set : m_CameraRenderers)
    {
        if ((m_PendingChanges & kChangedDelayedHeightmap) != 0)
            set.heightmap->ReloadPrecomputedError();
        if ((m_PendingChanges & (kChangedTreeInstances | kChangedHeightmap)) != 0)
            set.trees->InvalidateTrees();
        if ((m_PendingChanges & kChangedHeightmap) != 0)
        {
            set.details->ReloadAllDetails();
            set.heightmap->ReloadAll();
        }
    }
    m_PendingChanges = 0;
}

void Terrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    dynamic_array<int32_t> changed(kMemTempAlloc);
    data->GetHeightmap().ApplyDeferredPatchUpdates(changed);
    if (changed.empty())
        return;
    data->GetTreeDatabase().RecalculateTreePositions();
    for (TerrainCameraRenderers& set : m_CameraRenderers)
    {
        set.heightmap->ReloadPrecomputedError();
        set.heightmap->ReloadBounds();
        set.details->ReloadAllDetails();
    }
}

void Terrain::AddTreeInstance(const TreeInstance& instance)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    TreeDatabase& trees = data->GetTreeDatabase();
    const bool wasEmpty = trees.GetInstances().empty();
    if (!trees.AddTree(instance))
        return;
    for (TerrainCameraRenderers& set : m_CameraRenderers)
    {
        if (wasEmpty)
        {
            // A renderer made over no trees bound nothing: the first tree needs a fresh one.
            ReleaseTreeRendererAtFrameEnd(set.trees, TerrainRenderedFrameCount());
            set.trees = TOVAN_NEW(TreeRenderer, kMemTerrain)(trees, GetPosition());
            set.trees->SetTreeLODBiasMultiplier(m_TreeLODBiasMultiplier);
        }
        else
            set.trees->AddTreeInstance();
    }
}

void Terrain::RemoveTrees(float x, float z, float radius, int32_t prototype)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr || data->GetTreeDatabase().RemoveTrees(x, z, radius, prototype) == 0)
        return;
    for (TerrainCameraRenderers& set : m_CameraRenderers)
        set.trees->InvalidateTrees();
}

void Terrain::UpdateTreeInstance(int32_t index)
{
    for (TerrainCameraRenderers& set : m_CameraRenderers)
        set.trees->UpdateTreeInstance(index);
}

TerrainCameraRenderers* Terrain::GetCameraRenderers(const TerrainCameraKey& camera, bool create)
{
    const GameObject* go = GetGameObjectPtr();
    const uint32_t layer = go != nullptr ? go->GetLayer() % 32 : 0;
    if ((camera.cullingMask & (1u << layer)) == 0)
        return nullptr;
    const int32_t frame = TerrainRenderedFrameCount();
    for (TerrainCameraRenderers& set : m_CameraRenderers)
        if (set.cameraID == camera.cameraID)
        {
            set.lastUsed = frame;
            return &set;
        }
    TerrainData* data = GetTerrainData();
    if (!create || data == nullptr)
        return nullptr;
    // Exactly one more: a terrain is seen by few cameras.
    if (!m_CameraRenderers.reserve(m_CameraRenderers.size() + 1))
        return nullptr;
    TerrainCameraRenderers set;
    set.cameraID = camera.cameraID;
    set.heightmap = TOVAN_NEW(TerrainRenderer, kMemTerrain)(data->GetInstanceID(), GetPosition());
    set.heightmap->SetCustomProperties(m_SplatMaterialPropertyBlock);
    set.heightmap->SetLightmap(int16_t(m_LightmapIndex), m_LightmapTilingOffset);
    set.heightmap->SetRealtimeLightmap(int16_t(m_LightmapIndexDynamic), ComposedRealtimeST());
    set.trees = TOVAN_NEW(TreeRenderer, kMemTerrain)(data->GetTreeDatabase(), GetPosition());
    set.trees->SetTreeLODBiasMultiplier(m_TreeLODBiasMultiplier);
    set.details = TOVAN_NEW(DetailRenderer, kMemTerrain)(data->GetInstanceID(), GetPosition());
    set.details->SetLightmapIndices(m_LightmapIndex, m_LightmapIndexDynamic);
    set.details->SetLightmapScaleOffsets(m_LightmapTilingOffset, ComposedRealtimeST());
    set.lastUsed = frame;
    m_CameraRenderers.push_back(set);
    return &m_CameraRenderers.back();
}

void Terrain::ReleaseRenderers(TerrainCameraRenderers& set)
{
    // Tree nodes queued this frame point into its pages: it goes when the frame's scenes are clear.
    ReleaseTreeRendererAtFrameEnd(set.trees, TerrainRenderedFrameCount());
    set.trees = nullptr;
    // Patch renderers queued this frame may still point at it.
    TerrainRenderer::Release(set.heightmap);
    set.heightmap = nullptr;
    // Its queued detail renderers let go of the patch meshes it destroys.
    if (set.details != nullptr)
        TOVAN_DELETE(set.details, kMemTerrain);
    set.details = nullptr;
}

void Terrain::ReleaseUnusedRenderers()
{
    const uint32_t frame = uint32_t(TerrainRenderedFrameCount());
    size_t kept = 0;
    for (size_t i = 0; i < m_CameraRenderers.size(); ++i)
    {
        TerrainCameraRenderers& set = m_CameraRenderers[i];
        const bool cameraLives = FindObjectInIdMap(set.cameraID) != nullptr;
        const bool recent = !m_FreeUnusedRenderers || frame - uint32_t(set.lastUsed) <= kUnusedRendererFrames;
        if (cameraLives && recent)
            m_CameraRenderers[kept++] = set;
        else
            ReleaseRenderers(set);
    }
    m_CameraRenderers.resize_uninitialized(kept);
}

void Terrain::Flush()
{
    for (TerrainCameraRenderers& set : m_CameraRenderers)
        ReleaseRenderers(set);
    m_CameraRenderers.clear_dealloc();
    m_PendingChanges = 0;
}

void Terrain::AddToManager()
{
    if (TerrainManager* manager = GetTerrainManager())
        manager->AddTerrain(*this);
    TerrainData* data = GetTerrainData();
    m_SplatMaterials = TOVAN_NEW(SplatMaterials, kMemTerrain)();
    UpdateSplatMaterials();
    if (data != nullptr && GetGameObjectPtr() != nullptr)
        data->AddUser(GetGameObjectPtr());
}

void Terrain::RemoveFromManager()
{
    if (TerrainManager* manager = GetTerrainManager())
        manager->RemoveTerrain(*this);
    if (TerrainData* data = GetTerrainData())
        if (GetGameObjectPtr() != nullptr)
            data->RemoveUser(GetGameObjectPtr());
    if (m_SplatMaterials != nullptr)
    {
        m_SplatMaterials->Release();
        TOVAN_DELETE(m_SplatMaterials, kMemTerrain);
        m_SplatMaterials = nullptr;
    }
    Flush();
}
