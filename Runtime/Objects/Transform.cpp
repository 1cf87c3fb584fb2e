#include "Runtime/Objects/Transform.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformStructureStamp.h"
#include "Runtime/Objects/SceneRootHooks.h"
#include "Runtime/Transfer/Transfer.h"
#include <cmath>
#include <cstring>

namespace
{
int32_t s_HasChangedSystem = -1;

void InitializeTransformClass()
{
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    if (s_HasChangedSystem == -1)
        s_HasChangedSystem = dispatch.RegisterSystem(kTransformPositionChange | kTransformRotationChange | kTransformScaleChange);
    dispatch.SetQueueExemptMask(Transform::GetHasChangedMask());
}

void CleanupTransformClass()
{
    TransformChangeDispatch::Get().UnregisterSystem(s_HasChangedSystem);
}

bool HandlesTransformChanged(const Transform& t)
{
    GameObject* go = t.GetGameObjectPtr();
    return go != nullptr && go->WillHandleMessage(kOnTransformChanged);
}
}

IMPLEMENT_OBJECT_CLASS(Transform, {.persistentTypeID = 4, .awakeQueueList = kAwakeQueueTransforms,
                                   .callbacks = {.initialize = InitializeTransformClass, .cleanup = CleanupTransformClass}})
IMPLEMENT_TRANSFERS(Transform)

namespace
{
// The meta flag the stored local values carry in the type tree.
const TransferMetaFlags kLocalValueFieldFlag = 0x200000;

// An infinity or a NaN (all exponent bits set) becomes 0.
float FiniteOrZero(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : value;
}
}

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The block holds the live values; the fields are their staging copy.
    if constexpr (TransferFunction::kIsWriting)
        SyncSerializedTRS();
    const bool links = !transfer.HasFlag(kIgnoreHierarchyLinks);
    // Links read into a tree that has a block would leave the block describing another tree:
    // the tree leaves it (values written back) and awakening builds it again.
    if constexpr (TransferFunction::kIsReading)
        if (links)
            ReleaseHierarchyWithWriteBack();
    TRANSFER_WITH_FLAGS(m_LocalRotation, kLocalValueFieldFlag);
    TRANSFER_WITH_FLAGS(m_LocalPosition, kLocalValueFieldFlag);
    TRANSFER_WITH_FLAGS(m_LocalScale, kLocalValueFieldFlag);
    if (links)
    {
        // The stream aligns after the children's "Array", inside "m_Children".
        AlignedInside<TransformComList> children{m_Children};
        transfer.Transfer(children, "m_Children", kHideInEditorMask | kStrongPPtrMask);
        TRANSFER_WITH_FLAGS(m_Father, kHideInEditorMask);
    }
    if constexpr (TransferFunction::kIsReading)
        if (!m_Access.IsNull())
            ApplySerializedTRS();
}

int32_t Transform::GetHasChangedSystem()
{
    return s_HasChangedSystem;
}

uint64_t Transform::GetHasChangedMask()
{
    return s_HasChangedSystem < 0 ? 0 : uint64_t(1) << s_HasChangedSystem;
}

Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Access(TransformAccess::Null())
    , m_Father(nullptr)
    , m_LocalRotation(Quaternionf::Identity())
    , m_LocalPosition(0.0f, 0.0f, 0.0f)
    , m_LocalScale(1.0f, 1.0f, 1.0f)
    , m_Children(label)
{
}

Transform::~Transform()
{
    DetachFromTreeForDestroy();
}

void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::Identity();
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
}

void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The children read with the object may differ from those it had.
    MarkTransformStructureChanged();
    Super::AwakeFromLoad(mode);
    EnsureHierarchy();
    TransformHierarchy* h = m_Access.hierarchy;
    h->SetWantsChangedMessage(Slot(), HandlesTransformChanged(*this));
    if (mode == kDefaultAwakeFromLoad)
    {
        h->SetLocalTRS(Slot(), m_LocalPosition, m_LocalRotation, m_LocalScale);
        h->SetSubtreeChanged(Slot(), h->positionInterest | h->rotationInterest | h->scaleInterest);
        h->SendTransformChanged(Slot(), kPositionChanged | kRotationChanged | kScaleChanged | kAwakenedAtRunTime);
        TransformChangeDispatch::Get().QueueHierarchy(m_Access.hierarchy);
    }
    // The scene system keeps its root list free of duplicates.
    SceneRootHooks& hooks = GetSceneRootHooks();
    if (m_Father == nullptr && !IsPersistent() && hooks.becameRoot != nullptr)
        hooks.becameRoot(*this, nullptr);
}

