/*
 * Feeds wind to the shaders of tree renderers through their property sheets. Visible trees sit in
 * a static circular list, joined and left through the renderer's visibility messages, and a
 * callback before each camera walks it and updates a tree at most once per rendered frame.
 * UpdateWind then takes one of two paths: a plain "_Wind" vector from the wind zones, or SpeedTree
 * wind when an asset is set. On the SpeedTree path the trees of an LOD group share the state, time
 * stamp and sheet of one master, whichever tree asks first.
 */
#include "Modules/Terrain/Trees/Tree.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include "Modules/Terrain/SpeedTree/SpeedTreeWindAsset.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/Wind/WindManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Billboards/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Tree, {.persistentTypeID = 193, .callbacks = {.initialize = Tree::InitializeClass, .cleanup = Tree::CleanupClass}})

namespace
{
// Sentinel of the circular list: empty means that it points at itself. Its owner is null, so a
// walk must stop on reaching it and not read the owner.
VisibleTreeLink s_VisibleTrees = {&s_VisibleTrees, &s_VisibleTrees, nullptr};

// The cast holds because InitializeClass registers these two callbacks for the Tree type.
void OnBecameVisible(Object* receiver, int32_t, MessageData&) { static_cast<Tree*>(receiver)->BecameVisible(); }
void OnBecameInvisible(Object* receiver, int32_t, MessageData&) { static_cast<Tree*>(receiver)->BecameInvisible(); }
void BeforeCameraRender(Camera&) { Tree::UpdateVisibleTrees(); }

// Without a time manager the frame stays 0, so the camera callback finds a tree that became
// visible already up to date and skips it.
int32_t RenderedFrameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRenderedFrameCount() : 0;
}

Renderer* FirstRenderer(const GameObject* go) { return go != nullptr ? go->QueryComponent<Renderer>() : nullptr; }

Tree* TreeOf(const Renderer& renderer)
{
    const GameObject* go = renderer.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Tree>() : nullptr;
}

// Exact type, so a class derived from the given one does not match.
bool IsExactly(const Object& object, const RTTI* type) { return object.GetType() == type; }

// Reads the float at the start of the sheet's value data. A null or too small sheet gives 0, which
// the caller takes as no wind.
float FirstSheetValue(const ShaderPropertySheet* sheet)
{
    if (sheet == nullptr || sheet->GetValueSize() < sizeof(float))
        return 0.0f;
    float value;
    std::memcpy(&value, sheet->GetValueData(), sizeof(float));
    return value;
}
} // namespace

// True when the object is a material whose saved "_WindQuality" exists and is not 0. An ID that
// resolves to nothing, or to another kind of object, gives false.
bool MaterialHasSpeedTreeWind(InstanceID materialID)
{
    Object* object = DereferenceInstanceID(materialID);
    if (object == nullptr || !object->IsDerivedFrom(Material::GetTypeStatic()))
        return false;
    const TovanPropertySheet::FloatMap& floats = static_cast<Material*>(object)->GetSavedProperties().m_Floats;
    const auto it = floats.find(FastPropertyName::FromName("_WindQuality"));
    return it != floats.end() && it->second != 0.0f;
}

Tree::Tree(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    // The list holds links, not trees; this pointer leads from a link back to its tree.
    m_VisibleLink.owner = this;
    InitSpeedTreeWindState(m_WindState);
}

Tree::~Tree()
{
    UnlinkVisible();
    if (m_WindInstance != nullptr)
        if (SpeedTreeWindManager* manager = GetSpeedTreeWindManagerPtr())
            manager->RemoveInstance(m_WindInstance);
    m_WindInstance = nullptr;
}

template<class TransferFunction>
void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Besides the base data just the asset reference is transferred. List link, wind state and
    // time stamps belong to the running session.
    TRANSFER(m_SpeedTreeWindAsset);
}
IMPLEMENT_TRANSFERS(Tree)

void Tree::InitializeClass()
{
    GetGlobalCallbacks().beforeCameraRender.Register(&BeforeCameraRender);
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnBecameVisible, &OnBecameVisible, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnBecameInvisible, &OnBecameInvisible, nullptr);
}

void Tree::CleanupClass()
{
    GetGlobalCallbacks().beforeCameraRender.Unregister(&BeforeCameraRender);
    // UnlinkVisible moves the sentinel's next pointer on, so the loop ends once the sentinel
    // points at itself.
    while (s_VisibleTrees.next != &s_VisibleTrees)
        s_VisibleTrees.next->owner->UnlinkVisible();
}

