/*
 * Keeps each renderer's scene node, update-manager registration and per-game-object count in step
 * with its enabled, active and hierarchy state. State changes lead to UpdateSceneMembership, which
 * compares the rule with the scene handle and calls AddToScene or RemoveFromScene. A valid handle
 * is the sign of being registered, and the node refreshers do nothing without one. Class
 * initialisation connects layer, scene and reparenting changes to refreshes of registered
 * renderers and sorting groups, and class clean-up releases the shared state. Systems above are
 * reached through a hook table.
 */
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererAnimationBindings.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <cmath>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Internal/InstanceIDHashMap.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

IMPLEMENT_OBJECT_CLASS(Renderer, {.persistentTypeID = 25, .isAbstract = true,
                                  .callbacks = {.initialize = Renderer::InitializeClass,
                                                .postInitialize = Renderer::CreateIdentityTransform,
                                                .cleanup = Renderer::CleanupClass}})

namespace
{
// Set by CreateIdentityTransform; CleanupClass only clears the pointer and does not destroy the
// object.
Transform* s_IdentityTransform = nullptr;
// The hierarchy-change system through which sorting groups follow reparenting.
int32_t s_SortingGroupHierarchySystem = -1;
// Registered renderers per game object: while a game object has any, its transform is watched
// for hierarchy changes.
InstanceIDHashMap<int32_t>* s_RendererCounts = nullptr;

// Creates the map on first use. CleanupClass frees it, and a call after that would allocate a new
// one.
InstanceIDHashMap<int32_t>& RendererCounts()
{
    if (s_RendererCounts == nullptr)
        s_RendererCounts = TOVAN_NEW(InstanceIDHashMap<int32_t>, kMemRenderer)(kMemRenderer);
    return *s_RendererCounts;
}

void SetHierarchyChangeInterest(GameObject& go, bool interested)
{
    Transform* transform = go.QueryTransform();
    // The system index is negative until InitializeClass registers the system, and there is
    // nothing to subscribe to before then.
    if (transform == nullptr || s_SortingGroupHierarchySystem < 0)
        return;
    TransformAccess access = transform->GetTransformAccess();
    if (!access.IsNull())
        access.hierarchy->SetHierarchySystemInterested(access.index, s_SortingGroupHierarchySystem, interested);
}

void RefreshSortingGroup(Renderer& renderer)
{
    GetRendererHooks().refreshSortingGroup(renderer);
}

void RefreshSortingGroupsOfHierarchy(const TransformAccess* transforms, uint32_t count)
{
    // An entry may have no main-thread transform or no game object, and is then skipped. On the
    // others every renderer component is refreshed, whether or not it is in the scene.
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = transforms[i].hierarchy->mainThreadTransforms[transforms[i].index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        for (size_t c = 0; c < go->GetComponentCount(); ++c)
            if (Component* component = go->GetComponentPtrAtIndex(c); component->Is<Renderer>())
                RefreshSortingGroup(static_cast<Renderer&>(*component));
    }
}

void RefreshSceneMaskOfGameObject(GameObject& go)
{
    Renderer* renderer = go.QueryComponent<Renderer>();
    if (renderer != nullptr)
        renderer->RefreshSceneMaskFromScene();
}

// A root joined a scene: its subtree's registered renderers take that scene's culling mask.
void RefreshSceneMasksInHierarchy(GameObject& root)
{
    // Walks the tree with an explicit stack, so a deep hierarchy does not use up the call stack. A
    // game object is refreshed when its transform is pushed, not when it is popped, which is why
    // the root is handled before the loop.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    RefreshSceneMaskOfGameObject(root);
    if (Transform* t = root.QueryTransform())
        pending.push_back(t);
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        for (size_t i = t->GetChildrenCount(); i-- > 0;)
        {
            Transform& child = t->GetChild(i);
            if (GameObject* go = child.GetGameObjectPtr())
                RefreshSceneMaskOfGameObject(*go);
            pending.push_back(&child);
        }
    }
}

void OnLayersChanged(Object* receiver, int32_t, MessageData&)
{
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    RendererScene* scene = GetRendererScenePtr();
    // The node holds its own copy of the layer, which has to follow the game object's. The handle
    // is tested before it is used as an index, because an unregistered renderer has no node.
    if (renderer.IsInScene() && scene != nullptr)
        scene->GetNodes()[renderer.GetSceneHandle()].layer = renderer.GetLayer();
}

void OnCullSceneChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<Renderer*>(receiver)->RefreshSceneMaskFromScene();
}
}