// ---- Consistency after loading ----------------------------------------------------------------------

void Transform::CheckConsistency()
{
    MarkTransformStructureChanged();
    Super::CheckConsistency();
    float* values[10] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                         &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z,
                         &m_LocalScale.x, &m_LocalScale.y, &m_LocalScale.z};
    for (float* v : values)
        *v = FiniteOrZero(*v);
    Quaternionf& q = m_LocalRotation;
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 1e-5f)
        q = Quaternionf::Identity();
    else
        q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);

    // Loaded data can make the father chain loop (A's father B, B's father A); building the block
    // would then climb fathers forever. The loop is cut where the walk up from here meets itself.
    if (Transform* loop = FindFatherLoop())
        loop->CutLoopingFatherLink();
    EnsureListedByFather();
    RepairChildren();
}

void Transform::CutLoopingFatherLink()
{
    ErrorStringObject("CheckConsistency: Transform father chain loops back to itself; detached it from its father", GetInstanceID());
    size_t at = m_Father->FindChildEntry(this);
    if (at < m_Father->m_Children.size())
        m_Father->m_Children.erase(m_Father->m_Children.begin() + at);
    m_Father = nullptr;
}

void Transform::EnsureListedByFather()
{
    if (m_Father != nullptr && m_Father->FindChildEntry(this) >= m_Father->m_Children.size())
        m_Father->m_Children.push_back(this);
}

namespace
{
// Father-loop walks are numbered. Within a pass, a transform stamped by an earlier walk of the
// pass is known to lead to a chain's end: every walk ends at a root, or cuts the loop it found,
// which leaves everything it passed leading to one. Zero: no pass is running.
uint64_t s_LastFatherWalk = 0;
uint64_t s_PassFirstWalk = 0;
}

Transform::LoopScanPass::LoopScanPass()
    : m_PreviousFirstWalk(s_PassFirstWalk)
{
    s_PassFirstWalk = s_LastFatherWalk + 1;
}

Transform::LoopScanPass::~LoopScanPass()
{
    s_PassFirstWalk = m_PreviousFirstWalk;
}

Transform* Transform::FindFatherLoop()
{
    const uint64_t walk = ++s_LastFatherWalk;
    for (Transform* t = this; t != nullptr; t = t->m_Father)
    {
        if (t->m_FatherWalkStamp == walk)
            return t;
        if (s_PassFirstWalk != 0 && t->m_FatherWalkStamp >= s_PassFirstWalk)
            return nullptr;
        t->m_FatherWalkStamp = walk;
    }
    return nullptr;
}

void Transform::RepairChildren()
{
    size_t i = 0;
    while (i < m_Children.size())
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removed = false;
        for (size_t j = m_Children.size(); j-- > i + 1;)
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
        if (removed)
            ErrorStringObject("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent", child->GetInstanceID());
        ++i;
    }
}

void Transform::RemoveFromParentForDestroy(int32_t mode)
{
    MarkTransformStructureChanged();
    TransformHierarchy* h = m_Access.hierarchy;
    if (h != nullptr)
    {
        if (mode == 1)
            TransformHierarchyChangeDispatch::Get().DispatchSelfAndAllChildren(h, m_Access.index, kHierarchyWillDestroy);
        h->ReleaseTransformId(Slot());
    }
    Transform* father = m_Father;
    if (father == nullptr)
        return;
    size_t at = father->FindChildEntry(this);
    if (at < father->m_Children.size())
        father->m_Children.erase(father->m_Children.begin() + at);
    if (mode != 1)
        return;
    m_Father = nullptr;
    if (h != nullptr)
    {
        // The subtree keeps a block of its own until it is deleted, so that no transform of it
        // points into slots its former tree gives to others.
        int32_t slot = Slot();
        int32_t n = h->deepChildCount[slot];
        int32_t last = h->GetLastDescendant(slot);
        int32_t fatherSlot = h->parentIndices[slot];
        TransformHierarchy* own = TransformHierarchy::Create(uint32_t(n), GetMemoryLabel());
        h->CopySubtreeToNewBlock(slot, *own, 0, false);
        h->UnlinkRun(slot, last);
        h->PushRunToFreeList(slot, last);
        for (int32_t s = slot, k = 0; k < n && s != -1; ++k, s = h->nextIndices[s])
            h->mainThreadTransforms[s] = nullptr;
        h->AddToDeepChildCount(fatherSlot, -n);
        own->UpdateBackLinks(0);
        TransformHierarchyChangeDispatch::Get().DispatchSelfAndParents(h, fatherSlot, kHierarchyChildrenChanged);
    }
    if (GameObject* go = father->GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(kOnTransformChildrenChanged, data);
    }
}

