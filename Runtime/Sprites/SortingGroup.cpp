/*
 * Gives the renderers below a sorting group one shared group index and consecutive positions, so
 * the hierarchy sorts as a unit. Changes go through Refresh, which marks the group that has to be
 * rebuilt or, when no active group is left above, ungroups the hierarchy at once. Update later
 * calls Rebuild on a dirty group, which climbs to the outermost active group, stamps each renderer
 * entry with its nearest group's index, then numbers everything recursively. The stamps are
 * working data: numbering reads them to find each level's members and replaces them with the
 * outermost index. Registry, dirty flag and manager index tie the steps together.
 */
#include "Runtime/Sprites/SortingGroup.h"

#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Sprites/SortingGroupRegistry.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(SortingGroup, {.persistentTypeID = 210, .awakeQueueList = kAwakeQueueSortingGroups,
                                      .callbacks = {.initialize = SortingGroup::InitializeClass, .cleanup = SortingGroup::CleanupClass}})
IMPLEMENT_TRANSFERS(SortingGroup)

namespace
{
const char kInvalidLayerError[] = "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).";
// Stays -1 until InitializeClass registers the callback; SetHierarchyInterest does nothing while
// it is negative.
int32_t s_HierarchySystem = -1;

// Refreshes the groups whose own game object was reparented, so that each looks for its enclosing
// group anew. A slot of the hierarchy's transform table can be null, as can its game object, and
// both are skipped.
void OnHierarchyChanged(const TransformAccess* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = transforms[i].hierarchy->mainThreadTransforms[transforms[i].index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (SortingGroup* group = go != nullptr ? go->QueryComponent<SortingGroup>() : nullptr)
            group->Refresh();
    }
}

void SetHierarchyInterest(SortingGroup& group, bool interested)
{
    Transform* transform = group.GetGameObjectPtr() != nullptr ? group.GetGameObject().QueryTransform() : nullptr;
    if (transform != nullptr && s_HierarchySystem >= 0)
        transform->SetHierarchySystemInterested(s_HierarchySystem, interested);
}

// The search is made by T's type, which is what makes the static_cast of each result valid.
template<class T>
void CollectInChildren(GameObject& go, dynamic_array<T*>& out)
{
    dynamic_array<Component*, 16> found(kMemTempAlloc);
    CollectComponentsInChildren(go, T::GetTypeStatic(), found);
    out.reserve(found.size());
    for (Component* component : found)
        out.push_back(static_cast<T*>(component));
}

// Resets the position along with the group index, so no number from an earlier rebuild stays in
// the entry.
void UngroupRenderers(const dynamic_array<Renderer*>& renderers)
{
    for (Renderer* renderer : renderers)
        for (int32_t entry = 0; entry < renderer->GetSortingEntryCount(); ++entry)
        {
            renderer->SetSortingEntryGroupIndex(kNoSortingGroup, entry);
            renderer->SetSortingEntryGroupOrder(0, entry);
        }
}

// One thing to be placed at a level: a single renderer entry or a whole nested group. isGroup
// tells which type object has to be cast back to.
struct SortingItem
{
    void* object;
    // The sorting key; a renderer entry's position once it is handed out.
    uint32_t key;
    // The entry's index within its renderer; 0 for a group, where it is not read.
    int32_t entry;
    bool isGroup;
};

// The group index is the top 20 bits of the entry data, and the low 32 bits are the sorting key.
// For 0x0000500780008001 the upper word is 0x00005007, which shifted by 12 gives group 5.
uint32_t EntryGroupIndex(uint64_t data)
{
    return uint32_t(data >> 32) >> 12;
}
}

SortingGroup::SortingGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

SortingGroup::~SortingGroup() = default;

void SortingGroup::InitializeClass()
{
    s_HierarchySystem = TransformHierarchyChangeDispatch::Get().RegisterSystem(kHierarchyParentChanged, &OnHierarchyChanged);
}

void SortingGroup::CleanupClass()
{
    TransformHierarchyChangeDispatch::Get().UnregisterSystem(s_HierarchySystem);
}

template<class TransferFunction>
void SortingGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_SortingLayerID);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kHideInEditorMask);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Align();
}

// ---- Lifecycle -------------------------------------------------------------------------------------

