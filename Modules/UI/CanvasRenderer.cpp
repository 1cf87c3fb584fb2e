#include "Modules/UI/CanvasRenderer.h"
#include <algorithm>
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(CanvasRenderer, {.persistentTypeID = 222, .classNamespace = "UI",
                                        .callbacks = {.initialize = &CanvasRenderer::InitializeClass, .cleanup = &CanvasRenderer::CleanupClass}})

namespace
{
// The combinations each change sets.
const uint16_t kDirtyOnMesh = 0x825;
const uint16_t kDirtyOnMaterials = 0x808;
const uint16_t kDirtyOnColor = 0x840;
const uint16_t kDirtyOnCull = 0xa00;
const uint16_t kDirtyOnClipping = 0x810;
const uint16_t kDirtyOnGroupChange = 0x880;
const uint16_t kDirtyOnTransformChange = 0x813;
const uint16_t kDirtyOnAwake = 0xc02;
const uint16_t kDirtyOnAttach = 0xbff;
const uint16_t kDirtyOnClear = 0xc6d;
const uint16_t kMovedBits = 0x1 | 0x2 | 0x4 | 0x400;
const int32_t kAlphaOnlyTextureFormat = 1;
const int32_t kAwakeFromFileBit = 0x1;

int32_t s_MoveSystem = -1;
int32_t s_ParentSystem = -1;
int32_t s_SiblingSystem = -1;

const char* const kMaterialIndexError = "Failed setting material. Index is out of bounds.";

void OnRendererGroupChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged();
}

void OnRendererHierarchyChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged();
}

Transform* TransformOf(const Component& c)
{
    GameObject* go = c.GetGameObjectPtr();
    return go != nullptr ? go->QueryTransform() : nullptr;
}

CanvasRenderer* RendererAt(const TransformAccess& access)
{
    Transform* t = access.hierarchy->mainThreadTransforms[access.index];
    GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
    return go != nullptr ? go->QueryComponent<CanvasRenderer>() : nullptr;
}

void TakeChanged(int32_t system, dynamic_array<TransformAccess>& out)
{
    out.clear();
    if (system >= 0)
        TransformChangeDispatch::Get().GetAndClearChangedTransforms(system, out);
}

MinMaxAABB BoundsOfMesh(const Mesh& mesh)
{
    const AABB& box = mesh.GetBounds();
    return MinMaxAABB(box.m_Center - box.m_Extent, box.m_Center + box.m_Extent);
}
} // namespace

bool IsUsableCanvasSubMesh(const SharedMeshData& data, const SubMesh& s)
{
    const uint64_t indexBytes = data.m_IndexBuffer.size();
    const uint64_t vertexCount = data.m_VertexData.GetVertexCount();
    return (s.firstByte & 1u) == 0 && uint64_t(s.firstByte) + uint64_t(s.indexCount) * 2 <= indexBytes &&
           uint64_t(s.firstVertex) + uint64_t(s.vertexCount) <= vertexCount && s.vertexCount <= UI::kMaxSubBatchVertices;
}

void FlagParentCanvasesRebuild(Canvas* canvas)
{
    for (Canvas* c = canvas != nullptr ? canvas->GetParentCanvas() : nullptr; c != nullptr; c = c->GetParentCanvas())
    {
        c->GetRenderData().SetFlags(kCanvasRebuildItems);
        if (!c->GetRenderData().items.empty())
            return;
    }
}

CanvasRenderer::CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Color(1.0f, 1.0f, 1.0f, 1.0f), m_MeshData(nullptr), m_LocalBounds(UI::InvalidMinMaxAABB()),
      m_Materials(kMemRenderer), m_PopMaterials(kMemRenderer), m_Texture(0), m_AlphaTexture(0), m_AlphaOnlyTexture(false),
      m_DirtyFlags(0), m_Cull(false), m_RectClipping(false), m_HasPopInstruction(false), m_Canvas(nullptr),
      m_VertexContribution(0), m_IndexContribution(0), m_TransformInterest(false)
{
}

CanvasRenderer::~CanvasRenderer()
{
    if (m_MeshData != nullptr)
        ReleaseSharedMeshData(m_MeshData);
}

// Nothing of its own is stored: the stored form is the component's.
template<class TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_TRANSFERS(CanvasRenderer)

void CanvasRenderer::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnCanvasGroupChanged, &OnRendererGroupChanged, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnCanvasHierarchyChanged, &OnRendererHierarchyChanged, nullptr);
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    s_MoveSystem = dispatch.RegisterSystem(kTransformPositionChange | kTransformRotationChange | kTransformScaleChange);
    s_ParentSystem = dispatch.RegisterSystem(kTransformParentChange);
    s_SiblingSystem = dispatch.RegisterSystem(kTransformSiblingOrderChange);
}