void Transform::MainThreadCleanup()
{
    SceneRootHooks& hooks = GetSceneRootHooks();
    if (m_Father == nullptr && hooks.leftRoots != nullptr)
        hooks.leftRoots(*this);
    DetachFromTreeForDestroy();
    Super::MainThreadCleanup();
}

uint32_t Transform::GetSupportedMessages()
{
    if (!HandlesTransformChanged(*this) || !kOnTransformChanged.HasOption(MessageOptionInSupportedMask) || kOnTransformChanged.messageIndex < 0)
        return 0;
    return 1u << kOnTransformChanged.messageIndex;
}

void Transform::SupportedMessagesDidChange(uint32_t mask)
{
    if (m_Access.IsNull() || kOnTransformChanged.messageIndex < 0)
        return;
    m_Access.hierarchy->SetWantsChangedMessage(Slot(), (mask >> kOnTransformChanged.messageIndex) & 1u);
}

// Whatever way a transform goes, the transforms that stay alive keep consistent links: a leaf
// gives its slot back to the block; a transform with children leaves its tree without a block
// (values written back), its children become roots, and the trees rebuild their blocks on demand.
void Transform::DetachFromTreeForDestroy()
{
    MarkTransformStructureChanged();
    TransformHierarchy* h = m_Access.hierarchy;
    if (h != nullptr)
    {
        if (!m_Children.empty())
            ReleaseHierarchyWithWriteBack();
        else if (m_Father != nullptr)
        {
            int32_t slot = Slot();
            int32_t father = h->parentIndices[slot];
            h->ReleaseTransformId(slot);
            h->UnlinkRun(slot, slot);
            h->PushRunToFreeList(slot, slot);
            h->AddToDeepChildCount(father, -1);
            h->mainThreadTransforms[slot] = nullptr;
            TransformHierarchyChangeDispatch::Get().DispatchSelfAndParents(h, father, kHierarchyChildrenChanged);
        }
        else
        {
            h->ReleaseTransformId(Slot());
            TransformHierarchy::Destroy(h);
        }
        m_Access = TransformAccess::Null();
    }
    if (m_Father != nullptr)
    {
        size_t at = m_Father->FindChildEntry(this);
        if (at < m_Father->m_Children.size())
            m_Father->m_Children.erase(m_Father->m_Children.begin() + at);
        m_Father = nullptr;
    }
    for (Transform* child : m_Children)
        if (child != nullptr && child->m_Father == this)
            child->m_Father = nullptr;
    m_Children.clear();
}

// ---- Hierarchy block ------------------------------------------------------------------------------

TransformHierarchy* Transform::Hierarchy()
{
    EnsureHierarchy();
    return m_Access.hierarchy;
}

int32_t Transform::GetHierarchyCount()
{
    return Hierarchy()->deepChildCount[0];
}

int32_t Transform::GetHierarchyCapacity()
{
    return int32_t(Hierarchy()->capacity);
}

uint32_t Transform::GetLastDescendantIndex()
{
    const Transform* t = this;
    while (!t->m_Children.empty())
        t = t->m_Children.back();
    EnsureHierarchy();
    return t->m_Access.index;
}

void Transform::EnsureHierarchy()
{
    if (m_Access.hierarchy == nullptr)
        RebuildHierarchy();
}

namespace
{
// A hierarchy can be built while loaded links are still unrepaired (an awake started from the
// consistency pass itself): only a child that exists and names this transform as its father
// belongs to the tree. The repair removes the others from the list later.
bool IsLinkedChild(const Transform& parent, const Transform* child)
{
    return child != nullptr && child->GetParent() == &parent;
}
}

uint32_t Transform::CountTree() const
{
    // Iterative: a chain of any depth is counted without growing the call stack.
    dynamic_array<const Transform*> pending(kMemTempAlloc);
    pending.push_back(this);
    uint32_t count = 0;
    while (!pending.empty())
    {
        const Transform* t = pending.back();
        pending.pop_back();
        ++count;
        for (const Transform* child : t->m_Children)
            if (IsLinkedChild(*t, child))
                pending.push_back(child);
    }
    return count;
}