void SortingGroup::AddToManager()
{
    // Registration comes before Refresh because IsActive is false while m_ManagerIndex is
    // kNoSortingGroup, and Refresh would then treat the group as switched off.
    if (SortingGroupRegistry* registry = GetSortingGroupRegistry())
        registry->Add(*this);
    Refresh();
    SetHierarchyInterest(*this, true);
}

void SortingGroup::RemoveFromManager()
{
    SetHierarchyInterest(*this, false);
    // Refresh runs before the registry lets go of the group, since it recognises nested groups by
    // comparing their enclosing index with m_ManagerIndex. Unqueue has to follow it, as Refresh
    // can queue this group.
    Refresh();
    if (SortingGroupRegistry* registry = GetSortingGroupRegistry())
    {
        registry->Remove(*this);
        registry->Unqueue(*this);
    }
}

void SortingGroup::MainThreadCleanup()
{
    // Only the registry's references are dropped here, before the base class cleans up; the
    // hierarchy is not regrouped.
    if (SortingGroupRegistry* registry = GetSortingGroupRegistry())
    {
        registry->Remove(*this);
        registry->Unqueue(*this);
    }
    Super::MainThreadCleanup();
}

void SortingGroup::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    // Disabling first makes IsActive false, so Refresh takes its inactive path and hands the
    // renderers to an outer group or ungroups them while the game object can still be reached.
    if (GetEnabled() && GetGameObjectPtr() != nullptr)
    {
        SetEnabled(false);
        Refresh();
    }
}

void SortingGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode == kDefaultAwakeFromLoad || (mode & 0x14) != 0)
        Refresh();
}

void SortingGroup::SmartReset()
{
    Super::SmartReset();
    m_SortingLayerID = 0;
    m_SortingLayer = 0;
    m_SortingOrder = 0;
    Refresh();
}

void SortingGroup::Update()
{
    // A queued group may already be done: rebuilding an outer group clears the flags of the active
    // groups it numbers, and this test then skips the repeated work.
    if (IsDirty())
        Rebuild();
}

// ---- Properties ------------------------------------------------------------------------------------

void SortingGroup::SetSortingLayerID(int32_t id)
{
    TagManager* tags = GetTagManager();
    // Id 0 is accepted even without a tag manager. Any other id needs one that knows it; otherwise
    // the call returns with the layer unchanged.
    const bool valid = id == 0 || (tags != nullptr && tags->IsSortingLayerUniqueIDValid(uint32_t(id)));
    FAIL_RETURN_IF(!valid, "%s", kInvalidLayerError);
    m_SortingLayer = int16_t(tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(id)) : 0);
    Refresh();
}

void SortingGroup::SetSortingLayerName(const char* name)
{
    TagManager* tags = GetTagManager();
    SetSortingLayerID(tags != nullptr ? int32_t(tags->GetSortingLayerUniqueIDFromName(core::string(name))) : 0);
}

int32_t SortingGroup::GetSortingLayerID() const
{
    TagManager* tags = GetTagManager();
    return tags != nullptr ? int32_t(tags->GetSortingLayerUniqueIDFromValue(m_SortingLayer)) : 0;
}

core::string SortingGroup::GetSortingLayerName() const
{
    TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerNameFromValue(m_SortingLayer) : core::string("Default");
}

void SortingGroup::SetSortingOrder(int16_t order)
{
    // An unchanged order returns early, which spares the hierarchy a rebuild.
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    Refresh();
}

uint32_t SortingGroup::GetSortingKey() const
{
    // Adding 0x8000 moves the signed 16-bit range to an unsigned one that sorts the same way, with
    // the layer above the order. Layer 0, order -1 gives 0x80007FFF; layer -1, order 5 gives
    // 0x7FFF8005, which is smaller and so comes first whatever the orders are.
    return (uint32_t(uint16_t(m_SortingLayer + 0x8000)) << 16) | uint32_t(uint16_t(m_SortingOrder + 0x8000));
}

// The flag fills the low byte of the word and the other bits are kept: 0x00000300 becomes
// 0x00000301. Clearing it does not take the group out of the queue; Update ignores a clean group
// instead.
void SortingGroup::SetDirty(bool dirty)
{
    m_SortingGroupWord = (m_SortingGroupWord & ~0xFFu) | (dirty ? 1u : 0u);
    if (dirty)
        if (SortingGroupRegistry* registry = GetSortingGroupRegistry())
            registry->QueueDirty(*this);
}

