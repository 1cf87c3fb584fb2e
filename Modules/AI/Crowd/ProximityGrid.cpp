/*
 * Turns rectangles on the ground plane into ranges of integer cells and hashes each cell to a
 * bucket, whose items are chained by index through one preallocated array. Init sizes that
 * storage, and Clear empties the chains and sets the cell size. AddItem links one item per covered
 * cell; QueryItems walks cells and collects ids through QueryCell. Items and queries must share
 * one cell size, so changing it takes a Clear and a refill.
 */
#include "Modules/AI/Crowd/ProximityGrid.h"
#include <algorithm>
#include <cmath>

namespace Tovan
{
namespace
{
// Cells are stored in 16 bits: every conversion is clamped into that range (and a NaN taken as
// cell 0), since converting an out-of-range or NaN float to an integer is undefined.
int32_t ToCell(float scaled)
{
    const float f = std::floor(scaled);
    // NaN fails this comparison and the next one, giving 0; -40000 gives -32768.
    if (!(f > float(INT16_MIN)))
        return f < 0.0f ? INT16_MIN : 0;
    return f >= float(INT16_MAX) ? INT16_MAX : int32_t(f);
}
} // namespace

bool ProximityGrid::Init(int capacity)
{
    capacity = std::max(capacity, 0);
    uint32_t power = 1;
    while (power < uint32_t(capacity))
        power <<= 1;
    // The result stays a power of two, as the mask in Bucket needs: a capacity of 100 gives power
    // 128, then 64 buckets.
    const uint32_t bucketCount = std::max(power / 2, 4u);
    if (!m_Items.reserve(size_t(capacity)) || !m_Buckets.reserve(bucketCount))
        return false;
    m_Items.resize_uninitialized(size_t(capacity));
    m_Buckets.resize_uninitialized(bucketCount);
    Clear(1.0f, 1.0f);
    return true;
}

void ProximityGrid::ResetBounds()
{
    // A minimum above the maximum, both outside the 16-bit cell range, stands for no cells: the
    // first AddItem replaces all four, and a query before it finds x0 > x1.
    m_Bounds[0] = m_Bounds[1] = 0xFFFF;
    m_Bounds[2] = m_Bounds[3] = -0xFFFF;
}

void ProximityGrid::Clear(float cellSizeX, float cellSizeY)
{
    std::fill(m_Buckets.begin(), m_Buckets.end(), -1);
    m_ItemCount = 0;
    ResetBounds();
    m_InvCellSizeX = 1.0f / cellSizeX;
    m_InvCellSizeY = 1.0f / cellSizeY;
}

int32_t ProximityGrid::CellX(float x) const { return ToCell(x * m_InvCellSizeX); }
int32_t ProximityGrid::CellY(float z) const { return ToCell(z * m_InvCellSizeY); }

uint32_t ProximityGrid::Bucket(int32_t x, int32_t y) const
{
    const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
    return h & uint32_t(m_Buckets.size() - 1);
}

void ProximityGrid::AddItem(CrowdHandle id, float minX, float minZ, float maxX, float maxZ)
{
    const int32_t x0 = CellX(minX), y0 = CellY(minZ), x1 = CellX(maxX), y1 = CellY(maxZ);
    m_Bounds[0] = std::min(m_Bounds[0], x0);
    m_Bounds[1] = std::min(m_Bounds[1], y0);
    m_Bounds[2] = std::max(m_Bounds[2], x1);
    m_Bounds[3] = std::max(m_Bounds[3], y1);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
        {
            if (m_ItemCount >= int(m_Items.size()))
                return;
            const uint32_t bucket = Bucket(x, y);
            // The new item takes the old head as its next before becoming the head, so a chain
            // runs from newest to oldest.
            m_Items[m_ItemCount] = Item{id, m_Buckets[bucket], int16_t(x), int16_t(y)};
            m_Buckets[bucket] = m_ItemCount++;
        }
}

int ProximityGrid::QueryCell(int32_t x, int32_t y, CrowdHandle* ids, int count, int maxCount, bool unique) const
{
    for (int32_t i = m_Buckets[Bucket(x, y)]; i != -1 && count < maxCount; i = m_Items[i].next)
    {
        const Item& item = m_Items[i];
        // Different cells can share a bucket, so the cell itself is compared.
        if (item.x != int16_t(x) || item.y != int16_t(y))
            continue;
        if (unique && std::find(ids, ids + count, item.id) != ids + count)
            continue;
        ids[count++] = item.id;
    }
    return count;
}

int ProximityGrid::QueryItems(float minX, float minZ, float maxX, float maxZ, CrowdHandle* ids, int maxCount) const
{
    const int32_t x0 = std::max(CellX(minX), m_Bounds[0]), y0 = std::max(CellY(minZ), m_Bounds[1]);
    const int32_t x1 = std::min(CellX(maxX), m_Bounds[2]), y1 = std::min(CellY(maxZ), m_Bounds[3]);
    if (x0 > x1 || y0 > y1 || maxCount <= 0 || m_Buckets.empty())
        return 0;
    if (x0 == x1 && y0 == y1)
        return QueryCell(x0, y0, ids, 0, maxCount, false);
    // A square spiral from the centre cell, so that the nearest cells fill the output first.
    const int32_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    int32_t side = std::max(x1 - x0 + 1, y1 - y0 + 1);
    // An odd side centres the square on one cell: x cells 0 to 3 give centre 1 and side 5,
    // reaching from -1 to 3.
    side |= 1;
    const int64_t cells = int64_t(side) * side;
    int count = 0;
    int32_t dx = 0, dy = 0, stepX = 1, stepY = 0, leg = 1, walked = 0, turns = 0;
    for (int64_t c = 0; c < cells && count < maxCount; ++c)
    {
        const int32_t x = cx + dx, y = cy + dy;
        if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
            count = QueryCell(x, y, ids, count, maxCount, true);
        dx += stepX;
        dy += stepY;
        if (++walked == leg)
        {
            // Turn left: (1,0) -> (0,1) -> (-1,0) -> (0,-1); every second turn lengthens the leg.
            walked = 0;
            const int32_t t = stepX;
            stepX = -stepY;
            stepY = t;
            if (++turns % 2 == 0)
                ++leg;
        }
    }
    return count;
}
} // namespace Tovan