// Numbers the tree under this (root) transform into the block in depth-first pre-order, children
// in list order, taking each transform's values from its old block or from its serialized fields.
void Transform::NumberTree(TransformHierarchy& block)
{
    MarkTransformStructureChanged();
    struct Pending
    {
        Transform* transform;
        int32_t parentSlot;
    };
    dynamic_array<Pending> pending(kMemTempAlloc);
    pending.push_back(Pending{this, -1});
    int32_t next = 0;
    const uint64_t hasChanged = GetHasChangedMask();
    while (!pending.empty())
    {
        Pending item = pending.back();
        pending.pop_back();
        Transform* t = item.transform;
        int32_t s = next++;
        TransformAccess old = t->m_Access;
        t->m_Access = TransformAccess{&block, uint32_t(s)};
        block.parentIndices[s] = item.parentSlot;
        block.mainThreadTransforms[s] = t;
        block.pendingChangeFlags[s] = 0;
        block.deepChildCount[s] = 1;
        if (old.hierarchy != nullptr)
        {
            const TransformHierarchy& o = *old.hierarchy;
            int32_t os = int32_t(old.index);
            block.localTransforms[s] = o.localTransforms[os];
            block.localTransformType[s] = o.localTransformType[os];
            block.SetWantsChangedMessage(s, o.WantsChangedMessage(os));
            block.changedBits[s] = o.changedBits[os];
            block.interestBits[s] = o.interestBits[os];
            block.hierarchySystemInterest[s] = o.hierarchySystemInterest[os];
            block.allocatedId[s] = o.allocatedId[os];
        }
        else
        {
            block.SetLocalTRS(s, t->m_LocalPosition, t->m_LocalRotation, t->m_LocalScale);
            block.SetWantsChangedMessage(s, HandlesTransformChanged(*t));
            block.changedBits[s] = hasChanged;
            block.interestBits[s] = hasChanged;
            block.hierarchySystemInterest[s] = 0;
            block.allocatedId[s] = -1;
        }
        block.combinedChangedMask |= block.changedBits[s];
        for (size_t i = t->m_Children.size(); i-- > 0;)
            if (IsLinkedChild(*t, t->m_Children[i]))
                pending.push_back(Pending{t->m_Children[i], s});
    }
    // Pre-order numbering puts every slot after its parent: one backward pass sums the subtrees.
    for (int32_t s = next - 1; s > 0; --s)
        block.deepChildCount[block.parentIndices[s]] += block.deepChildCount[s];
}

void Transform::RebuildHierarchy()
{
    // An awake started while loaded links are still being repaired can get here before the
    // repair reached this transform's ancestors. The tree must contain this transform and the
    // walk to its root must end: a father chain that loops is cut where the walk meets itself,
    // and every link up the chain is listed by its father, as the repair would leave them.
    for (;;)
    {
        Transform* slow = this;
        Transform* fast = this;
        while (fast->m_Father != nullptr && fast->m_Father->m_Father != nullptr)
        {
            fast = fast->m_Father->m_Father;
            slow = slow->m_Father;
            if (fast == slow)
                break;
        }
        if (fast->m_Father == nullptr || fast->m_Father->m_Father == nullptr)
            break;
        slow->CutLoopingFatherLink();
    }
    for (Transform* t = this; t->m_Father != nullptr; t = t->m_Father)
        t->EnsureListedByFather();

    Transform& root = GetRoot();
    uint32_t count = root.CountTree();
    TransformHierarchy* old = root.m_Access.hierarchy;
    TransformHierarchy* block = TransformHierarchy::Create(count, root.GetMemoryLabel());
    block->SplitFreeListAfter(int32_t(count) - 1);
    root.NumberTree(*block);
    TransformChangeDispatch::Get().QueueHierarchy(block);
    TransformHierarchy::Destroy(old);
    TransformHierarchyChangeDispatch::Get().DispatchSelfAndAllChildren(block, 0, kHierarchyAccessChanged);
}

void Transform::SetHierarchyCapacity(uint32_t capacity)
{
    TransformHierarchy* old = Hierarchy();
    if (old->capacity == capacity)
        return;
    TransformHierarchy* block = TransformHierarchy::Create(capacity, GetRoot().GetMemoryLabel());
    old->CopySubtreeToNewBlock(0, *block, 0, false);
    block->UpdateBackLinks(0);
    TransformHierarchy::Destroy(old);
    TransformChangeDispatch::Get().QueueHierarchy(block);
    TransformHierarchyChangeDispatch::Get().DispatchSelfAndAllChildren(block, 0, kHierarchyAccessChanged);
}