namespace
{
// The sorting groups' slot holds a no-op function until their owner fills it. The LOD groups'
// slots start empty.
constexpr RendererHooks MakeNullRendererHooks()
{
    RendererHooks hooks{};
    hooks.refreshSortingGroup = NULL_HOOK(RendererHooks, refreshSortingGroup);
    return hooks;
}
constexpr RendererHooks kNullRendererHooks = MakeNullRendererHooks();
RendererHooks s_RendererHooks = kNullRendererHooks;
const HookSlotName kRendererHooksSlots[] = {
    HOOK_SLOT(RendererHooks, refreshSortingGroup),
    HOOK_SLOT(RendererHooks, getLODGroupIndexAndMask),
    HOOK_SLOT(RendererHooks, leaveLODGroup),
};
// The null table is passed along with the live one, so both must keep the same layout as the slot
// names.
RegisterHookTable s_RendererHooksRegistration("RendererHooks", s_RendererHooks, kRendererHooksSlots, &kNullRendererHooks);
}

RendererHooks& GetRendererHooks()
{
    return s_RendererHooks;
}

Transform* GetInternalIdentityTransform()
{
    return s_IdentityTransform;
}

Renderer::Renderer(MemLabelIdentifier label, ObjectCreationMode mode, RendererType type)
    : Component(label, mode), BaseRenderer(type), m_Materials(label), m_SceneHandle(kInvalidSceneHandle), m_LODGroup(nullptr),
      m_Enabled(1), m_ActiveFlag(1), m_SortingLayerID(0), m_SortingOrder(0), m_SortingLayer(0)
{
    // Components use probes by default; the bare interface does not.
    m_Data.probeFlags = uint8_t((m_Data.probeFlags & ~kLightProbeUsageMask) | 1u);
    // The mask 0x3F keeps the low six bits and clears the top two before the new usage is put in:
    // flags of 0xC5 become 0x05 first.
    m_Data.flags = uint8_t((m_Data.flags & 0x3F) | (1u << kReflectionProbeUsageShift));
}

Renderer::~Renderer()
{
    ReleaseCustomProperties();
}

// ---- Class registration -------------------------------------------------------------------------

void Renderer::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnLayersChanged, &OnLayersChanged, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnCullSceneChanged, &OnCullSceneChanged, nullptr);
    GetGlobalCallbacks().didAddRootToScene.Register(&RefreshSceneMasksInHierarchy);
    // The returned index is kept because both the per-transform interest and the unregistering in
    // CleanupClass need it.
    s_SortingGroupHierarchySystem = TransformHierarchyChangeDispatch::Get().RegisterSystem(kHierarchyParentChanged, &RefreshSortingGroupsOfHierarchy);
    RendererAnimationBindings::Initialize();
}

void Renderer::CreateIdentityTransform()
{
    GameObject* go = NewObject<GameObject>(kMemBaseObject);
    go->Reset();
    go->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    go->SetName("InternalIdentityTransform");
    Transform* transform = NewObject<Transform>(kMemBaseObject);
    transform->Reset();
    transform->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    go->AppendComponent(transform);
    go->SetHideFlags(125);
    s_IdentityTransform = transform;
}

void Renderer::CleanupClass()
{
    RendererAnimationBindings::Cleanup();
    s_IdentityTransform = nullptr;
    TransformHierarchyChangeDispatch::Get().UnregisterSystem(s_SortingGroupHierarchySystem);
    GetGlobalCallbacks().didAddRootToScene.Unregister(&RefreshSceneMasksInHierarchy);
    if (s_RendererCounts != nullptr)
    {
        TOVAN_DELETE(s_RendererCounts, kMemRenderer);
        s_RendererCounts = nullptr;
    }
}

// ---- Membership ---------------------------------------------------------------------------------

bool Renderer::ShouldBeInScene() const
{
    GameObject* go = GetGameObjectPtr();
    return m_Enabled != 0 && m_ActiveFlag != 0 && go != nullptr && go->IsActive();
}

void Renderer::UpdateSceneMembership()
{
    // Acts only when the rule and the handle disagree, so repeated calls are harmless. If an
    // addition yields no handle, the next call tries again.
    bool should = ShouldBeInScene();
    if (should && m_SceneHandle == kInvalidSceneHandle)
        AddToScene();
    else if (!should && m_SceneHandle != kInvalidSceneHandle)
        RemoveFromScene();
}

