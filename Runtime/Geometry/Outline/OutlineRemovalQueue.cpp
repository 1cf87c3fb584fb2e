#include "Runtime/Geometry/Outline/OutlineRemovalQueue.h"
#include <algorithm>
#include <cmath>

OutlineRemovalQueue::OutlineRemovalQueue()
    : m_Removable(kMemGeometry), m_Values(kMemGeometry), m_Ids(kMemGeometry), m_Tree(kMemGeometry), m_LeafCount(0), m_UnorderedCount(0)
{
}

void OutlineRemovalQueue::Build(const OutlinePoints& points)
{
    const int32_t n = int32_t(points.size());
    m_LeafCount = 0;
    m_UnorderedCount = 0;
    m_Ids.clear();
    if (n == 0)
        return;
    int32_t leaves = 1;
    while (leaves < n)
        leaves *= 2;
    m_Removable.clear();
    m_Removable.resize_initialized(size_t(n), 0);
    m_Values.clear();
    m_Values.resize_initialized(size_t(n), 0.0f);
    m_Tree.clear();
    m_Tree.resize_initialized(size_t(leaves) * 2, -1);
    if (m_Removable.size() != size_t(n) || m_Values.size() != size_t(n) || m_Tree.size() != size_t(leaves) * 2)
        return;
    m_LeafCount = leaves;
    for (int32_t i = 0; i < n; ++i)
    {
        m_Ids.push_back(i);
        const OutlinePoint& p = points[size_t(i)];
        const bool removable = !(p.removalCost < 0.0f);
        const float value = p.removalCost + p.accumulatedError;
        m_Removable[size_t(i)] = removable ? 1 : 0;
        m_Values[size_t(i)] = value;
        m_UnorderedCount += removable && std::isnan(value) ? 1 : 0;
        m_Tree[size_t(leaves + i)] = removable ? i : -1;
    }
    for (int32_t k = leaves - 1; k >= 1; --k)
        m_Tree[size_t(k)] = Winner(m_Tree[size_t(2 * k)], m_Tree[size_t(2 * k + 1)]);
}

// The left subtree holds the smaller ids, so it wins ties, as the scan keeps its first point.
int32_t OutlineRemovalQueue::Winner(int32_t left, int32_t right) const
{
    if (left < 0)
        return right;
    if (right < 0)
        return left;
    return m_Values[size_t(right)] < m_Values[size_t(left)] ? right : left;
}

void OutlineRemovalQueue::SetLeaf(int32_t id, bool removable, float value)
{
    m_UnorderedCount -= m_Removable[size_t(id)] != 0 && std::isnan(m_Values[size_t(id)]) ? 1 : 0;
    m_UnorderedCount += removable && std::isnan(value) ? 1 : 0;
    m_Removable[size_t(id)] = removable ? 1 : 0;
    m_Values[size_t(id)] = value;
    int32_t k = m_LeafCount + id;
    m_Tree[size_t(k)] = removable ? id : -1;
    for (k /= 2; k >= 1; k /= 2)
    {
        const int32_t winner = Winner(m_Tree[size_t(2 * k)], m_Tree[size_t(2 * k + 1)]);
        if (m_Tree[size_t(k)] == winner && winner != id)
            break;
        m_Tree[size_t(k)] = winner;
    }
}

int32_t OutlineRemovalQueue::FindCheapest(const OutlinePoints& points) const
{
    if (!IsBuilt() || m_UnorderedCount > 0)
        return FindCheapestVertex(points);
    const int32_t id = m_Tree[1];
    if (id < 0)
        return -1;
    return int32_t(std::lower_bound(m_Ids.begin(), m_Ids.end(), id) - m_Ids.begin());
}

void OutlineRemovalQueue::Update(int32_t index, const OutlinePoint& point)
{
    if (!IsBuilt())
        return;
    SetLeaf(m_Ids[size_t(index)], !(point.removalCost < 0.0f), point.removalCost + point.accumulatedError);
}

void OutlineRemovalQueue::Erase(int32_t index)
{
    if (!IsBuilt())
        return;
    SetLeaf(m_Ids[size_t(index)], false, 0.0f);
    m_Ids.erase(m_Ids.begin() + index);
}
