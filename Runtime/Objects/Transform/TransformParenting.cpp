// Moving transforms in the tree: a new parent, a new place among the siblings, and the read-only
// tree queries. Keeps the object links, the slot lists of the blocks and the listeners in step.
#include "Runtime/Objects/Transform.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformStructureStamp.h"
#include "Runtime/Objects/Transform/TransformPath.h"
#include "Runtime/Objects/SceneRootHooks.h"
#include <cstring>

namespace
{
// Moves a transform to another father or another place among its siblings, and answers tree
// queries by walking the links. A transform is held twice: in m_Father and m_Children, and as a
// slot in a TransformHierarchy block, whose list keeps a subtree as one run in depth-first order.
// SetParent checks the request, changes the links, lets MoveSlots carry the run over, and then
// informs dispatchers, message receivers and scene hooks. SetSiblingIndex reorders within one
// father. The two path searches call each other.
void SendToGameObject(Transform* t, const MessageIdentifier& message)
{
    if (t == nullptr)
        return;
    if (GameObject* go = t->GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(message, data);
    }
}

bool IsBeingDestroyed(const Transform* t)
{
    return t != nullptr && t->GetGameObjectPtr() != nullptr && t->GetGameObjectPtr()->IsDestroying();
}

bool IsActivating(const Transform* t)
{
    return t != nullptr && t->GetGameObjectPtr() != nullptr && t->GetGameObjectPtr()->IsActivating();
}

void DispatchChildrenChanged(Transform* t)
{
    if (t == nullptr)
        return;
    TransformAccess access = t->GetTransformAccess();
    TransformHierarchyChangeDispatch::Get().DispatchSelfAndParents(access.hierarchy, int32_t(access.index), kHierarchyChildrenChanged);
}

// Counts the FindByPath calls now on the stack, also those made through FindRootTransformByPath;
// past the limit a search gives up with null instead of using up the stack.
int32_t s_FindByPathNesting = 0;
const int32_t kMaxFindByPathNesting = 2000;
}

// ---- Reparenting -----------------------------------------------------------------------------------------

bool Transform::RefuseParentChange(Transform* newParent)
{
    if (IsBeingDestroyed(this) || IsBeingDestroyed(newParent))
        return true;
    if (IsActivating(m_Father) || IsActivating(newParent))
    {
        ErrorStringObject("Cannot change GameObject hierarchy while activating or deactivating the parent.", GetInstanceID());
        return true;
    }
    // Climbs from newParent itself, so a transform can become neither its own father nor the child
    // of one of its descendants; either would close a loop of father links.
    for (const Transform* t = newParent; t != nullptr; t = t->m_Father)
        if (t == this)
            return true;
    return false;
}