void Renderer::RefreshSceneMembership()
{
    // Membership comes first: the shadow and occludee values are written into the node, which a
    // renderer just being added does not have until then.
    UpdateSceneMembership();
    UpdateSortingKey();
    CopyShadowAndOccludeeToNode();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled ? 1 : 0;
    UpdateSceneMembership();
}

void Renderer::SetActiveFlag(bool active)
{
    m_ActiveFlag = active ? 1 : 0;
    UpdateSceneMembership();
}

void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateSceneMembership();
    UpdateSortingKey();
    CopyShadowAndOccludeeToNode();
}

void Renderer::Deactivate(DeactivateOperation)
{
    // Without a handle the renderer may still be queued for a deferred addition, which must be
    // cancelled or the scene would keep a pointer to a renderer that is going away.
    if (m_SceneHandle == kInvalidSceneHandle)
    {
        if (RendererScene* scene = GetRendererScenePtr())
            scene->CancelPendingAddition(this);
    }
    else
        RemoveFromScene();
}

void Renderer::MainThreadCleanup()
{
    // The hook runs while m_LODGroup is still set, so it can find the group to leave. It is called
    // without a null test: a renderer may have a group only while this slot is filled.
    if (m_LODGroup != nullptr)
        GetRendererHooks().leaveLODGroup(*this);
    m_LODGroup = nullptr;
    Super::MainThreadCleanup();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    ClampStaticBatchSubMeshCount();
}

SceneNode* Renderer::GetNode() const
{
    RendererScene* scene = GetRendererScenePtr();
    // The handle is an index into the scene's node array and can be changed through
    // SetSceneHandle, so fetch the node for each use instead of keeping the pointer.
    return m_SceneHandle == kInvalidSceneHandle || scene == nullptr ? nullptr : &scene->GetNodes()[m_SceneHandle];
}

void Renderer::CopyShadowAndOccludeeToNode()
{
    if (SceneNode* node = GetNode())
    {
        node->SetCastShadows(GetCastShadows());
        node->dynamicOccludee = GetDynamicOccludee() ? 1 : 0;
    }
}

void Renderer::RefreshWillRenderFlag()
{
    SceneNode* node = GetNode();
    if (node == nullptr)
        return;
    GameObject* go = GetGameObjectPtr();
    int32_t index = kOnWillRenderObject.messageIndex;
    // The range test comes before the shift, since shifting a 32-bit mask by a negative amount or
    // by 32 or more is undefined. Index 5, for example, tests bit 0x20; an index outside 0 to 31
    // counts as not wanted.
    bool wants = go != nullptr && index >= 0 && index < 32 && ((go->GetSupportedMessages() >> index) & 1u) != 0;
    node->SetFlag(kSceneNodeWillRenderBit, wants);
}

void Renderer::SupportedMessagesDidChange(uint32_t)
{
    RefreshWillRenderFlag();
}

void Renderer::RefreshSceneMaskFromScene()
{
    if (SceneNode* node = GetNode())
        if (GameObject* go = GetGameObjectPtr())
            node->sceneCullingMask = go->GetSceneCullingMask();
}

void Renderer::RefreshLODGroupNode()
{
    SceneNode* node = GetNode();
    if (node == nullptr)
        return;
    // Without a group these zeros are still written, which wipes the values of a group the
    // renderer has left.
    uint32_t index = 0;
    uint8_t mask = 0;
    if (m_LODGroup != nullptr)
        GetRendererHooks().getLODGroupIndexAndMask(*this, index, mask);
    node->lodDataSetSelector = 0;
    node->SetLODGroupIndex(index);
    node->lodMask = mask;
}

void Renderer::AddToScene()
{
    // Before the renderer globals exist (or after they are gone) nothing can be registered.
    RendererScene* scene = GetRendererScenePtr();
    RendererUpdateManager* manager = GetRendererUpdateManagerPtr();
    if (scene == nullptr || manager == nullptr)
        return;
    m_SceneHandle = scene->AddRenderer(this);
    // With no handle, stop before the manager and the count are touched: UpdateSceneMembership
    // calls RemoveFromScene only for a valid handle, so nothing would undo them.
    if (m_SceneHandle == kInvalidSceneHandle)
        return;
    RefreshWillRenderFlag();
    CopyShadowAndOccludeeToNode();
    RefreshLODGroupNode();
    m_LastUpdateStamp = -1;
    manager->AddRenderer(*this);

    GameObject* go = GetGameObjectPtr();
    // The game object is not null here, because ShouldBeInScene has just checked it. The test uses
    // the count before the increment: the first renderer takes it from 0 to 1 and starts the
    // watch, a second takes it from 1 to 2 and changes nothing.
    int32_t& count = RendererCounts().FindOrInsert(go->GetInstanceID(), 0);
    if (count++ == 0)
        SetHierarchyChangeInterest(*go, true);

    OnAddedToScene();
    // Runs after the subclass hook, so the game object's mask replaces one the hook may have
    // written to the node.
    RefreshSceneMaskFromScene();
}

