/*
 * Keeps the cheapest removable point of a shrinking outline at the root of an array-held tree,
 * where a changed point replays only matches on its way up. Build fills the leaves and plays every
 * match; Update and Erase change one leaf each; FindCheapest reads the root and turns the winning
 * id into a current index. An erased point's leaf stays with id -1, so ids hold still while
 * indices shift.
 */
#include "Runtime/Geometry/Outline/OutlineRemovalQueue.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A NaN cost counts as removable, because FindCheapestVertex skips only costs below zero.
bool IsRemovable(const OutlinePoint& p) { return !(p.removalCost < 0.0f); }
float ValueOf(const OutlinePoint& p) { return p.removalCost + p.accumulatedError; }
}

OutlineRemovalQueue::OutlineRemovalQueue() : m_Ids(kMemGeometry), m_Tree(kMemGeometry), m_LeafCount(0), m_UnorderedCount(0) {}

void OutlineRemovalQueue::Build(const OutlinePoints& points)
{
    const int32_t n = int32_t(points.size());
    m_LeafCount = 0;
    m_UnorderedCount = 0;
    m_Ids.clear();
    if (n == 0)
        return;
    // The leaf count is rounded up to a power of two: 5 points get 8 leaves in nodes 8 to 15, and
    // the 3 spare ones keep id -1 and lose to any removable point.
    int32_t leaves = 1;
    while (leaves < n)
        leaves *= 2;
    m_Tree.clear();
    m_Tree.resize_initialized(size_t(leaves) * 2, Entry{0.0f, -1});
    m_Ids.resize_uninitialized(size_t(n));
    if (m_Tree.size() != size_t(leaves) * 2 || m_Ids.size() != size_t(n))
        return;
    m_LeafCount = leaves;
    for (int32_t i = 0; i < n; ++i)
    {
        m_Ids[size_t(i)] = i;
        const OutlinePoint& p = points[size_t(i)];
        const bool removable = IsRemovable(p);
        m_Tree[size_t(leaves + i)] = Entry{ValueOf(p), removable ? i : -1};
        m_UnorderedCount += removable && std::isnan(ValueOf(p)) ? 1 : 0;
    }
    for (int32_t k = leaves - 1; k >= 1; --k)
        m_Tree[size_t(k)] = Winner(m_Tree[size_t(2 * k)], m_Tree[size_t(2 * k + 1)]);
}

// The left subtree holds the smaller ids, so it wins ties, as the scan keeps its first point.
OutlineRemovalQueue::Entry OutlineRemovalQueue::Winner(const Entry& left, const Entry& right)
{
    if (left.id < 0)
        return right;
    if (right.id < 0)
        return left;
    return right.value < left.value ? right : left;
}

void OutlineRemovalQueue::SetLeaf(int32_t id, bool removable, float value)
{
    int32_t k = m_LeafCount + id;
    Entry& leaf = m_Tree[size_t(k)];
    const bool wasRemovable = leaf.id >= 0;
    // Comparing bits lets an unchanged NaN count as unchanged, which == would not.
    if (wasRemovable == removable && std::memcmp(&leaf.value, &value, sizeof(float)) == 0)
        return;
    m_UnorderedCount -= wasRemovable && std::isnan(leaf.value) ? 1 : 0;
    m_UnorderedCount += removable && std::isnan(value) ? 1 : 0;
    leaf = Entry{value, removable ? id : -1};
    for (k /= 2; k >= 1; k /= 2)
    {
        const Entry winner = Winner(m_Tree[size_t(2 * k)], m_Tree[size_t(2 * k + 1)]);
        Entry& node = m_Tree[size_t(k)];
        // A subtree won by the same other point as before leaves everything above as it was.
        if (node.id == winner.id && winner.id != id)
            break;
        node = winner;
    }
}

int32_t OutlineRemovalQueue::FindCheapest(const OutlinePoints& points) const
{
    if (!IsBuilt() || m_UnorderedCount > 0)
        return FindCheapestVertex(points);
    const int32_t id = m_Tree[1].id;
    if (id < 0)
        return -1;
    // m_Ids stays ascending, so a binary search gives the index: after erasing index 2 of five
    // points it holds 0, 1, 3, 4, and id 3 is found at index 2.
    return int32_t(std::lower_bound(m_Ids.begin(), m_Ids.end(), id) - m_Ids.begin());
}

void OutlineRemovalQueue::Update(int32_t index, const OutlinePoint& point)
{
    if (IsBuilt())
        SetLeaf(m_Ids[size_t(index)], IsRemovable(point), ValueOf(point));
}

void OutlineRemovalQueue::Erase(int32_t index)
{
    if (!IsBuilt())
        return;
    SetLeaf(m_Ids[size_t(index)], false, 0.0f);
    m_Ids.erase(m_Ids.begin() + index);
}