// Returns true when the transform is under newParent at the end, also if it was there already, and
// false when refused. A null newParent makes it a root.
bool Transform::SetParent(Transform* newParent, uint32_t options)
{
    Transform* oldFather = m_Father;
    if (newParent == oldFather)
        return true;
    if (RefuseParentChange(newParent))
        return false;
    EnsureHierarchy();
    if (newParent != nullptr)
        newParent->EnsureHierarchy();

    // The ID is noted before the message goes out, since afterwards newParent may point to a
    // deleted object. The lookup compares addresses and so never has to read through that pointer.
    InstanceID newParentID = newParent != nullptr ? newParent->GetInstanceID() : kInstanceIDNone;
    SendMessageToHierarchy(kOnBeforeTransformParentChanged);
    // A receiver may have destroyed the new parent or moved things around: check again.
    if (newParent != nullptr && FindObjectInIdMap(newParentID) != newParent)
        return false;
    // Receivers may also have given this transform another father, so the father is read afresh
    // and both earlier tests run again.
    oldFather = m_Father;
    if (newParent == oldFather)
        return true;
    if (RefuseParentChange(newParent))
        return false;

    bool keepWorld = (options & kWorldPositionStays) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldScale;
    if (keepWorld)
    {
        // Read while the old links still stand. With an unrotated, unscaled father at x=10 and
        // local x=2, the world x is 12; under a like father at x=5 the call further down then
        // stores local x=7.
        GetPositionAndRotation(worldPosition, worldRotation);
        GetWorldScale3x3(worldScale);
    }
    Transform* formerTop = &GetRoot();

    if (oldFather != nullptr)
        oldFather->m_Children.erase(oldFather->m_Children.begin() + oldFather->FindChildEntry(this));
    int32_t insertAfter = -1;
    if (newParent != nullptr)
    {
        // The count includes the slot itself. With 6 slots used in the target, 3 moved and a
        // capacity of 8, 8 < 9 asks for 18. A move within one block needs no new slots.
        uint32_t moved = uint32_t(m_Access.hierarchy->deepChildCount[Slot()]);
        TransformHierarchy* target = newParent->m_Access.hierarchy;
        if (target != m_Access.hierarchy && target->capacity < uint32_t(target->deepChildCount[0]) + moved)
            newParent->SetHierarchyCapacity(2 * (uint32_t(target->deepChildCount[0]) + moved));
        // The run goes behind everything already below newParent, as its last child. The slot is
        // found before this transform joins the child list.
        insertAfter = int32_t(newParent->GetLastDescendantIndex());
        newParent->m_Children.push_back(this);
    }
    m_Father = newParent;
    MarkTransformStructureChanged();

    int32_t hierarchyKind = 0;
    MoveSlots(oldFather, newParent, insertAfter, hierarchyKind);

    // Read again: MoveSlots may have put the transform in another block, and the block of a former
    // root is destroyed.
    TransformHierarchy* h = m_Access.hierarchy;
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    h->SetSubtreeChanged(Slot(), dispatch.GetInterestMask(kTransformPositionChange | kTransformRotationChange | kTransformScaleChange | kTransformParentChange));
    dispatch.QueueHierarchy(h);
    if (keepWorld)
        h->SetWorldPositionRotationAndScale(Slot(), worldPosition, worldRotation, worldScale);
    dispatch.QueueHierarchy(h);
    TransformHierarchyChangeDispatch::Get().DispatchSelfAndAllChildren(h, m_Access.index, hierarchyKind);
    DispatchChildrenChanged(oldFather);
    DispatchChildrenChanged(newParent);

    h->SendTransformChanged(Slot(), kPositionChanged | kRotationChanged | kScaleChanged | kParentChanged);
    if (GameObject* go = GetGameObjectPtr())
        go->RefreshActivation();
    SendMessageToHierarchy(kOnTransformParentChanged);
    SendToGameObject(oldFather, kOnTransformChildrenChanged);
    SendToGameObject(newParent, kOnTransformChildrenChanged);

    SceneRootHooks& hooks = GetSceneRootHooks();
    // A former root has a father now, since equal fathers returned early. Persistent transforms
    // are not reported to becameRoot.
    if (oldFather == nullptr)
    {
        if (hooks.leftRoots != nullptr)
            hooks.leftRoots(*this);
    }
    else if (newParent == nullptr && !IsPersistent() && hooks.becameRoot != nullptr)
        hooks.becameRoot(*this, formerTop);
    return true;
}

// Sets only the two links and the stamp: no slots move, and no message or dispatch goes out. The
// caller must pass a child without a father.
void Transform::AppendChildBare(Transform& child)
{
    Assert(child.m_Father == nullptr);
    child.m_Father = this;
    m_Children.push_back(&child);
    MarkTransformStructureChanged();
}

