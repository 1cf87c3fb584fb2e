#pragma once
// The cheapest removable point of an outline during vertex removal, kept in a tournament tree
// over the points' stable ids instead of found by scanning every point for every removal. It
// answers exactly what FindCheapestVertex answers on the same points: the smallest removal cost
// plus accumulated error, the first point on ties (erasing keeps the points' order, so the first
// in the outline is the one of smallest id).
//
// The queue follows the outline through the calls below; the outline's points are its truth for
// what a point costs.
#include "Runtime/Geometry/Outline/Outline.h"

class OutlineRemovalQueue
{
public:
    OutlineRemovalQueue();

    // Takes the outline's current points with their costs; any earlier contents are dropped.
    void Build(const OutlinePoints& points);
    bool IsBuilt() const { return m_LeafCount > 0; }

    // The same answer as FindCheapestVertex(points) for the points the queue follows.
    int32_t FindCheapest(const OutlinePoints& points) const;
    // Call after the removal cost or the accumulated error of the point at index changed.
    void Update(int32_t index, const OutlinePoint& point);
    // Call before the outline's point at index is erased.
    void Erase(int32_t index);

private:
    struct Entry
    {
        // The point's cost plus accumulated error; its stable id, -1 when it may not be removed.
        float value;
        int32_t id;
    };
    void SetLeaf(int32_t id, bool removable, float value);
    static Entry Winner(const Entry& left, const Entry& right);

    // Stable ids of the outline's points, in the outline's order (so ascending).
    dynamic_array<int32_t> m_Ids;
    // Node k holds the winner of its subtree; the leaves, one per stable id, from m_LeafCount on.
    dynamic_array<Entry> m_Tree;
    int32_t m_LeafCount;
    // Removable points whose value is not a number: the scan's answer then depends on where they
    // lie, so the queue hands the question back to the scan.
    int32_t m_UnorderedCount;
};