void CanvasRenderer::CleanupClass()
{
    if (!TransformChangeDispatch::Exists())
        return;
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    dispatch.UnregisterSystem(s_MoveSystem);
    dispatch.UnregisterSystem(s_ParentSystem);
    dispatch.UnregisterSystem(s_SiblingSystem);
    s_MoveSystem = s_ParentSystem = s_SiblingSystem = -1;
}

int32_t CanvasRenderer::GetMoveTransformSystem() { return s_MoveSystem; }
int32_t CanvasRenderer::GetParentTransformSystem() { return s_ParentSystem; }
int32_t CanvasRenderer::GetSiblingTransformSystem() { return s_SiblingSystem; }

// ---- Dirty bookkeeping ---------------------------------------------------------------------------

void CanvasRenderer::MarkDirty(uint16_t bits)
{
    m_DirtyFlags = uint16_t(m_DirtyFlags | bits);
    RegisterDirty();
}

void CanvasRenderer::RegisterDirty()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddDirtyRenderer(m_Canvas, this);
}

void CanvasRenderer::LeaveDirtySet()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->RemoveDirtyRenderer(m_Canvas, this);
}

// ---- Setters ---------------------------------------------------------------------------------------

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    MarkDirty(kDirtyOnColor);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    if (m_MeshData != nullptr)
        ReleaseSharedMeshData(m_MeshData);
    m_MeshData = nullptr;
    m_MeshName.clear();
    m_LocalBounds = UI::InvalidMinMaxAABB();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedMeshData();
        m_MeshName = mesh->GetName();
        m_LocalBounds = BoundsOfMesh(*mesh);
        if (mesh->GetSubMeshCount() > uint32_t(kMaxSubMeshes))
            LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, mesh->GetInstanceID(),
                         "Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.", mesh->GetName(), kMaxSubMeshes);
    }
    MarkDirty(kDirtyOnMesh);
}

void CanvasRenderer::SetMaterialCount(int32_t count)
{
    count = std::max(count, 0);
    if (count == GetMaterialCount())
        return;
    m_Materials.resize_initialized(size_t(count), 0);
    MarkDirty(kDirtyOnMaterials);
}

void CanvasRenderer::SetPopMaterialCount(int32_t count)
{
    count = std::max(count, 0);
    if (count == GetPopMaterialCount())
        return;
    m_PopMaterials.resize_initialized(size_t(count), 0);
    MarkDirty(kDirtyOnMaterials);
}

void CanvasRenderer::SetMaterialIn(dynamic_array<int32_t>& list, Material* material, int32_t index, uint16_t& dirty)
{
    if (index < 0 || size_t(index) >= list.size())
    {
        ErrorString(kMaterialIndexError);
        return;
    }
    const int32_t id = material != nullptr ? material->GetInstanceID() : 0;
    if (list[size_t(index)] != id)
        dirty = kDirtyOnMaterials;
    list[size_t(index)] = id;
}

Material* CanvasRenderer::GetMaterialIn(const dynamic_array<int32_t>& list, int32_t index)
{
    if (index < 0 || size_t(index) >= list.size() || list[size_t(index)] == 0)
        return nullptr;
    return PPtr<Material>::FromInstanceID(list[size_t(index)]).Get();
}

void CanvasRenderer::SetMaterial(Material* material, int32_t index)
{
    uint16_t dirty = 0;
    SetMaterialIn(m_Materials, material, index, dirty);
    if (dirty != 0)
        MarkDirty(dirty);
}

void CanvasRenderer::SetPopMaterial(Material* material, int32_t index)
{
    uint16_t dirty = 0;
    SetMaterialIn(m_PopMaterials, material, index, dirty);
    if (dirty != 0)
        MarkDirty(dirty);
}

Material* CanvasRenderer::GetMaterial(int32_t index) const { return GetMaterialIn(m_Materials, index); }
Material* CanvasRenderer::GetPopMaterial(int32_t index) const { return GetMaterialIn(m_PopMaterials, index); }

