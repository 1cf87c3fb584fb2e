#pragma once
// A uniform grid of edge buckets over one outline, kept in step with it while vertex removal
// moves and erases points, so that the crossing test of a new edge looks only at the edges
// near it instead of every edge of the outline. It answers exactly what
// Outline::SegmentCrossesOutline answers on the same points: an edge is looked at whenever its
// box comes within kEdgeNearDistance of the segment's box, which is the scan's own first test.
//
// Edges are named by the stable id of their start point (the point's index when the grid was
// built); the grid keeps the ids parallel to the outline's points.
#include "Runtime/Geometry/Outline/Outline.h"

class OutlineEdgeGrid
{
public:
    OutlineEdgeGrid();

    // Indexes the outline's current points; any earlier contents are dropped.
    void Build(const Outline& outline);
    bool IsBuilt() const { return m_CellsX > 0; }

    // The same answer as outline.SegmentCrossesOutline(a, b) for the outline the grid follows.
    bool SegmentCrossesOutline(const Outline& outline, const Vector2f& a, const Vector2f& b);

    // Call before the outline's point at index changes position or is erased.
    void MovePoint(int32_t index, const Vector2f& position);
    void ErasePoint(int32_t index);

    // Fewer points than a quarter of those indexed: the cells are too fine for what is left.
    bool IsSparse() const { return m_Ids.size() * 4 < m_BuiltCount; }

private:
    struct Entry
    {
        int32_t edge;
        int32_t next;
    };
    struct CellRange
    {
        int32_t x0, y0, x1, y1;
    };

    int32_t CellX(float x) const;
    int32_t CellY(float y) const;
    CellRange EdgeCells(int32_t edge) const;
    void InsertEdge(int32_t edge);
    void RemoveEdge(int32_t edge);

    dynamic_array<Vector2f> m_Positions;
    dynamic_array<int32_t> m_Next;
    dynamic_array<int32_t> m_Previous;
    // Stable ids of the outline's points, in the outline's order.
    dynamic_array<int32_t> m_Ids;
    // Per edge: its place in m_Long, or -1 when it sits in cells.
    dynamic_array<int32_t> m_LongSlot;
    // Edges whose box spans too many cells; every query looks at them.
    dynamic_array<int32_t> m_Long;
    dynamic_array<int32_t> m_CellHeads;
    dynamic_array<Entry> m_Entries;
    int32_t m_FreeEntry;
    dynamic_array<uint32_t> m_Stamps;
    uint32_t m_Query;
    size_t m_BuiltCount;
    float m_OriginX, m_OriginY, m_InverseCell;
    int32_t m_CellsX, m_CellsY;
};