void Renderer::RemoveFromScene()
{
    // The manager lets go of the renderer while its scene handle is still valid.
    if (RendererUpdateManager* manager = GetRendererUpdateManagerPtr())
        manager->RemoveRenderer(*this);
    // Visibility is read before the scene drops the renderer. The notification waits until the
    // handle is invalid, so its receivers already find the renderer out of the scene.
    bool wasVisible = IsVisibleInScene();
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RemoveRenderer(m_SceneHandle);
    m_SceneHandle = kInvalidSceneHandle;
    if (wasVisible)
        RendererBecameInvisible();

    if (GameObject* go = GetGameObjectPtr())
    {
        // Mirrors the count in AddToScene: going from 2 to 1 keeps the watch, going from 1 to 0
        // ends it and erases the entry. The game object may already be gone, and then this step is
        // skipped.
        if (int32_t* count = RendererCounts().Find(go->GetInstanceID()); count != nullptr && --*count <= 0)
        {
            SetHierarchyChangeInterest(*go, false);
            RendererCounts().Erase(go->GetInstanceID());
        }
    }
    OnRemovedFromScene();
}

void Renderer::NotifyUpdateManager()
{
    RendererUpdateManager* manager = GetRendererUpdateManagerPtr();
    // An unregistered renderer needs no mark, since AddToScene resets its update stamp and hands
    // it to the manager.
    if (m_SceneHandle != kInvalidSceneHandle && manager != nullptr)
        manager->MarkRendererDirty(*this);
}

// ---- Visibility ---------------------------------------------------------------------------------

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    // Event listeners are told before the message goes out; RendererBecameInvisible uses the
    // reverse order.
    InvokeEvent(kObjectEventBecameVisible);
    MessageData data;
    SendMessageAny(kOnBecameVisible, data);
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    MessageData data;
    SendMessageAny(kOnBecameInvisible, data);
    InvokeEvent(kObjectEventBecameInvisible);
}

int32_t Renderer::GetLayer() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? int32_t(go->GetLayer()) : 0;
}

// ---- Transform-derived data ---------------------------------------------------------------------

const RendererData& Renderer::GetTransformInfo()
{
    RendererUpdateManager* manager = GetRendererUpdateManagerPtr();
    RendererScene* scene = GetRendererScenePtr();
    // Without the manager or the scene the data is returned as it was last computed.
    if (manager != nullptr && scene != nullptr)
        manager->UpdateRendererNow(*this, *scene);
    return m_Data;
}

AABB Renderer::GetWorldBounds()
{
    return GetTransformInfo().worldBounds;
}

AABB Renderer::GetLocalBounds()
{
    return GetTransformInfo().localBounds;
}

Vector3f Renderer::GetProbeAnchorPosition()
{
    // A loaded anchor wins and the bounds are not brought up to date at all. An anchor id that
    // resolves to nothing falls through to the bounds.
    if (Transform* anchor = PPtr<Transform>::FromInstanceID(m_ProbeAnchor).Get())
        return anchor->GetPosition();
    AABB bounds = GetWorldBounds();
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    // One infinite or NaN value among the six is enough to give the origin, so an infinite extent
    // discards even a finite centre.
    bool finite = std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z);
    return finite ? c : Vector3f(0, 0, 0);
}

Transform& Renderer::GetRenderTransform() const
{
    // An unbatched renderer must have a game object with a transform, as both are dereferenced
    // unchecked.
    if (m_Data.staticBatchInfo.subMeshCount == 0)
        return *GetGameObject().QueryTransform();
    // The batch root is used only when already loaded: drawing never triggers a load.
    Object* root = FindObjectInIdMap(m_StaticBatchRoot.GetInstanceID());
    // The type is checked before the cast because the id alone does not prove that the object is a
    // transform.
    if (root != nullptr && root->Is<Transform>())
        return *static_cast<Transform*>(root);
    // Valid only between CreateIdentityTransform and CleanupClass, outside which the pointer is
    // null.
    return *s_IdentityTransform;
}