// The index is tested as well because it is what gets written into renderer entries, where
// kNoSortingGroup means ungrouped.
bool SortingGroup::IsActive() const
{
    return GetEnabled() && IsAddedToManager() && m_ManagerIndex != kNoSortingGroup;
}

// ---- Grouping --------------------------------------------------------------------------------------

SortingGroup* SortingGroup::FindEnclosingActiveGroup(GameObject& start)
{
    GameObject* go = &start;
    while (go != nullptr)
    {
        SortingGroup* group = static_cast<SortingGroup*>(GetComponentInParent(*go, SortingGroup::GetTypeStatic()));
        if (group == nullptr || group->IsActive())
            return group;
        // An inactive group is passed over by going on from the parent of its game object;
        // searching from the same object again could find the same group and never end.
        Transform* transform = group->GetGameObject().QueryTransform();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        go = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

// Has three outcomes. An active group queues itself; an inactive one below an active group queues
// that group, whose rebuild takes in the renderers; with neither, the hierarchy is ungrouped
// immediately, since no later rebuild would do it.
void SortingGroup::Refresh()
{
    // The old enclosing index may belong to a group that no longer holds this one. A rebuild from
    // above sets it again, while an outermost group keeps kNoSortingGroup.
    SetEnclosingIndex(kNoSortingGroup);
    if (IsActive())
    {
        SetDirty(true);
        return;
    }
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    if (SortingGroup* enclosing = FindEnclosingActiveGroup(*go))
    {
        enclosing->SetDirty(true);
        return;
    }
    // Nothing above holds the hierarchy any more: nested groups become outermost and the rest
    // sorts on its own.
    dynamic_array<SortingGroup*> groups(kMemTempAlloc);
    CollectInChildren(*go, groups);
    for (SortingGroup* group : groups)
        if (group != this && group->GetEnclosingIndex() == m_ManagerIndex)
        {
            group->SetEnclosingIndex(kNoSortingGroup);
            group->SetDirty(true);
        }
    ApplyOwnIndex();
}

void SortingGroup::ApplyOwnIndex()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    // When Refresh calls this the group is inactive, so kNoSortingGroup is what gets written down
    // the hierarchy.
    const uint32_t index = IsActive() ? m_ManagerIndex : kNoSortingGroup;
    SetRendererEntriesGroupIndex(*go, index);
    if (Transform* transform = go->QueryTransform())
        PropagateSortingGroupIndex(*transform, index);
}

// Works on the whole nest, because positions run through all its levels and one group cannot be
// renumbered alone. The search starts at the parent so that the group does not find itself.
void SortingGroup::Rebuild()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    Transform* transform = go->QueryTransform();
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    if (parent != nullptr && parent->GetGameObjectPtr() != nullptr)
        if (SortingGroup* outer = FindEnclosingActiveGroup(*parent->GetGameObjectPtr()))
        {
            // Repeats until nothing active is above: with A holding B holding C, a rebuild of C
            // goes to B and from there to A, which does the work.
            outer->Rebuild();
            return;
        }
    if (!IsActive())
        return;

    // One walk does what giving every active group its own index in turn would, and collects the
    // hierarchy's renderers and groups on the way.
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    dynamic_array<SortingGroup*> groups(kMemTempAlloc);
    const size_t entries = ApplyNearestGroupIndices(*go, m_ManagerIndex, renderers, groups);

    // The clamp keeps the sum from turning negative in the conversion, which would slip past the
    // limit test.
    const int32_t count = int32_t(std::min<size_t>(entries + groups.size(), INT32_MAX));
    if (count > kMaxSortingGroupItems)
    {
        ErrorStringFormat("Number of renderers and sorting groups handled (%d) is greater than the limit (%d), Sorting Group is disabled.", count,
                          kMaxSortingGroupItems);
        // Positions would wrap and nested entries would point at groups without root records:
        // the whole hierarchy sorts ungrouped instead.
        UngroupRenderers(renderers);
        return;
    }
    // Positions start at 1; 0 is the order UngroupRenderers writes.
    AssignSortingGroupOrders(1, m_ManagerIndex, m_ManagerIndex, renderers, groups);
}