// Moves the run of slots behind insertAfter and reports through hierarchyKind what changed. The
// links are already new here, so the old father is passed in.
void Transform::MoveSlots(Transform* oldFather, Transform* newFather, int32_t insertAfter, int32_t& hierarchyKind)
{
    TransformHierarchy* from = m_Access.hierarchy;
    int32_t slot = Slot();
    int32_t n = from->deepChildCount[slot];
    hierarchyKind = kHierarchyAccessChanged | kHierarchyParentChanged;
    if (oldFather == nullptr)
    {
        // A root joins another tree: its whole block moves into the other block.
        TransformHierarchy* to = newFather->m_Access.hierarchy;
        TransformSlotRun run = from->CopySubtreeToFreeSlots(slot, *to, 0, false);
        to->InsertRunAfter(insertAfter, run.first, run.last);
        to->AddToDeepChildCount(int32_t(newFather->m_Access.index), n);
        to->UpdateBackLinks(run.first);
        // The root's run was the whole block, so nothing has to be unlinked or given back slot by
        // slot.
        TransformHierarchy::Destroy(from);
        return;
    }
    int32_t last = from->GetLastDescendant(slot);
    int32_t oldFatherSlot = from->parentIndices[slot];
    if (newFather == nullptr)
    {
        // The subtree becomes a tree of its own, in a block of exactly its size.
        TransformHierarchy* to = TransformHierarchy::Create(uint32_t(n), GetMemoryLabel());
        from->CopySubtreeToNewBlock(slot, *to, 0, false);
        from->UnlinkRun(slot, last);
        // The slots are given back only after they have been copied and unlinked, as the free list
        // may hand them out again.
        from->PushRunToFreeList(slot, last);
        from->AddToDeepChildCount(oldFatherSlot, -n);
        to->UpdateBackLinks(0);
        return;
    }
    TransformHierarchy* to = newFather->m_Access.hierarchy;
    if (to == from)
    {
        // Within one block only the list links move.
        from->UnlinkRun(slot, last);
        from->AddToDeepChildCount(oldFatherSlot, -n);
        from->InsertRunAfter(insertAfter, slot, last);
        from->AddToDeepChildCount(int32_t(newFather->m_Access.index), n);
        from->UpdateBackLinks(slot);
        // Block and slot index stay as they were, so a kept TransformAccess remains valid and
        // kHierarchyAccessChanged is left out.
        hierarchyKind = kHierarchyParentChanged;
        return;
    }
    TransformSlotRun run = from->CopySubtreeToFreeSlots(slot, *to, 0, false);
    from->UnlinkRun(slot, last);
    from->AddToDeepChildCount(oldFatherSlot, -n);
    from->PushRunToFreeList(slot, last);
    to->InsertRunAfter(insertAfter, run.first, run.last);
    to->AddToDeepChildCount(int32_t(newFather->m_Access.index), n);
    to->UpdateBackLinks(run.first);
}

void Transform::NotifyTransformChangedWithHierarchyMessages(uint32_t flags)
{
    Hierarchy()->SendTransformChanged(Slot(), flags);
    if (flags & kParentChanged)
    {
        if (GameObject* go = GetGameObjectPtr())
            go->RefreshActivation();
        SendMessageToHierarchy(kOnTransformParentChanged);
    }
    else if ((flags & kSiblingOrderChanged) && m_Father != nullptr)
        SendToGameObject(m_Father, kOnTransformChildrenChanged);
}

// ---- Sibling order -------------------------------------------------------------------------------------

void Transform::SetSiblingIndex(int32_t index, bool notify)
{
    if (m_Father == nullptr)
        return;
    TransformComList& siblings = m_Father->m_Children;
    int32_t n = int32_t(siblings.size());
    // Clamped first, so that asking the last child to go last changes nothing and tells no one.
    if (index < 0 || index > n - 1)
        index = n - 1;
    if (siblings[size_t(index)] == this)
        return;
    // index is the place in the finished list. Moving A in A B C D to 2 leaves B C D after the
    // erase and B C A D after the insert.
    siblings.erase(siblings.begin() + m_Father->FindChildEntry(this));
    siblings.insert(siblings.begin() + index, this);
    MarkTransformStructureChanged();

    TransformHierarchy* h = m_Access.hierarchy;
    if (h != nullptr)
    {
        int32_t slot = Slot();
        int32_t last = h->GetLastDescendant(slot);
        int32_t after;
        // The run must follow the slot that ends the previous sibling's subtree, reached by taking
        // last children down to a leaf. A first child comes right behind its father.
        if (index > 0)
        {
            const Transform* previous = siblings[size_t(index - 1)];
            while (!previous->m_Children.empty())
                previous = previous->m_Children.back();
            after = int32_t(previous->m_Access.index);
        }
        else
            after = int32_t(m_Father->m_Access.index);
        h->UnlinkRun(slot, last);
        h->InsertRunAfter(after, slot, last);
    }
    if (!notify || h == nullptr)
        return;
    DispatchChildrenChanged(m_Father);
    h->SetSubtreeChanged(Slot(), TransformChangeDispatch::Get().GetInterestMask(kTransformSiblingOrderChange));
    h->SendTransformChanged(Slot(), kSiblingOrderChanged);
    SendToGameObject(m_Father, kOnTransformChildrenChanged);
}

