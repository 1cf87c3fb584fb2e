#pragma once
// A hash grid of crowd handles by horizontal cell, emptied and refilled every crowd update and
// read by the neighbour search of every job. An item covering several cells is stored once per
// cell. Written on the calling thread only; queries only read.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

namespace Tovan
{
using CrowdHandle = uint64_t;

class ProximityGrid
{
public:
    // Room for capacity items; (the next power of two of capacity) / 2 buckets, at least 4.
    [[nodiscard]] bool Init(int capacity);
    void Clear(float cellSizeX, float cellSizeY);
    // Stops adding (silently) once the item capacity is reached.
    void AddItem(CrowdHandle id, float minX, float minZ, float maxX, float maxZ);
    // Ids stored in the cells the bounds touch, each once, up to maxCount: one cell in bucket
    // order, several in a square spiral from the centre cell.
    int QueryItems(float minX, float minZ, float maxX, float maxZ, CrowdHandle* ids, int maxCount) const;

    int GetItemCount() const { return m_ItemCount; }
    float GetCellSizeX() const { return 1.0f / m_InvCellSizeX; }
    float GetCellSizeY() const { return 1.0f / m_InvCellSizeY; }

private:
    struct Item
    {
        CrowdHandle id;
        int32_t next;
        int16_t x, y;
    };
    int32_t CellX(float x) const;
    int32_t CellY(float z) const;
    uint32_t Bucket(int32_t x, int32_t y) const;
    int QueryCell(int32_t x, int32_t y, CrowdHandle* ids, int count, int maxCount, bool unique) const;
    void ResetBounds();

    int m_ItemCount = 0;
    dynamic_array<Item> m_Items = dynamic_array<Item>(kMemAI);
    dynamic_array<int32_t> m_Buckets = dynamic_array<int32_t>(kMemAI);
    float m_InvCellSizeX = 1.0f;
    float m_InvCellSizeY = 1.0f;
    int32_t m_Bounds[4] = {0xFFFF, 0xFFFF, -0xFFFF, -0xFFFF};
};
} // namespace Tovan
