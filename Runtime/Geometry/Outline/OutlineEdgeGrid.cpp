/*
 * Answers whether a segment crosses an outline by looking only at edges in nearby cells. Build
 * copies the points into a ring linked by stable ids and files each edge either in the cells its
 * box covers or in a list of long edges. MovePoint and ErasePoint take the affected edges out,
 * change the ring and file them again. Queries read this copy but fall back to scanning the
 * outline itself when nothing is built or the segment's box is too large, so both must hold the
 * same points whenever a query runs.
 */
#include "Runtime/Geometry/Outline/OutlineEdgeGrid.h"
#include <algorithm>
#include <cmath>

namespace
{
// An edge whose box covers more cells than this is kept apart and looked at by every query.
const int32_t kMaxEdgeCells = 16;
// A segment whose box covers more cells than this is tested against the whole outline.
const int32_t kMaxQueryCells = 256;
}

OutlineEdgeGrid::OutlineEdgeGrid()
    : m_Positions(kMemGeometry), m_Next(kMemGeometry), m_Previous(kMemGeometry), m_Ids(kMemGeometry), m_LongSlot(kMemGeometry),
      m_Long(kMemGeometry), m_CellHeads(kMemGeometry), m_Entries(kMemGeometry), m_FreeEntry(-1), m_Stamps(kMemGeometry), m_Query(0),
      m_BuiltCount(0), m_OriginX(0.0f), m_OriginY(0.0f), m_InverseCell(1.0f), m_CellsX(0), m_CellsY(0)
{
}

void OutlineEdgeGrid::Build(const Outline& outline)
{
    const int32_t n = outline.Count();
    m_Positions.clear();
    m_Next.clear();
    m_Previous.clear();
    m_Ids.clear();
    m_Long.clear();
    m_Entries.clear();
    m_FreeEntry = -1;
    m_BuiltCount = size_t(n);
    m_CellsX = 0;
    m_CellsY = 0;
    if (n == 0)
        return;

    float loX = INFINITY, loY = INFINITY, hiX = -INFINITY, hiY = -INFINITY;
    for (int32_t i = 0; i < n; ++i)
    {
        const OutlinePoint& p = outline.points[size_t(i)];
        m_Positions.push_back(p.Position());
        m_Next.push_back(i + 1 == n ? 0 : i + 1);
        m_Previous.push_back(i == 0 ? n - 1 : i - 1);
        m_Ids.push_back(i);
        loX = std::min(loX, p.x);
        loY = std::min(loY, p.y);
        hiX = std::max(hiX, p.x);
        hiY = std::max(hiY, p.y);
    }
    // With no usable extent (infinite, or no comparable coordinate) the grid is laid around the
    // origin. Points outside it still land in border cells, so only speed is lost.
    if (!(loX <= hiX) || !(loY <= hiY) || !std::isfinite(hiX - loX) || !std::isfinite(hiY - loY))
        loX = hiX = loY = hiY = 0.0f;

    // About one cell per point, never so thin that one side holds more cells than points.
    const float w = hiX - loX + 2.0f * kEdgeNearDistance;
    const float h = hiY - loY + 2.0f * kEdgeNearDistance;
    // For 100 points with w = 100 and h = 25 the cell is max(5, 1) = 5, giving 21 by 6 cells. For
    // 4 points with w = 100 and h = 2 the second term wins: max(7.07, 25) = 25, giving 5 by 1. The
    // margin keeps w and h at 2 or more, so coinciding points do not yield a zero cell.
    const float cell = std::max(std::sqrt(w * h / float(n)), std::max(w, h) / float(n));
    m_InverseCell = 1.0f / cell;
    m_OriginX = loX - kEdgeNearDistance;
    m_OriginY = loY - kEdgeNearDistance;
    m_CellsX = int32_t(w * m_InverseCell) + 1;
    m_CellsY = int32_t(h * m_InverseCell) + 1;
    m_CellHeads.clear();
    m_CellHeads.resize_initialized(size_t(m_CellsX) * size_t(m_CellsY), -1);
    m_LongSlot.clear();
    m_LongSlot.resize_initialized(size_t(n), -1);
    m_Stamps.clear();
    m_Stamps.resize_initialized(size_t(n), 0u);
    m_Query = 0;
    for (int32_t i = 0; i < n; ++i)
        InsertEdge(i);
}

// Monotone in the coordinate, so a box overlapping another always shares a cell with it; a
// coordinate outside the grid (points move out while simplifying) lands in the border cells.
int32_t OutlineEdgeGrid::CellX(float x) const
{
    // The negated test also sends NaN to cell 0. The upper limit is compared as a float because
    // converting an out-of-range value to int32_t is undefined.
    const float t = (x - m_OriginX) * m_InverseCell;
    if (!(t >= 0.0f))
        return 0;
    return t >= float(m_CellsX - 1) ? m_CellsX - 1 : int32_t(t);
}

int32_t OutlineEdgeGrid::CellY(float y) const
{
    const float t = (y - m_OriginY) * m_InverseCell;
    if (!(t >= 0.0f))
        return 0;
    return t >= float(m_CellsY - 1) ? m_CellsY - 1 : int32_t(t);
}

// Derived from the current positions and links on each call, so an edge must be removed before
// either changes; otherwise RemoveEdge would search the wrong cells.
OutlineEdgeGrid::CellRange OutlineEdgeGrid::EdgeCells(int32_t edge) const
{
    const Vector2f& first = m_Positions[size_t(edge)];
    const Vector2f& second = m_Positions[size_t(m_Next[size_t(edge)])];
    return CellRange{CellX(std::min(first.x, second.x)), CellY(std::min(first.y, second.y)), CellX(std::max(first.x, second.x)),
        CellY(std::max(first.y, second.y))};
}