// Walks depth first from root with a stack, handing each game object the index of the nearest
// active group above it. Returns the number of renderer entries, not renderers, and appends to
// both lists in walk order, which later decides between equal keys.
size_t ApplyNearestGroupIndices(GameObject& root, uint32_t rootIndex, dynamic_array<Renderer*>& renderers, dynamic_array<SortingGroup*>& groups)
{
    struct Pending
    {
        GameObject* go;
        uint32_t index;
    };
    // The types are told from the game object's component list, so components that are neither
    // (the transforms above all) are never read.
    const RTTI& rendererType = *Renderer::GetTypeStatic();
    const RTTI& groupType = *SortingGroup::GetTypeStatic();
    size_t entries = 0;
    dynamic_array<Pending> pending(kMemTempAlloc);
    pending.push_back(Pending{&root, rootIndex});
    // A wide hierarchy is a long run of game objects, component lists and transforms that are
    // not near each other in memory: the ones a few steps ahead are fetched while this one is
    // looked at.
    const size_t kAhead = 4;
    while (!pending.empty())
    {
        if (pending.size() > 2 * kAhead)
        {
            __builtin_prefetch(pending[pending.size() - 1 - 2 * kAhead].go);
            // This game object's own fields are read to find its component list, which is why it
            // is nearer the top of the stack than the one only being fetched.
            __builtin_prefetch(pending[pending.size() - 1 - kAhead].go->GetComponentContainerInternal().data());
        }
        const Pending item = pending.back();
        pending.pop_back();
        GameObject& go = *item.go;
        uint32_t index = item.index;
        const size_t firstRenderer = renderers.size();
        SortingGroup* own = nullptr;
        for (const ComponentPair& pair : go.GetComponentContainerInternal())
        {
            if (pair.component == nullptr)
                continue;
            const uint32_t type = uint32_t(pair.typeIndex);
            // One unsigned comparison tests both ends of the type range. With a first index of 100
            // and a count of 5, type 103 gives 3 and passes, while type 99 wraps to a huge value
            // and fails.
            if (type - rendererType.runtimeTypeIndex < rendererType.descendantCount)
                renderers.push_back(static_cast<Renderer*>(pair.component));
            else if (type - groupType.runtimeTypeIndex < groupType.descendantCount)
            {
                groups.push_back(static_cast<SortingGroup*>(pair.component));
                own = own != nullptr ? own : groups.back();
            }
        }
        // Handled after the component loop and before the entries are stamped, so renderers on the
        // group's own game object get its index wherever they stand in the component list.
        if (own != nullptr && own->IsActive())
        {
            if (&go != &root)
            {
                own->SetEnclosingIndex(index);
                index = own->GetManagerIndex();
            }
            own->SetDirty(false);
        }
        for (size_t r = firstRenderer; r < renderers.size(); ++r)
        {
            const int32_t count = renderers[r]->GetSortingEntryCount();
            for (int32_t entry = 0; entry < count; ++entry)
                renderers[r]->SetSortingEntryGroupIndex(index, entry);
            entries += size_t(std::max(count, 0));
        }
        Transform* transform = go.QueryTransform();
        // Children are pushed last to first, so the first child is popped first and the lists
        // follow sibling order. A count of 0 ends the loop before i is used.
        for (size_t i = transform != nullptr ? transform->GetChildrenCount() : 0; i-- > 0;)
        {
            if (i >= 2 * kAhead)
                __builtin_prefetch(&transform->GetChild(i - 2 * kAhead));
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                pending.push_back(Pending{child, index});
        }
    }
    return entries;
}

void SetRendererEntriesGroupIndex(GameObject& go, uint32_t index)
{
    for (size_t c = 0; c < go.GetComponentCount(); ++c)
        if (Component* component = go.GetComponentPtrAtIndex(c); component != nullptr && component->Is<Renderer>())
        {
            Renderer& renderer = static_cast<Renderer&>(*component);
            for (int32_t entry = 0; entry < renderer.GetSortingEntryCount(); ++entry)
                renderer.SetSortingEntryGroupIndex(index, entry);
        }
}