void Transform::EnsureHierarchyCapacity(uint32_t extra)
{
    TransformHierarchy* h = Hierarchy();
    uint32_t needed = extra + uint32_t(h->deepChildCount[0]);
    if (h->capacity < needed)
        SetHierarchyCapacity(2 * needed);
}

void Transform::SyncSerializedTRS()
{
    if (m_Access.IsNull())
        return;
    const TransformTRS& trs = m_Access.hierarchy->localTransforms[Slot()];
    m_LocalPosition = trs.position;
    m_LocalRotation = trs.rotation;
    m_LocalScale = trs.scale;
}

void Transform::ApplySerializedTRS()
{
    Hierarchy()->SetLocalTRS(Slot(), m_LocalPosition, m_LocalRotation, m_LocalScale);
}

void Transform::ReleaseHierarchyWithWriteBack()
{
    MarkTransformStructureChanged();
    TransformHierarchy* h = m_Access.hierarchy;
    if (h == nullptr)
        return;
    for (int32_t s = 0; s != -1; s = h->nextIndices[s])
    {
        Transform* t = h->mainThreadTransforms[s];
        if (t == nullptr)
            continue;
        t->SyncSerializedTRS();
        t->m_Access = TransformAccess::Null();
    }
    TransformHierarchy::Destroy(h);
}

void Transform::ReleaseHierarchyForDestroy()
{
    TransformHierarchy* h = m_Access.hierarchy;
    if (h == nullptr)
        return;
    // Deepest first, as the transforms themselves are destroyed.
    dynamic_array<int32_t> slots(kMemTempAlloc);
    for (int32_t s = 0; s != -1; s = h->nextIndices[s])
        slots.push_back(s);
    for (size_t k = slots.size(); k-- > 0;)
        h->ReleaseTransformId(slots[k]);
    ReleaseHierarchyWithWriteBack();
}

void Transform::CopySerializedTRSFrom(const Transform& source)
{
    m_LocalPosition = source.m_LocalPosition;
    m_LocalRotation = source.m_LocalRotation;
    m_LocalScale = source.m_LocalScale;
}

// ---- Block operations that reach the Transform objects ----------------------------------------------

void TransformHierarchy::UpdateBackLinks(int32_t slot)
{
    MarkTransformStructureChanged();
    int32_t s = slot;
    for (int32_t k = deepChildCount[slot]; k > 0; --k, s = nextIndices[s])
    {
        Transform* t = mainThreadTransforms[s];
        t->m_Access = TransformAccess{this, uint32_t(s)};
        parentIndices[s] = t->m_Father != nullptr ? int32_t(t->m_Father->m_Access.index) : -1;
    }
}

void TransformHierarchy::SendTransformChanged(int32_t slot, uint32_t flags)
{
    pendingChangeFlags[slot] |= uint8_t(flags & kPendingFlagsMask);
    int32_t count = deepChildCount[slot];
    int32_t s = nextIndices[slot];
    for (int32_t k = 1; k < count; ++k, s = nextIndices[s])
    {
        uint8_t own = pendingChangeFlags[s];
        uint8_t merged = uint8_t(own | pendingChangeFlags[parentIndices[s]] | kPositionChanged | kParentTransformChanged);
        pendingChangeFlags[s] = own != 0 ? uint8_t(merged & ~kParentTransformChanged) : merged;
    }

    // Receivers are remembered by instance id: a receiver may destroy other transforms, and the
    // ones gone by then are skipped.
    struct Receiver
    {
        InstanceID transform;
        int32_t flags;
    };
    const int32_t kStackReceivers = 124;
    Receiver stackList[kStackReceivers];
    dynamic_array<Receiver> heapList(kMemTempAlloc);
    Receiver* list = stackList;
    if (count > kStackReceivers)
    {
        heapList.resize_uninitialized(size_t(count));
        list = heapList.data();
    }
    int32_t receivers = 0;
    s = slot;
    for (int32_t k = 0; k < count; ++k, s = nextIndices[s])
    {
        if (WantsChangedMessage(s) && mainThreadTransforms[s] != nullptr)
            list[receivers++] = Receiver{mainThreadTransforms[s]->GetInstanceID(), int32_t(pendingChangeFlags[s] | flags)};
        pendingChangeFlags[s] = 0;
    }
    for (int32_t i = 0; i < receivers; ++i)
    {
        Object* o = FindObjectInIdMap(list[i].transform);
        GameObject* go = o != nullptr && o->Is<Transform>() ? static_cast<Transform*>(o)->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        MessageData data(GetIntMessageParameterType(), list[i].flags);
        go->SendMessageAny(kOnTransformChanged, data);
    }
}
