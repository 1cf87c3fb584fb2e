/*
 * Implements the game object: it holds the component list, derives the active state from its own
 * flag and its ancestors, and forwards messages to the components that handle them. A change of
 * the flag that matters runs a pass over the subtree: BeginPass works out new states from the
 * parent down, FinishPass tells or queues components from the children up, and queued components
 * awaken after the pass. These paths share the cached active state and the activation phase, so
 * the order of their steps matters. Active objects also sit in one of the manager's two global
 * lists.
 */
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformStructureStamp.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObjectUtility.h"

namespace
{
// Exists between the class's initialize and cleanup callbacks. Outside that span
// GetGameObjectManager answers null and LinkIntoActiveList leaves objects unlinked.
GameObjectManager* s_GameObjectManager = nullptr;

void InitializeGameObjectClass()
{
    if (s_GameObjectManager == nullptr)
        s_GameObjectManager = TOVAN_NEW(GameObjectManager, kMemBaseObject)();
}

void CleanupGameObjectClass()
{
    TOVAN_DELETE(s_GameObjectManager, kMemBaseObject);
    s_GameObjectManager = nullptr;
}

const uint64_t kDefaultCullSceneMask = 0x8000000000000000ull;

// The parent's game object, or null when there is no Transform, no parent or no game object on it.
GameObject* ParentGameObject(const GameObject& go)
{
    Transform* transform = go.QueryTransform();
    if (transform == nullptr || transform->GetParent() == nullptr)
        return nullptr;
    return transform->GetParent()->GetGameObjectPtr();
}

void LogAlreadyActivating(const GameObject& go)
{
    ErrorStringObject("GameObject is already being activated or deactivated.", go.GetInstanceID());
}
}

IMPLEMENT_OBJECT_CLASS(GameObject, {.persistentTypeID = 1, .awakeQueueList = kAwakeQueueGameObjects,
                                    .callbacks = {.initialize = InitializeGameObjectClass, .cleanup = CleanupGameObjectClass}})

GameObjectManager* GetGameObjectManager()
{
    return s_GameObjectManager;
}

// ---- Lists -------------------------------------------------------------------------------------