void Tree::LinkVisible()
{
    // Unlinking first makes a repeated visibility message harmless: the tree moves to the tail
    // instead of being linked twice.
    UnlinkVisible();
    m_VisibleLink.previous = s_VisibleTrees.previous;
    m_VisibleLink.next = &s_VisibleTrees;
    s_VisibleTrees.previous->next = &m_VisibleLink;
    s_VisibleTrees.previous = &m_VisibleLink;
}

void Tree::UnlinkVisible()
{
    // A null previous pointer means not in the list, so callers may unlink at any time, also
    // twice.
    if (m_VisibleLink.previous == nullptr)
        return;
    m_VisibleLink.previous->next = m_VisibleLink.next;
    m_VisibleLink.next->previous = m_VisibleLink.previous;
    m_VisibleLink.previous = nullptr;
    m_VisibleLink.next = nullptr;
}

size_t Tree::GetVisibleTreeCount()
{
    size_t count = 0;
    for (const VisibleTreeLink* link = s_VisibleTrees.next; link != &s_VisibleTrees; link = link->next)
        ++count;
    return count;
}

void Tree::BecameVisible()
{
    LinkVisible();
    // Set before the update, so the wind computed there already sees the request.
    m_WindState.m_ResetPhases = true;
    UpdateWind();
    // Stamped so that the camera callback of this same frame does not repeat the update.
    m_LastUpdatedFrame = RenderedFrameCount();
}

// The renderer keeps its last sheet; the tree just stops being updated.
void Tree::BecameInvisible() { UnlinkVisible(); }

void Tree::UpdateVisibleTrees()
{
    const int32_t frame = RenderedFrameCount();
    for (VisibleTreeLink* link = s_VisibleTrees.next; link != &s_VisibleTrees;)
    {
        Tree& tree = *link->owner;
        // Stepped on before the update, so the walk no longer depends on this tree's link.
        link = link->next;
        if (tree.m_LastUpdatedFrame == frame)
            continue;
        tree.UpdateWind();
        tree.m_LastUpdatedFrame = frame;
    }
}

void Tree::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    UnlinkVisible();
    if (MeshRenderer* renderer = GetGameObject().QueryComponent<MeshRenderer>())
    {
        // The sheet and flag live on the renderer, which can outlast this component and would
        // otherwise keep stale wind.
        renderer->ClearPropertyBlock();
        renderer->SetWindActive(false);
    }
    if (m_WindInstance != nullptr)
        if (SpeedTreeWindManager* manager = GetSpeedTreeWindManagerPtr())
            manager->RemoveInstance(m_WindInstance);
    // Cleared so that the destructor does not remove the same instance a second time.
    m_WindInstance = nullptr;
}

void Tree::UpdateWind()
{
    Renderer* renderer = FirstRenderer(GetGameObjectPtr());
    if (renderer == nullptr)
        return;
    bool windActive = false;
    // A reference that does not resolve to an asset falls through to the zone wind below.
    if (SpeedTreeWindAsset* asset = m_SpeedTreeWindAsset)
        windActive = UpdateSpeedTreeWind(*renderer, *asset);
    else
    {
        const AABB bounds = renderer->GetWorldBounds();
        const WindManager* zones = GetWindManagerPtr();
        Vector4f wind = zones != nullptr ? zones->ComputeWindForce(bounds) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        ShaderPropertySheet& sheet = renderer->GetWritableCustomProperties();
        sheet.Clear(true);
        if (wind.x != 0.0f || wind.y != 0.0f || wind.z != 0.0f || wind.w != 0.0f)
            if (Transform* transform = GetGameObject().QueryComponent<Transform>())
            {
                // Zones give the force in world space. For a tree turned 90 degrees about y, a
                // force (f, 0, 0) becomes (0, 0, f); w is no part of the direction and stays.
                const Vector3f local = transform->InverseTransformDirection(Vector3f(wind.x, wind.y, wind.z));
                wind = Vector4f(local.x, local.y, local.z, wind.w);
            }
        // Written for calm air as well, so the shader reads zero and not an older vector.
        sheet.SetVector(FastPropertyName::FromName("_Wind"), &wind, kShaderPropFlagNone);
        sheet.ComputeHash();
    }
    // The wind flag exists on mesh renderers, hence the check before the cast. Zone wind leaves it
    // false.
    if (renderer->Is<MeshRenderer>())
        static_cast<MeshRenderer*>(renderer)->SetWindActive(windActive);
}