// Null puts the transform first; a transform under another father is ignored.
void Transform::MoveAfterSibling(Transform* other, bool notify)
{
    if (m_Father == nullptr)
        return;
    if (other == nullptr)
    {
        SetSiblingIndex(0, notify);
        return;
    }
    if (other->m_Father != m_Father || other == this || other->IsChildOf(this))
        return;
    int32_t j = int32_t(m_Father->FindChildEntry(other));
    int32_t k = int32_t(m_Father->FindChildEntry(this));
    // Taking this transform out shifts later siblings down by one. In A B C D, D after A has j=0,
    // k=3 and goes to 1; A after C has j=2, k=0 and goes to 2, giving B C A D.
    SetSiblingIndex(j < k ? j + 1 : j, notify);
}

int32_t Transform::GetSiblingIndex() const
{
    return m_Father == nullptr ? 0 : int32_t(m_Father->FindChildEntry(this));
}

Transform* Transform::GetPreviousSibling() const
{
    if (m_Father == nullptr)
        return nullptr;
    size_t at = m_Father->FindChildEntry(this);
    return at == 0 || at >= m_Father->m_Children.size() ? nullptr : m_Father->m_Children[at - 1];
}

size_t Transform::FindChildEntry(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i] == child)
            return i;
    return m_Children.size();
}

// ---- Queries ------------------------------------------------------------------------------------------

namespace
{
// Data not yet checked may hold a loop of father links, and the walks up below may run before the
// check. Each keeps a second pointer that climbs two fathers for each of the walk's one: on a
// chain it reaches the end first, inside a loop it meets the walk, which then stops instead of
// going round for ever.
const Transform* TwoFathersUp(const Transform* t)
{
    if (t != nullptr)
        t = t->GetParent();
    return t != nullptr ? t->GetParent() : nullptr;
}
}

Transform& Transform::GetRoot()
{
    Transform* t = this;
    const Transform* ahead = this;
    // On a chain A, B, C, ahead is at C when t is at B, and null when t reaches C. In a loop of A
    // and B they meet at A after two steps.
    while (t->m_Father != nullptr)
    {
        t = t->m_Father;
        ahead = TwoFathersUp(ahead);
        // A loop has no top: the transform itself stands for it.
        if (ahead == t)
            return *this;
    }
    return *t;
}

int32_t Transform::GetDepth() const
{
    int32_t depth = 0;
    const Transform* ahead = this;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
    {
        ++depth;
        ahead = TwoFathersUp(ahead);
        if (ahead == t)
            break;
    }
    return depth;
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform* other) const
{
    if (other == nullptr)
        return false;
    const Transform* ahead = this;
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
    {
        if (t == other)
            return true;
        ahead = TwoFathersUp(ahead);
        // ahead is compared with the next step of the walk. At the top both are null, so an
        // ordinary chain ends here too.
        if (ahead == t->m_Father)
            return false;
    }
    return false;
}

