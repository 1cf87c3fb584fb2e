#pragma once
// A behaviour that makes every renderer in its game object's hierarchy sort as one unit: to the
// rest of the scene the members sort by the group's layer, order and position; inside the group
// they keep the order their own keys give, nested groups sorting inside their parent as one item.
//
// The grouping lives in the renderers' sorting entries (SortingEntry words of Renderer): the
// outermost enclosing active group's registry index in bits 12-31 (kNoSortingGroup: none) and the
// position inside that group in bits 0-11. A change only marks the outermost active group dirty;
// the registry rebuilds dirty groups once per frame (UpdateSortingGroups) and refreshes one root
// record per outermost group for the render loops.
//
// Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"

class GameObject;
class Renderer;
class Transform;

// Renderer components plus groups that one rebuild may order; above it the hierarchy is ungrouped.
const int32_t kMaxSortingGroupItems = 4095;

class SortingGroup : public Behaviour
{
    DECLARE_OBJECT_CLASS(SortingGroup, Behaviour)
public:
    SortingGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SortingGroup() override;
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    void WillDestroyComponent() override;
    // The registry's per-frame step: rebuilds when dirty.
    void Update() override;

    // An invalid id logs an error and changes nothing; id 0 is the default layer.
    void SetSortingLayerID(int32_t id);
    void SetSortingLayerName(const char* name);
    int32_t GetSortingLayerID() const;
    core::string GetSortingLayerName() const;
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    // The same packing as a renderer's key.
    uint32_t GetSortingKey() const;

    uint32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(uint32_t index) { m_ManagerIndex = index; }
    // The index of the nearest enclosing active group, kNoSortingGroup for an outermost one.
    uint32_t GetEnclosingIndex() const { return (m_SortingGroupWord >> 8) & 0xFFFFFu; }
    void SetEnclosingIndex(uint32_t index) { m_SortingGroupWord = (m_SortingGroupWord & 0xF00000FFu) | ((index & 0xFFFFFu) << 8); }
    // The group's position inside its enclosing group.
    uint32_t GetOrderInGroup() const { return m_SortingGroupOrder & 0xFFFu; }
    void SetOrderInGroup(uint32_t order) { m_SortingGroupOrder = uint16_t((m_SortingGroupOrder & 0xF000u) | (order & 0xFFFu)); }
    bool IsDirty() const { return (m_SortingGroupWord & 0xFFu) != 0; }
    // True also queues the group for the next update.
    void SetDirty(bool dirty);

    // Enabled, added to its managers and registered.
    bool IsActive() const;
    // After any change of the group: marks the outermost active group dirty, or releases what the
    // group held when nothing above it is active.
    void Refresh();
    // Orders the hierarchy of the outermost active group that holds this one.
    void Rebuild();
    // Gives the group's own renderers and its subtree down to the next active groups its index.
    void ApplyOwnIndex();

    // The nearest active group at or above the game object, or null.
    static SortingGroup* FindEnclosingActiveGroup(GameObject& go);

    // The registry's dirty list.
    SortingGroup* m_DirtyNext = nullptr;
    SortingGroup* m_DirtyPrevious = nullptr;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingLayer = 0;
    int16_t m_SortingOrder = 0;
    // Bits 0-7 the dirty flag, bits 8-27 the enclosing index, bits 28-31 untouched.
    uint32_t m_SortingGroupWord = 0xFFFFFu << 8;
    uint16_t m_SortingGroupOrder = 0;
    uint32_t m_ManagerIndex = 0xFFFFFu;
};

// Every sorting entry of every renderer on the game object takes the group index.
void SetRendererEntriesGroupIndex(GameObject& go, uint32_t index);
// Down the children of the transform: an active group takes `index` as its enclosing index and
// stops the walk; every other game object's renderer entries take `index`.
void PropagateSortingGroupIndex(Transform& transform, uint32_t index);
// Every renderer entry under the root takes the index of its nearest active group, every nested
// active group the index of the one enclosing it, and active groups are no longer dirty; the
// hierarchy's renderers and groups are collected on the way. Answers the renderers' entry count.
size_t ApplyNearestGroupIndices(GameObject& root, uint32_t rootIndex, dynamic_array<Renderer*>& renderers, dynamic_array<SortingGroup*>& groups);
// Orders the items whose index is `current` from position `first` on, nested active groups'
// members right after their group; answers the next free position.
uint32_t AssignSortingGroupOrders(uint32_t first, uint32_t root, uint32_t current, const dynamic_array<Renderer*>& renderers,
                                  const dynamic_array<SortingGroup*>& groups);
// A renderer's sorting changed: marks its enclosing active group dirty, or ungroups it.
void RefreshRendererSortingGroup(Renderer& renderer);