// Covers the descendants but not the renderers on the starting game object, which ApplyOwnIndex
// writes itself. A child without a game object is skipped with everything below it.
void PropagateSortingGroupIndex(Transform& transform, uint32_t index)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&transform);
    while (!pending.empty())
    {
        Transform* parent = pending.back();
        pending.pop_back();
        for (size_t i = 0; i < parent->GetChildrenCount(); ++i)
        {
            Transform& child = parent->GetChild(i);
            GameObject* go = child.GetGameObjectPtr();
            if (go == nullptr)
                continue;
            SortingGroup* group = go->QueryComponent<SortingGroup>();
            if (group != nullptr && group->IsActive())
            {
                // An active nested group only learns who encloses it; its renderers keep its own
                // index, so the walk stops there.
                group->SetEnclosingIndex(index);
                continue;
            }
            SetRendererEntriesGroupIndex(*go, index);
            pending.push_back(&child);
        }
    }
}

// Numbers the members of group current from first on and returns the next free position. With
// first 1 and, in key order, a renderer entry, a group of two entries and another entry, the
// positions are 1, 2 for the group, 3 and 4 inside it, then 5, and 6 is returned.
uint32_t AssignSortingGroupOrders(uint32_t first, uint32_t root, uint32_t current, const dynamic_array<Renderer*>& renderers,
                                  const dynamic_array<SortingGroup*>& groups)
{
    dynamic_array<SortingItem> items(kMemTempAlloc);
    items.reserve(renderers.size() + groups.size());
    for (Renderer* renderer : renderers)
    {
        const int32_t count = renderer->GetSortingEntryCount();
        for (int32_t entry = 0; entry < count; ++entry)
        {
            const uint64_t data = renderer->GetSortingEntryData(entry);
            // All members are collected before any nested call, because nested levels rewrite
            // their entries to root, and at the outermost level those would then match current
            // too.
            if (EntryGroupIndex(data) == current)
                items.push_back(SortingItem{renderer, uint32_t(data), entry, false});
        }
    }
    for (SortingGroup* group : groups)
        if (group->GetEnclosingIndex() == current)
            items.push_back(SortingItem{group, group->GetSortingKey(), 0, true});
    // Sorted as one word per item, the key above the item's index.
    dynamic_array<uint64_t> order(kMemTempAlloc);
    order.resize_uninitialized(items.size());
    // The item index in the low half settles equal keys: renderer entries come before groups, and
    // each kind keeps its collection order, although std::sort is not stable.
    for (size_t i = 0; i < items.size(); ++i)
        order[i] = (uint64_t(items[i].key) << 32) | uint64_t(i);
    std::sort(order.begin(), order.end());

    // Positions are handed out in sorted order; a renderer entry keeps its position in its item
    // until the level is done and is written then in collection order, which follows the
    // renderers through memory instead of jumping between them. No entry of this level is read
    // by the nested levels (they collect only their own group's index).
    uint32_t position = first;
    for (uint64_t word : order)
    {
        SortingItem& item = items[size_t(uint32_t(word))];
        uint32_t next = position + 1;
        if (item.isGroup)
        {
            SortingGroup& group = *static_cast<SortingGroup*>(item.object);
            group.SetOrderInGroup(position);
            // A nested group's contents follow directly after its own position, so nothing else
            // can sort between them. If root is kNoSortingGroup, each group met at this level
            // becomes the root for its contents; Rebuild passes a real index, which all levels
            // then share.
            if (group.IsActive())
                next = AssignSortingGroupOrders(position + 1, root != kNoSortingGroup ? root : group.GetManagerIndex(), group.GetManagerIndex(),
                                                renderers, groups);
            group.SetDirty(false);
        }
        else
            item.key = position;
        position = next;
    }
    for (const SortingItem& item : items)
        if (!item.isGroup)
        {
            Renderer& renderer = *static_cast<Renderer*>(item.object);
            renderer.SetSortingEntryGroupIndex(root, item.entry);
            renderer.SetSortingEntryGroupOrder(item.key, item.entry);
        }
    return position;
}

// Leaves numbering to the enclosing group's rebuild, as one renderer can shift the positions of
// others. Without an active group there is nothing to number, so the entries are cleared directly.
void RefreshRendererSortingGroup(Renderer& renderer)
{
    GameObject* go = renderer.GetGameObjectPtr();
    if (SortingGroup* group = go != nullptr ? SortingGroup::FindEnclosingActiveGroup(*go) : nullptr)
    {
        group->SetDirty(true);
        return;
    }
    for (int32_t entry = 0; entry < renderer.GetSortingEntryCount(); ++entry)
        renderer.SetSortingEntryGroupIndex(kNoSortingGroup, entry);
}