namespace
{
// segment may run on into the rest of a path, so the lengths are compared first: for "Arm/Hand"
// only a name of three bytes reaches memcmp.
bool NameEquals(const Transform& t, const char* segment, size_t length)
{
    const char* name = t.GetName();
    return std::strlen(name) == length && std::memcmp(name, segment, length) == 0;
}

struct NestingGuard
{
    NestingGuard() { ++s_FindByPathNesting; }
    ~NestingGuard() { --s_FindByPathNesting; }
};
}

Transform* Transform::FindByPath(const char* path, bool skipInactive)
{
    NestingGuard guard;
    if (s_FindByPathNesting > kMaxFindByPathNesting)
        return nullptr;
    // Also reached with what follows a trailing slash: "Arm/" finds the same transform as "Arm".
    if (*path == '\0')
        return this;
    if (*path == '/')
        return FindRootTransformByPath(path);
    const char* end = std::strchr(path, '/');
    size_t length = end != nullptr ? size_t(end - path) : std::strlen(path);
    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        if (end == nullptr || m_Father == nullptr)
            return m_Father;
        return m_Father->FindByPath(end + 1, false);
    }
    // Siblings may share a name: if the rest isn't found below the first "Arm", the next one is
    // tried. skipInactive holds for this level only, as deeper calls pass false.
    for (Transform* child : m_Children)
    {
        if (skipInactive && (child->GetGameObjectPtr() == nullptr || !child->GetGameObjectPtr()->IsActive()))
            continue;
        if (!NameEquals(*child, path, length))
            continue;
        if (end == nullptr)
            return child;
        if (Transform* found = child->FindByPath(end + 1, false))
            return found;
    }
    return nullptr;
}

// Looks at the transform itself first, then depth-first. Children are pushed last to first, so the
// first child is popped next and the earliest match in tree order wins.
Transform* Transform::FindDescendantByName(const char* name)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(this);
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        if (std::strcmp(t->GetName(), name) == 0)
            return t;
        for (size_t i = t->m_Children.size(); i-- > 0;)
            pending.push_back(t->m_Children[i]);
    }
    return nullptr;
}

Transform* FindRootTransformByPath(const char* path)
{
    bool rootOnly = *path == '/';
    if (rootOnly)
        ++path;
    if (*path == '\0')
        return nullptr;
    GameObjectManager* manager = GetGameObjectManager();
    if (manager == nullptr)
        return nullptr;
    const char* end = std::strchr(path, '/');
    size_t length = end != nullptr ? size_t(end - path) : std::strlen(path);
    for (GameObjectListNode* head : {&manager->taggedNodes, &manager->untaggedNodes})
    {
        for (GameObjectListNode* node = head->next; node != nullptr && node != head; node = node->next)
        {
            GameObject* go = node->owner;
            const char* name = go->GetName();
            if (std::strlen(name) != length || std::memcmp(name, path, length) != 0)
                continue;
            Transform* t = go->QueryTransform();
            if (t == nullptr || (rootOnly && t->GetParent() != nullptr))
                continue;
            if (end == nullptr)
                return t;
            if (Transform* found = t->FindByPath(end + 1, true))
                return found;
        }
    }
    return nullptr;
}

void AppendTransformPathComponent(core::string& path, const char* name)
{
    if (!path.empty())
        path.push_back('/');
    path.append(name);
}

core::string BuildTransformPath(const Transform& transform, const Transform* root)
{
    // The chain grows as needed: a fixed room would drop the names of deep transforms.
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    // A null root, or one that isn't above transform, gives the path from the topmost transform,
    // its name included.
    for (const Transform* t = &transform; t != nullptr && t != root; t = t->GetParent())
        chain.push_back(t);
    core::string path;
    (void)path.reserve(512);
    // Entry 0 is the transform itself, added after the loop without a slash. For root, A, B, C the
    // chain is C, B, A, which writes "A/", "B/" and then "C".
    for (size_t i = chain.size(); i-- > 1;)
    {
        path.append(chain[i]->GetName());
        path.push_back('/');
    }
    if (!chain.empty())
        path.append(transform.GetName());
    return path;
}