bool Tree::UpdateSpeedTreeWind(Renderer& renderer, SpeedTreeWindAsset& asset)
{
    // The count is tested first because material 0 is read next.
    if (renderer.GetMaterialCount() < 1 || !MaterialHasSpeedTreeWind(renderer.GetMaterialID(0)))
    {
        // -1 differs from the 0 used outside play, so the wind is computed again once the material
        // qualifies.
        m_LastWindTime = -1.0f;
        renderer.ClearPropertyBlock();
        return false;
    }

    // Every renderer of an LOD group that shares this asset shares the wind of one master: the
    // group's first plain mesh renderer carrying a tree with the same asset.
    const InstanceID assetID = asset.GetInstanceID();
    // Stays the master when there is no group or no member matches.
    Tree* master = this;
    const LODGroup* group = renderer.GetLODGroup();
    if (group != nullptr)
        for (Renderer* member : group->GetCachedRenderers())
        {
            if (member == nullptr || !IsExactly(*member, MeshRenderer::GetTypeStatic()))
                continue;
            Tree* tree = TreeOf(*member);
            if (tree != nullptr && tree->GetSpeedTreeWindAssetID() == assetID)
            {
                master = tree;
                break;
            }
        }
    Renderer* masterRenderer = FirstRenderer(master->GetGameObjectPtr());
    if (masterRenderer == nullptr)
        masterRenderer = &renderer;

    const TimeManager* time = GetTimeManagerPtr();
    const float now = IsWorldPlaying() && time != nullptr ? float(time->GetCurTime()) : 0.0f;
    const bool billboard = IsExactly(renderer, BillboardRenderer::GetTypeStatic());
    // The first tree to ask at a new time does the work for the group. If level 2 asks at time 0
    // while the master holds -1, it computes and stamps 0; levels 1 and 0 then skip this block.
    if (now != master->m_LastWindTime)
    {
        AABB bounds = renderer.GetWorldBounds();
        if (group != nullptr)
        {
            const float inf = std::numeric_limits<float>::infinity();
            // Inverted start values, so the first box replaces them. Boxes with centre 1, extent 2
            // and centre 4, extent 1 span -1 to 5 on an axis, giving centre 2 and extent 3.
            Vector3f low(inf, inf, inf);
            Vector3f high(-inf, -inf, -inf);
            for (Renderer* member : group->GetCachedRenderers())
            {
                Tree* tree = member != nullptr ? TreeOf(*member) : nullptr;
                if (tree == nullptr || tree->GetSpeedTreeWindAssetID() != assetID)
                    continue;
                const AABB box = member->GetWorldBounds();
                for (int axis = 0; axis < 3; ++axis)
                {
                    low[axis] = std::min(low[axis], box.m_Center[axis] - box.m_Extent[axis]);
                    high[axis] = std::max(high[axis], box.m_Center[axis] + box.m_Extent[axis]);
                }
            }
            // If no member contributed, low + high would be infinity minus infinity, which is not
            // a number; the renderer's own bounds are kept instead.
            const bool untouched = (low.x == inf && low.y == inf && low.z == inf) || (high.x == -inf && high.y == -inf && high.z == -inf);
            if (!untouched)
                bounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
        }
        master->m_WindState.m_ResetPhases = m_WindState.m_ResetPhases;
        SpeedTreeWindManager* manager = GetSpeedTreeWindManagerPtr();
        const SpeedTreeWind* data = manager != nullptr ? manager->UpdateInstance(master->m_WindState, master->m_WindInstance, bounds, asset) : nullptr;
        // The master search accepts plain mesh renderers, so a billboard is its own master just
        // when that search found none.
        const bool billboardMode = billboard && master == this;
        ShaderPropertySheet& sheet = masterRenderer->GetWritableCustomProperties();
        SetSpeedTreeWindDefaults(sheet, billboardMode);
        ApplySpeedTreeWind(sheet, billboardMode, data, master->m_WindState);
        master->m_LastWindTime = now;
    }

    // Fetched after the block above, which may have created or rewritten the sheet.
    const ShaderPropertySheet* masterSheet = masterRenderer->GetRendererData().customProperties;
    if (master != this && masterSheet != nullptr)
    {
        // A mesh level takes the master's whole sheet, while a billboard copies its wind part into
        // its own sheet and needs a fresh hash.
        if (IsExactly(renderer, MeshRenderer::GetTypeStatic()))
            renderer.SetPropertyBlock(*masterSheet);
        else if (billboard)
        {
            ShaderPropertySheet& own = renderer.GetWritableCustomProperties();
            CopySpeedTreeBillboardWind(own, *masterSheet);
            own.ComputeHash();
        }
    }
    // The billboard shader takes the wind's first phase with each billboard.
    if (billboard)
        static_cast<BillboardRenderer&>(renderer).SetBillboardWindValue(master->m_WindState.m_Phases[0]);
    // A first float of exactly 1 means active wind; a master without a sheet reads as 0 and gives
    // false.
    return FirstSheetValue(masterSheet) == 1.0f;
}