void OutlineEdgeGrid::InsertEdge(int32_t edge)
{
    const CellRange r = EdgeCells(edge);
    if ((r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) > kMaxEdgeCells)
    {
        m_LongSlot[size_t(edge)] = int32_t(m_Long.size());
        m_Long.push_back(edge);
        return;
    }
    m_LongSlot[size_t(edge)] = -1;
    for (int32_t y = r.y0; y <= r.y1; ++y)
        for (int32_t x = r.x0; x <= r.x1; ++x)
        {
            int32_t& head = m_CellHeads[size_t(y) * size_t(m_CellsX) + size_t(x)];
            // Cell lists are chained by index through m_Entries. Entries freed by RemoveEdge are
            // reused first, so moving points does not keep growing the array.
            int32_t entry = m_FreeEntry;
            if (entry >= 0)
                m_FreeEntry = m_Entries[size_t(entry)].next;
            else
            {
                entry = int32_t(m_Entries.size());
                m_Entries.push_back(Entry{0, -1});
            }
            m_Entries[size_t(entry)] = Entry{edge, head};
            head = entry;
        }
}

void OutlineEdgeGrid::RemoveEdge(int32_t edge)
{
    const int32_t slot = m_LongSlot[size_t(edge)];
    if (slot >= 0)
    {
        // The last long edge fills the gap. Clearing the removed edge's slot comes last, so this
        // also works when the edge is itself the last one.
        const int32_t last = m_Long.back();
        m_Long[size_t(slot)] = last;
        m_LongSlot[size_t(last)] = slot;
        m_Long.pop_back();
        m_LongSlot[size_t(edge)] = -1;
        return;
    }
    const CellRange r = EdgeCells(edge);
    for (int32_t y = r.y0; y <= r.y1; ++y)
        for (int32_t x = r.x0; x <= r.x1; ++x)
        {
            // link points at whichever index leads to the entry, the cell head or a predecessor's
            // next, so unlinking needs no special case for the first entry.
            int32_t* link = &m_CellHeads[size_t(y) * size_t(m_CellsX) + size_t(x)];
            while (*link >= 0 && m_Entries[size_t(*link)].edge != edge)
                link = &m_Entries[size_t(*link)].next;
            if (*link < 0)
                continue;
            const int32_t entry = *link;
            *link = m_Entries[size_t(entry)].next;
            m_Entries[size_t(entry)].next = m_FreeEntry;
            m_FreeEntry = entry;
        }
}

bool OutlineEdgeGrid::SegmentCrossesOutline(const Outline& outline, const Vector2f& a, const Vector2f& b)
{
    if (!IsBuilt())
        return outline.SegmentCrossesOutline(a, b);
    // The same box as the crossing test's own, so every edge it would test shares a cell with it.
    const int32_t x0 = CellX(std::min(a.x, b.x) - kEdgeNearDistance), x1 = CellX(std::max(a.x, b.x) + kEdgeNearDistance);
    const int32_t y0 = CellY(std::min(a.y, b.y) - kEdgeNearDistance), y1 = CellY(std::max(a.y, b.y) + kEdgeNearDistance);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxQueryCells)
        return outline.SegmentCrossesOutline(a, b);

    // Stamp 0 means never visited, so when the counter wraps to 0 all stamps are cleared and
    // counting resumes at 1. Without this, old stamps could make a query skip edges.
    if (++m_Query == 0)
    {
        std::fill(m_Stamps.begin(), m_Stamps.end(), 0u);
        m_Query = 1;
    }
    // An edge can sit in several of the cells visited; the stamp lets each query test it once.
    auto crosses = [&](int32_t edge) {
        uint32_t& stamp = m_Stamps[size_t(edge)];
        if (stamp == m_Query)
            return false;
        stamp = m_Query;
        return EdgeCrossesSegment(a, b, m_Positions[size_t(edge)], m_Positions[size_t(m_Next[size_t(edge)])]);
    };
    for (int32_t edge : m_Long)
        if (crosses(edge))
            return true;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            for (int32_t entry = m_CellHeads[size_t(y) * size_t(m_CellsX) + size_t(x)]; entry >= 0; entry = m_Entries[size_t(entry)].next)
                if (crosses(m_Entries[size_t(entry)].edge))
                    return true;
    return false;
}

void OutlineEdgeGrid::MovePoint(int32_t index, const Vector2f& position)
{
    if (!IsBuilt())
        return;
    const int32_t id = m_Ids[size_t(index)];
    const int32_t previous = m_Previous[size_t(id)];
    // The point ends the previous edge and starts its own, so these two are the only edges to file
    // again. Both leave while the old position is still stored.
    RemoveEdge(previous);
    RemoveEdge(id);
    m_Positions[size_t(id)] = position;
    InsertEdge(previous);
    InsertEdge(id);
}

void OutlineEdgeGrid::ErasePoint(int32_t index)
{
    if (!IsBuilt())
        return;
    const int32_t id = m_Ids[size_t(index)];
    const int32_t previous = m_Previous[size_t(id)];
    const int32_t next = m_Next[size_t(id)];
    RemoveEdge(previous);
    RemoveEdge(id);
    // The previous edge now runs to the next point, and the erased point's own edge is not filed
    // again.
    m_Next[size_t(previous)] = next;
    m_Previous[size_t(next)] = previous;
    InsertEdge(previous);
    // Later indices shift down while ids stay. Erasing index 2 of a fresh five-point grid leaves
    // ids 0, 1, 3, 4, so index 2 then names id 3.
    m_Ids.erase(m_Ids.begin() + index);
}