void GameObjectListNode::Unlink()
{
    // A null previous marks a node that is in no list, so unlinking twice does nothing. A linked
    // node has both neighbours, because the lists are circular around a head, so the ends need no
    // special case.
    if (previous == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

void GameObjectListNode::InsertBefore(GameObjectListNode& position)
{
    // The node must not be in a list already, or its old neighbours would keep pointing at it. The
    // position's previous link is read before it is overwritten. With a list head as the position,
    // the node becomes the last element.
    previous = position.previous;
    next = &position;
    previous->next = this;
    position.previous = this;
}

GameObjectManager::GameObjectManager()
{
    // An empty list is a head linked to itself; the destructor uses this as its end test.
    taggedNodes.previous = taggedNodes.next = &taggedNodes;
    untaggedNodes.previous = untaggedNodes.next = &untaggedNodes;
}

GameObjectManager::~GameObjectManager()
{
    // Game objects that outlive the manager must not point into freed memory.
    for (GameObjectListNode* head : {&taggedNodes, &untaggedNodes})
        while (head->next != head)
            head->next->Unlink();
}

void ComponentPair::Set(Component* c)
{
    // The type index is kept beside the pointer so that type queries need not touch the component.
    // An empty pair gets -1, which read as unsigned is 4294967295 and fails the range checks in
    // GetType and QueryComponentByType.
    component = c;
    typeIndex = c != nullptr ? int32_t(c->GetType()->runtimeTypeIndex) : -1;
}

const RTTI* ComponentPair::GetType() const
{
    return uint32_t(typeIndex) < kMaxRuntimeTypeIndexCount ? GetRuntimeTypeArray().types[typeIndex] : nullptr;
}

// ---- Construction --------------------------------------------------------------------------------

GameObject::GameObject(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Component(label)
    , m_CullSceneMask(kDefaultCullSceneMask)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(0)
    , m_ActiveInHierarchyCache(kActiveCacheUnknown)
    , m_ActivationPhase(0)
    , m_MessageMask(0)
{
    m_ActiveListNode.owner = this;
}

GameObject::~GameObject()
{
    // Normally unlinked by its deactivation; a game object deleted while active must not stay in
    // a global list.
    m_ActiveListNode.Unlink();
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
    m_CullSceneMask = kDefaultCullSceneMask;
}

void GameObject::SetName(const char* name)
{
    m_Name.AssignText(name, GetMemoryLabel());
    MarkTransformStructureChanged();
}

void GameObject::SetHideFlags(uint32_t flags)
{
    Super::SetHideFlags(flags);
    // Components carry the flags of their game object; CompleteAddComponent does the same for
    // components added later.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* c = m_Component[i].component)
            c->SetHideFlags(flags);
}

void GameObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The name read with the object may differ from the one it had.
    MarkTransformStructureChanged();
    Super::AwakeFromLoad(mode);
    // A load may have changed the object's own flag, so the cached answer is dropped.
    // UpdateActiveListMembership below works it out again through IsActive.
    if (mode == kDidLoadFromDisk)
        m_ActiveInHierarchyCache = kActiveCacheUnknown;
    UpdateMessageMask();
    UpdateActiveListMembership();
}

// ---- Component queries ---------------------------------------------------------------------------

int32_t GameObject::GetComponentIndex(const Component* component) const
{
    int32_t count = int32_t(m_Component.size());
    for (int32_t i = 0; i < count; ++i)
        if (m_Component[size_t(i)].component == component)
            return i;
    return -1;
}

Component* GameObject::QueryComponentByType(const RTTI* type) const
{
    // The descendants of a type are numbered directly after it, so one unsigned subtraction tests
    // the whole range, the type itself included. With index 10 and a count of 3, indices 10 to 12
    // give 0 to 2 and match; index 9 wraps to 4294967295, an empty pair's -1 gives 4294967285, and
    // both fail.
    for (const ComponentPair& pair : m_Component)
        if (uint32_t(pair.typeIndex) - type->runtimeTypeIndex < type->descendantCount)
            return pair.component;
    return nullptr;
}

Component* GameObject::QueryComponentExactType(const RTTI* type) const
{
    for (const ComponentPair& pair : m_Component)
        if (uint32_t(pair.typeIndex) == type->runtimeTypeIndex)
            return pair.component;
    return nullptr;
}

Transform* GameObject::QueryTransform() const
{
    return static_cast<Transform*>(QueryComponentByType(Transform::GetTypeStatic()));
}

// ---- Component list editing -------------------------------------------------------------------------

void GameObject::AppendComponent(Component* component)
{
    m_Component.push_back(ComponentPair::FromComponent(component));
    CompleteAddComponent(component);
}

void GameObject::InsertComponentAtFront(Component* component)
{
    m_Component.insert(m_Component.begin(), ComponentPair::FromComponent(component));
    CompleteAddComponent(component);
}

// Only links the component. Hide flags, message mask and awakening remain to be done, unlike in
// AppendComponent.
void GameObject::AppendComponentBare(Component* component)
{
    m_Component.push_back(ComponentPair::FromComponent(component));
    component->SetGameObjectInternal(this);
}

// Owner, hide flags and message mask are in place before the component awakens, since its
// AwakeFromLoad may ask for them. Under an active game object it awakens in activation mode,
// otherwise in default mode.
void GameObject::CompleteAddComponent(Component* component)
{
    component->SetGameObjectInternal(this);
    component->SetHideFlags(GetHideFlags());
    UpdateMessageMask();
    component->AwakeFromLoad(IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
}

void GameObject::RemoveComponentAtIndex(size_t index)
{
    if (index >= m_Component.size())
    {
        ErrorStringObjectFormat(GetInstanceID(), "Component index %d is out of range", int(index));
        return;
    }
    // The entry leaves the list before the message goes out, so the removed component does not get
    // the notice of its own removal. It is detached here, not destroyed.
    Component* removed = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    if (removed != nullptr)
        removed->SetGameObjectInternal(nullptr);
    MessageData data(Component::GetTypeStatic(), static_cast<void*>(removed));
    SendMessageAny(kOnDidRemoveComponent, data);
    UpdateMessageMask();
}

void GameObject::ReplaceTransform(Transform* newTransform)
{
    Transform* old = QueryTransform();
    if (old == nullptr || m_Component.empty() || m_Component[0].component != old || newTransform == nullptr)
    {
        ErrorStringObject("A transform can only replace the transform of a game object that has one.", GetInstanceID());
        return;
    }

    // The tree leaves its block (values written back) while the links are rewired; awakening the
    // new transform builds the block again.
    old->ReleaseHierarchyWithWriteBack();
    newTransform->ReleaseHierarchyWithWriteBack();
    // The new transform takes the old one's slot among its parent's children and its children.
    if (Transform* parent = old->GetParent())
    {
        // Overwriting the slot in place keeps the order of the siblings.
        for (Transform*& slot : parent->GetChildrenInternal())
            if (slot == old)
                slot = newTransform;
        newTransform->SetParentInternal(parent);
        old->SetParentInternal(nullptr);
    }
    old->GetChildrenInternal().swap(newTransform->GetChildrenInternal());
    // The swapped children still name the old transform as their parent, and that one is destroyed
    // below.
    for (Transform* child : newTransform->GetChildrenInternal())
        child->SetParentInternal(newTransform);
    // The old transform's own fields are current only because the write-back above has stored the
    // values in them.
    newTransform->CopySerializedTRSFrom(*old);
    newTransform->TookOverReplacedValues();

    // Set renews the type index along with the pointer, which matters when the new transform is of
    // another transform class.
    m_Component[0].Set(newTransform);
    old->SetGameObjectInternal(nullptr);
    CompleteAddComponent(newTransform);
    DestroySingleObject(old);
}

void GameObject::CopyFieldsTo(GameObject& clone) const
{
    clone.m_Layer = m_Layer;
    clone.m_Tag = m_Tag;
    clone.m_IsActive = m_IsActive;
    // The clone may end up under another parent, where the source's cached state would not hold.
    // Components are not copied here.
    clone.m_ActiveInHierarchyCache = kActiveCacheUnknown;
    clone.m_Name.Assign(m_Name);
}

// ---- Activation ------------------------------------------------------------------------------------

bool GameObject::IsActive() const
{
    // The cached answer stands until it is reset, so code that changes the own flag or the parent
    // links must follow with a pass or a refresh, or this answer goes stale.
    if (m_ActiveInHierarchyCache != kActiveCacheUnknown)
        return m_ActiveInHierarchyCache != 0;
    return RecalculateActive();
}

bool GameObject::RecalculateActive() const
{
    // Walks up only while the answer depends on an ancestor whose state is unknown; a loop, not a
    // recursion, so that deep hierarchies cannot exhaust the stack. Everything passed on the way
    // has its own flag set, so all of it takes the answer found at the top.
    const GameObject* top = this;
    bool answer;
    for (;;)
    {
        if (top->m_IsActive == 0 || top->IsPersistent())
        {
            answer = false;
            break;
        }
        const GameObject* parent = ParentGameObject(*top);
        if (parent == nullptr)
        {
            answer = true;
            break;
        }
        // Links not yet repaired can loop: the walk marks what it passed and stops where it
        // meets itself, the loop then counting as a root.
        top->m_ActiveInHierarchyCache = kActiveCacheWalking;
        // Tested before the known-state check below, which would otherwise take the walking mark
        // for a settled answer.
        if (parent->m_ActiveInHierarchyCache == kActiveCacheWalking)
        {
            answer = true;
            break;
        }
        if (parent->m_ActiveInHierarchyCache != kActiveCacheUnknown)
        {
            answer = parent->m_ActiveInHierarchyCache != 0;
            break;
        }
        top = parent;
    }
    // Take C under B under A, all unknown, with only A's flag cleared: the walk stops at A, and 0
    // is written to C, B and A. Had B's state been known, the walk would have stopped at C and B's
    // answer would be written to C alone.
    for (const GameObject* go = this;; go = ParentGameObject(*go))
    {
        go->m_ActiveInHierarchyCache = answer ? 1 : 0;
        if (go == top)
            break;
    }
    return answer;
}

bool GameObject::IsActiveUncached() const
{
    // Links not yet checked can loop: a second pointer climbing two parents for each step of the
    // walk meets it inside a loop, which then counts as a root, as in RecalculateActive.
    const GameObject* ahead = this;
    // Reads the flags alone and leaves every cache as it was, so it suits links that are not
    // settled yet. Unlike RecalculateActive it does not look at IsPersistent.
    for (const GameObject* go = this;;)
    {
        const GameObject* parent = ParentGameObject(*go);
        Transform* transform = go->QueryTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            return go->m_IsActive != 0;
        if (go->m_IsActive == 0)
            return false;
        if (parent == nullptr)
            return true;
        ahead = ahead != nullptr ? ParentGameObject(*ahead) : nullptr;
        ahead = ahead != nullptr ? ParentGameObject(*ahead) : nullptr;
        // With A and B each the other's parent and both flags set, the first step compares A with
        // B and goes on; the second compares A with A and ends. Without a loop, the faster pointer
        // stays above the parent or has run out as null, so the two cannot meet.
        if (ahead == parent)
            return true;
        go = parent;
    }
}

// One game object on the stack of ActivationPass: the next child to visit, the new state, and
// whether its components need to hear of it.
struct GameObject::PassFrame
{
    GameObject* gameObject;
    Transform* transform;
    size_t nextChild;
    bool active;
    bool changed;
};

bool GameObject::BeginPass(PassFrame& frame)
{
    if (IsActivating())
    {
        LogAlreadyActivating(*this);
        return false;
    }
    // An unknown old state counts as a change, so the components are told even though there is
    // nothing to compare with.
    if (m_ActiveInHierarchyCache == kActiveCacheUnknown)
    {
        frame.active = RecalculateActive();
        frame.changed = true;
    }
    else
    {
        bool old = m_ActiveInHierarchyCache != 0;
        m_ActiveInHierarchyCache = kActiveCacheUnknown;
        // During a pass the parent's state has already been renewed, so for a child the walk
        // normally ends after one step.
        frame.active = RecalculateActive();
        frame.changed = old != frame.active;
    }
    // The phase stays set until FinishPass clears it; meanwhile requests to change this object's
    // activation are refused.
    m_ActivationPhase = frame.active ? kActivatingChildren : kDeactivatingChildren;
    frame.gameObject = this;
    frame.transform = QueryTransform();
    frame.nextChild = 0;
    return true;
}

void GameObject::FinishPass(const PassFrame& frame, DeactivateOperation operation, AwakeQueue& queue)
{
    // An object whose state stayed the same only gets its phase cleared, for example a child with
    // its own flag off below a parent that is being activated.
    if (frame.changed)
    {
        if (!frame.active)
        {
            m_ActivationPhase = kDeactivatingComponents;
            // The count is re-read: a component may remove others while it deactivates.
            for (size_t i = 0; i < m_Component.size(); ++i)
                if (Component* c = m_Component[i].component)
                    c->Deactivate(operation);
            m_ActiveListNode.Unlink();
        }
        else
        {
            // Deactivation is told at once, but activation is only queued: components awaken when
            // the whole subtree has its new state.
            m_ActivationPhase = kActivatingComponents;
            for (size_t i = 0; i < m_Component.size(); ++i)
                if (Component* c = m_Component[i].component)
                {
                    c->SetGameObjectInternal(this);
                    queue.Add(c);
                }
            UpdateActiveListMembership();
        }
    }
    m_ActivationPhase = 0;
}

void GameObject::ActivationPass(DeactivateOperation operation, AwakeQueue& queue)
{
    // Depth first with an explicit stack: each game object's children are visited (their count
    // re-read after every child) before its own components are told or queued.
    dynamic_array<PassFrame> stack(kMemTempAlloc);
    PassFrame root;
    if (!BeginPass(root))
        return;
    stack.push_back(root);
    while (!stack.empty())
    {
        // A push may move the stack's storage and leave this reference dangling, so nextChild is
        // advanced before the push and the reference is not used after it.
        PassFrame& top = stack.back();
        if (top.transform != nullptr && top.nextChild < top.transform->GetChildrenCount())
        {
            Transform& child = top.transform->GetChild(top.nextChild++);
            PassFrame frame;
            GameObject* childObject = child.GetGameObjectPtr();
            // A child that is already in a pass is logged and skipped together with everything
            // below it; a child transform without a game object is skipped the same way.
            if (childObject != nullptr && childObject->BeginPass(frame))
                stack.push_back(frame);
            continue;
        }
        PassFrame done = top;
        stack.pop_back();
        done.gameObject->FinishPass(done, operation, queue);
    }
}

void GameObject::UpdateActivation(DeactivateOperation operation)
{
    AwakeQueue queue;
    ActivationPass(operation, queue);
    // Runs after the pass has cleared its phases, so a component that awakens may change the
    // activation of these objects again.
    queue.AwakeAllInExecutionOrder(kActivateAwakeFromLoad, false);
}

void GameObject::Activate()
{
    // This question also fills the cache, so the pass below compares with a known old state. Under
    // an inactive parent the flag is still set further down, but the answer stays inactive and no
    // component is told until the parent is activated.
    if (IsActive())
        return;
    if (IsDestroying())
    {
        ErrorStringObject("GameObjects can not be made active when they are being destroyed.", GetInstanceID());
        return;
    }
    // Asked from a component's callback during a pass over this object: refused before the flag
    // changes, so the flag keeps agreeing with what the components were told.
    if (IsActivating())
    {
        LogAlreadyActivating(*this);
        return;
    }
    m_IsActive = 1;
    UpdateActivation(kNormalDeactivate);
}

// When the object is already inactive, for instance through an ancestor, only the flag changes and
// no pass runs, since its state in the hierarchy stays the same.
void GameObject::Deactivate(DeactivateOperation operation)
{
    if (IsActive())
    {
        if (IsActivating())
        {
            LogAlreadyActivating(*this);
            return;
        }
        m_IsActive = 0;
        UpdateActivation(operation);
    }
    else
        m_IsActive = 0;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kNormalDeactivate);
}

void GameObject::SetActiveRecursively(bool active)
{
    if (IsActivating())
    {
        LogAlreadyActivating(*this);
        return;
    }
    // All flags are written before the single pass at the end, so no component sees a half-changed
    // subtree and the tree is not walked again for every object.
    uint8_t flag = active ? 1 : 0;
    m_IsActive = flag;
    // Every game object below, depth first, without recursion.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    if (Transform* transform = QueryTransform())
        pending.push_back(transform);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        // Children are pushed last to first so that the first one is popped first: of 0, 1 and 2,
        // child 2 goes on first and child 0 comes off first.
        for (size_t i = transform->GetChildrenCount(); i-- > 0;)
        {
            Transform& child = transform->GetChild(i);
            if (GameObject* go = child.GetGameObjectPtr())
                go->m_IsActive = flag;
            pending.push_back(&child);
        }
    }
    UpdateActivation(kNormalDeactivate);
}

void GameObject::RefreshActivation()
{
    // While the state is unknown there is no earlier answer to correct; the next IsActive works it
    // out from the current links.
    if (m_ActiveInHierarchyCache != kActiveCacheUnknown)
        UpdateActivation(kNormalDeactivate);
}

void GameObject::WillDestroyGameObject()
{
    // Set before the components are told, so that their callbacks already find the game object
    // marked as being destroyed.
    m_ActivationPhase = kBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* c = m_Component[i].component)
            c->WillDestroyComponent();
}