void CanvasRenderer::SetTexture(Texture* texture)
{
    uint32_t id = 0;
    bool alphaOnly = false;
    Vector4f texel(0.0f, 0.0f, 0.0f, 0.0f);
    if (texture != nullptr)
    {
        id = uint32_t(texture->GetTextureID());
        const Vector2f size = texture->GetTexelSize();
        texel = Vector4f(size.x, size.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
        alphaOnly = texture->GetType() == Texture2D::GetTypeStatic() &&
                    static_cast<Texture2D*>(texture)->GetTextureFormat() == TextureFormat(kAlphaOnlyTextureFormat);
    }
    const bool changed = id != m_Texture || alphaOnly != m_AlphaOnlyTexture;
    m_Texture = id;
    m_AlphaOnlyTexture = alphaOnly;
    m_TexelSize = texel;
    if (changed)
        MarkDirty(kDirtyOnMaterials);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const uint32_t id = texture != nullptr ? uint32_t(texture->GetTextureID()) : 0;
    if (id == m_AlphaTexture)
        return;
    m_AlphaTexture = id;
    MarkDirty(kDirtyOnMaterials);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    MarkDirty(kDirtyOnCull);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    if (m_RectClipping && m_ClipRect.x == rect.x && m_ClipRect.y == rect.y && m_ClipRect.width == rect.width && m_ClipRect.height == rect.height)
        return;
    m_RectClipping = true;
    m_ClipRect = rect;
    MarkDirty(kDirtyOnClipping);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_RectClipping)
        return;
    m_RectClipping = false;
    MarkDirty(kDirtyOnClipping);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    m_HasPopInstruction = value;
    if (m_Canvas != nullptr)
        m_Canvas->GetRenderData().SetFlags(kCanvasRebuildItems);
}

void CanvasRenderer::Clear()
{
    uint16_t dirty = kDirtyOnMesh;
    if (m_MeshData != nullptr)
        ReleaseSharedMeshData(m_MeshData);
    m_MeshData = nullptr;
    m_MeshName.clear();
    m_LocalBounds = UI::InvalidMinMaxAABB();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    if (!m_Materials.empty())
        dirty |= kDirtyOnMaterials;
    m_Materials.clear();
    if (m_Texture != 0 || m_AlphaOnlyTexture || m_AlphaTexture != 0)
        dirty |= kDirtyOnMaterials;
    m_Texture = m_AlphaTexture = 0;
    m_TexelSize = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    m_AlphaOnlyTexture = false;
    MarkDirty(uint16_t(dirty | kDirtyOnClear));
}

// ---- Canvas side -------------------------------------------------------------------------------------

bool CanvasRenderer::HasMoved()
{
    ProcessTransformChanges();
    return (m_DirtyFlags & kMovedBits) != 0;
}

void CanvasRenderer::SetCanvas(Canvas* canvas)
{
    if (canvas != m_Canvas)
        LeaveDirtySet();
    m_Canvas = canvas;
}

void CanvasRenderer::AttachToCanvas(Canvas* canvas, bool pop)
{
    if (canvas == nullptr)
        return;
    SetCanvas(canvas);
    CanvasRenderData::AllocateItem(pop ? m_PopItem : m_MainItem, canvas->GetRenderData());
    m_VertexContribution = m_IndexContribution = 0;
    MarkDirty(kDirtyOnAttach);
}

bool CanvasRenderer::RefreshCanvas()
{
    GameObject* go = GetGameObjectPtr();
    Canvas* found = go != nullptr ? static_cast<Canvas*>(GetComponentInParent(*go, Canvas::GetTypeStatic())) : nullptr;
    SetCanvas(found);
    if (found != nullptr)
    {
        found->GetRenderData().SetFlags(kCanvasRebuildItems);
        if (m_MainItem.IsAttached() && m_MainItem.renderData != &found->GetRenderData())
            m_MainItem.renderData->SetFlags(kCanvasRebuildItems);
        FlagParentCanvasesRebuild(found);
        return false;
    }
    if (m_MainItem.IsAttached())
    {
        m_MainItem.renderData->SetFlags(kCanvasRebuildItems);
        return false;
    }
    return true;
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    MarkDirty(kDirtyOnGroupChange);
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    if (m_Canvas == nullptr)
        return;
    FlagParentCanvasesRebuild(m_Canvas);
    LeaveDirtySet();
    m_Canvas = nullptr;
}

void CanvasRenderer::UpdateCountContributions()
{
    if (m_Canvas == nullptr)
        return;
    int32_t vertices = 0, indices = 0;
    if (!m_Cull && m_MeshData != nullptr)
    {
        const size_t count = std::min<size_t>(m_MeshData->m_SubMeshes.size(), size_t(kMaxSubMeshes));
        for (size_t i = 0; i < count; ++i)
        {
            const SubMesh& s = m_MeshData->m_SubMeshes[i];
            if (!IsUsableCanvasSubMesh(*m_MeshData, s))
                continue;
            vertices += int32_t(s.vertexCount);
            indices += int32_t(s.indexCount);
        }
        if (m_HasPopInstruction)
        {
            vertices *= 2;
            indices *= 2;
        }
    }
    CanvasRenderData& data = m_Canvas->GetRenderData();
    if (vertices != m_VertexContribution)
    {
        data.vertexTotal += vertices - m_VertexContribution;
        m_VertexContribution = vertices;
    }
    if (indices != m_IndexContribution)
    {
        data.indexTotal += indices - m_IndexContribution;
        m_IndexContribution = indices;
    }
}

int32_t CanvasRenderer::ItemSubMeshCount(bool pop) const
{
    if (m_MeshData == nullptr)
        return 0;
    const size_t materials = pop ? m_PopMaterials.size() : m_Materials.size();
    return int32_t(std::min({materials, m_MeshData->m_SubMeshes.size(), size_t(kMaxSubMeshes)}));
}

void CanvasRenderer::SetItemMesh(CanvasRenderItem& item, bool pop)
{
    item.SetMeshData(m_MeshData);
    for (SubMesh& s : item.subMeshes)
        s = SubMesh();
    if (m_MeshData != nullptr)
    {
        const size_t count = std::min<size_t>(m_MeshData->m_SubMeshes.size(), size_t(kMaxSubMeshes));
        for (size_t i = 0; i < count; ++i)
        {
            const SubMesh& s = m_MeshData->m_SubMeshes[i];
            if (IsUsableCanvasSubMesh(*m_MeshData, s))
            {
                item.subMeshes[i] = s;
                continue;
            }
            // Left empty, the slot draws nothing and keeps the later sub-meshes on their materials.
            // Warned once, on the main item.
            if (!pop)
                LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
                             "Mesh '%s': submesh %d lies outside the mesh's data or has more than %u vertices and is not drawn.",
                             m_MeshName.c_str(), int32_t(i), UI::kMaxSubBatchVertices);
        }
    }
    item.subMeshCount = ItemSubMeshCount(pop);
}

void CanvasRenderer::SetItemMaterials(CanvasRenderItem& item, bool pop)
{
    const dynamic_array<int32_t>& list = pop ? m_PopMaterials : m_Materials;
    for (int32_t i = 0; i < kMaxSubMeshes; ++i)
        item.materialIds[i] = size_t(i) < list.size() ? list[size_t(i)] : 0;
    item.subMeshCount = ItemSubMeshCount(pop);
    item.texture = m_Texture;
    item.alphaTexture = m_AlphaTexture;
    item.texelSize = m_TexelSize;
    item.alphaOnlyTexture = m_AlphaOnlyTexture;
}

void CanvasRenderer::SyncItem(CanvasRenderItem& item, bool pop, uint16_t flags)
{
    CanvasRenderData& data = *(pop ? m_PopItem : m_MainItem).renderData;
    const bool rebatchPlacement = (flags & kCanvasRendererRebatch) != 0;
    auto flag = [&](bool always) {
        if (always || rebatchPlacement)
            data.SetFlags(kCanvasRebatch);
    };
    if (flags & kCanvasRendererDirtyItemIndex)
    {
        flag(true);
        item.itemIndex = (pop ? m_PopItem : m_MainItem).itemIndex;
    }
    if (flags & kCanvasRendererDirtyMatrix)
    {
        flag(false);
        Transform* t = TransformOf(*this);
        Matrix4x4f localToWorld;
        localToWorld.SetIdentity();
        if (t != nullptr)
            t->GetLocalToWorldMatrix(localToWorld);
        MultiplyMatrices3x4(m_MainItem.renderData->canvasMatrix, localToWorld, item.matrix);
    }
    if (flags & kCanvasRendererDirtyCull)
    {
        flag(true);
        UpdateCountContributions();
        item.cull = m_Cull;
    }
    if (flags & kCanvasRendererDirtyMesh)
    {
        flag(true);
        UpdateCountContributions();
        SetItemMesh(item, pop);
    }
    if (flags & kCanvasRendererDirtyLocalBounds)
    {
        flag(true);
        item.localBounds = m_LocalBounds;
    }
    if (flags & kCanvasRendererDirtyBounds)
    {
        flag(false);
        item.UpdateBounds();
    }
    if (flags & kCanvasRendererDirtyClipping)
    {
        flag(false);
        item.rectClipping = m_RectClipping;
        item.clipRect = m_ClipRect;
    }
    if (flags & kCanvasRendererDirtyColor)
    {
        flag(true);
        item.color = m_Color;
    }
    if (flags & kCanvasRendererDirtyGroupAlpha)
    {
        flag(true);
        item.inheritedAlpha = GetCanvasGroupAlpha(TransformOf(*this), m_Canvas != nullptr ? m_Canvas->GetTransformPtr() : nullptr, 1.0f);
    }
    if (flags & kCanvasRendererDirtyMaterials)
    {
        flag(true);
        SetItemMaterials(item, pop);
    }
}