void GameObject::LinkIntoActiveList()
{
    GameObjectManager* manager = GetGameObjectManager();
    // InsertBefore needs an unlinked node. Tag 0 selects the untagged list, any other tag the
    // tagged one, and the object goes to its end.
    m_ActiveListNode.Unlink();
    if (manager == nullptr)
        return;
    m_ActiveListNode.InsertBefore(m_Tag != 0 ? manager->taggedNodes : manager->untaggedNodes);
}

void GameObject::UpdateActiveListMembership()
{
    m_ActiveListNode.Unlink();
    if (IsActive())
        LinkIntoActiveList();
}

// ---- Layer, tag, culling ----------------------------------------------------------------------------

void GameObject::SetLayer(int32_t layer)
{
    // The cast covers negative values too: -1 becomes 4294967295 and is refused, and the old layer
    // stays.
    if (uint32_t(layer) > 31)
    {
        ErrorString("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = uint32_t(layer);
    MessageData data;
    SendMessageAny(kOnLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // The tag decides the list: a change from 0 to 5 moves an active object from the untagged to
    // the tagged list.
    UpdateActiveListMembership();
    MessageData data;
    SendMessageAny(kOnLayersChanged, data);
}

uint64_t GameObject::GetSceneCullingMask() const
{
    return ~uint64_t(0);
}

// ---- Messages --------------------------------------------------------------------------------------

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    MessageHandler& handler = GetMessageHandler();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // A copy, because a handler may add or remove components and so move the list's storage;
        // the size is re-read on each step for the same reason.
        ComponentPair pair = m_Component[i];
        if (pair.component != nullptr && handler.HasMessageCallback(uint32_t(pair.typeIndex), message))
            handler.HandleMessage(pair.component, uint32_t(pair.typeIndex), message, data);
    }
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    MessageHandler& handler = GetMessageHandler();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        ComponentPair pair = m_Component[i];
        // Two conditions must hold: a callback is registered for the component's type, and the
        // handler confirms it for this very component. The first component that meets both ends
        // the search.
        if (pair.component != nullptr && handler.HasMessageCallback(uint32_t(pair.typeIndex), message)
            && handler.WillHandleMessage(pair.component, uint32_t(pair.typeIndex), message))
            return true;
    }
    return false;
}

void GameObject::UpdateMessageMask()
{
    uint32_t old = m_MessageMask;
    m_MessageMask = 0;
    // A game object being destroyed is left with an empty mask, and its components are not told.
    if (IsDestroying())
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* c = m_Component[i].component)
            m_MessageMask |= c->GetSupportedMessages();
    // Components hear of the mask only when the union changes: bits 1 and 4 give 5, and one more
    // component with bit 4 leaves it at 5 without a notice.
    if (m_MessageMask == old)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* c = m_Component[i].component)
            c->SupportedMessagesDidChange(m_MessageMask);
}