void CanvasRenderer::SyncToRenderItems()
{
    if (!m_MainItem.IsAttached() || m_DirtyFlags == 0)
        return;
    GameObject* go = GetGameObjectPtr();
    if ((go == nullptr || !go->IsActive()) && (m_DirtyFlags & kCanvasRendererSyncWhileInactive) == 0)
        return;
    const uint16_t flags = m_DirtyFlags;
    // The count contributions run per item; with both items they must be counted once, which the
    // stored contributions ensure (the second call finds nothing changed).
    SyncItem(m_MainItem.renderData->items[size_t(m_MainItem.itemIndex)], false, flags);
    if (m_PopItem.IsAttached())
        SyncItem(m_PopItem.renderData->items[size_t(m_PopItem.itemIndex)], true, flags);
    m_DirtyFlags = 0;
}

void CanvasRenderer::ProcessTransformChanges()
{
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    TakeChanged(s_ParentSystem, changed);
    for (const TransformAccess& access : changed)
        if (CanvasRenderer* r = RendererAt(access))
            if (r->RefreshCanvas())
                r->MarkDirty(kDirtyOnTransformChange);
    TakeChanged(s_SiblingSystem, changed);
    for (const TransformAccess& access : changed)
        if (CanvasRenderer* r = RendererAt(access))
            if (r->m_MainItem.IsAttached())
                r->m_MainItem.renderData->SetFlags(kCanvasRebuildItems);
    TakeChanged(s_MoveSystem, changed);
    for (const TransformAccess& access : changed)
        if (CanvasRenderer* r = RendererAt(access))
        {
            // Pixel-perfect screen-space UI lays itself out again when it moves.
            Canvas* canvas = r->m_Canvas;
            if (canvas != nullptr && canvas->GetRenderMode() != kRenderModeWorld && canvas->GetPixelPerfect())
            {
                MessageData none;
                r->SendMessageAny(kOnRectTransformDimensionsChange, none);
            }
            r->MarkDirty(kDirtyOnTransformChange);
        }
}

// ---- Life cycle --------------------------------------------------------------------------------------

void CanvasRenderer::SetTransformInterest(bool interested)
{
    Transform* t = TransformOf(*this);
    if (t == nullptr)
        return;
    for (int32_t system : {s_MoveSystem, s_ParentSystem, s_SiblingSystem})
        if (system >= 0)
            t->SetChangeSystemInterested(system, interested);
}

void CanvasRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    if (!m_TransformInterest)
    {
        m_TransformInterest = true;
        SetTransformInterest(true);
        MarkDirty(kDirtyOnAwake);
    }
    // Renderers read from a file are found by their canvas's rebuild.
    if (m_MainItem.IsAttached() || (int32_t(mode) & kAwakeFromFileBit) != 0)
        return;
    SetCanvas(static_cast<Canvas*>(GetComponentInParent(*go, Canvas::GetTypeStatic())));
    if (m_Canvas != nullptr)
    {
        m_Canvas->GetRenderData().SetFlags(kCanvasRebuildItems);
        FlagParentCanvasesRebuild(m_Canvas);
    }
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_MainItem.IsAttached())
        m_MainItem.renderData->SetFlags(kCanvasRebuildItems);
}

void CanvasRenderer::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    if (!m_TransformInterest)
        return;
    m_TransformInterest = false;
    if (operation == kNormalDeactivate)
        ProcessTransformChanges();
    SetTransformInterest(false);
}

void CanvasRenderer::WillDestroyComponent()
{
    LeaveDirtySet();
    m_Canvas = nullptr;
}

void CanvasRenderer::MainThreadCleanup()
{
    if (m_MainItem.IsAttached() || m_PopItem.IsAttached())
    {
        // The batch jobs may still read the items.
        if (m_Canvas != nullptr)
            SyncJobFence(m_Canvas->GetBuildFence());
        if (m_MainItem.IsAttached())
            CanvasRenderData::ReleaseItem(m_MainItem, *m_MainItem.renderData);
        if (m_PopItem.IsAttached())
            CanvasRenderData::ReleaseItem(m_PopItem, *m_PopItem.renderData);
    }
    Clear();
    LeaveDirtySet();
    Super::MainThreadCleanup();
}
