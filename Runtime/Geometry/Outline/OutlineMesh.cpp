// Outline queries: clean copies, the tight triangle mesh over all outlines, and their bounds.
#include "Runtime/Geometry/Outline/OutlineGenerator.h"
#include <cmath>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/Tessellator.h"

namespace
{
const float kMergeDistance = 0.00001f;
// Far larger than the merge distance, so that two mergeable vertices lie in the same or in
// neighbouring cells.
const double kCellsPerUnit = 64.0;
const double kCellLimit = 4.0e18;

bool WithinMergeDistance(const Vector2f& a, float x, float y)
{
    return std::fabs(a.x - x) <= kMergeDistance && std::fabs(a.y - y) <= kMergeDistance;
}

int64_t CellOf(float v)
{
    double c = std::floor(double(v) * kCellsPerUnit);
    c = c < -kCellLimit ? -kCellLimit : (c > kCellLimit ? kCellLimit : c);
    return int64_t(c);
}

// Finds, for a position, the lowest index among the vertices kept so far that lie within the
// merge distance on both axes: the answer of a scan from the first vertex, found through a grid
// of cells instead. Open addressing over cells; each cell chains its vertices.
class VertexMergeGrid
{
public:
    VertexMergeGrid(const dynamic_array<Vector2f>& vertices, size_t expected) : m_Vertices(vertices)
    {
        size_t slots = 16;
        while (slots < expected * 2)
            slots <<= 1;
        m_Slots.resize_initialized(slots, Slot{0, 0, -1});
        m_Next.reserve(expected);
    }

    int32_t FindLowest(float x, float y) const
    {
        if (!std::isfinite(x) || !std::isfinite(y))
            return -1; // a difference with infinity or NaN is never within the distance
        const int64_t cx = CellOf(x), cy = CellOf(y);
        int32_t lowest = -1;
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx)
            {
                const Slot* slot = Find(cx + dx, cy + dy);
                if (slot == nullptr)
                    continue;
                for (int32_t v = slot->head; v >= 0; v = m_Next[size_t(v)])
                    if ((lowest < 0 || v < lowest) && WithinMergeDistance(m_Vertices[size_t(v)], x, y))
                        lowest = v;
            }
        return lowest;
    }

    // The vertex at index (the newest) joins its cell; non-finite positions join none.
    void Add(int32_t index)
    {
        m_Next.push_back(-1);
        const Vector2f& p = m_Vertices[size_t(index)];
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        if ((m_Used + 1) * 2 > m_Slots.size())
            Grow();
        Slot& slot = Insert(CellOf(p.x), CellOf(p.y));
        m_Next[size_t(index)] = slot.head;
        slot.head = index;
    }

private:
    struct Slot
    {
        int64_t x, y;
        int32_t head; // -1: unused slot
    };

    size_t Hash(int64_t x, int64_t y) const
    {
        uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull ^ (uint64_t(y) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        return size_t(h ^ (h >> 29)) & (m_Slots.size() - 1);
    }

    const Slot* Find(int64_t x, int64_t y) const
    {
        for (size_t i = Hash(x, y);; i = (i + 1) & (m_Slots.size() - 1))
        {
            const Slot& slot = m_Slots[i];
            if (slot.head < 0)
                return nullptr;
            if (slot.x == x && slot.y == y)
                return &slot;
        }
    }

    Slot& Insert(int64_t x, int64_t y)
    {
        for (size_t i = Hash(x, y);; i = (i + 1) & (m_Slots.size() - 1))
        {
            Slot& slot = m_Slots[i];
            if (slot.head < 0)
            {
                slot.x = x;
                slot.y = y;
                ++m_Used;
                return slot;
            }
            if (slot.x == x && slot.y == y)
                return slot;
        }
    }

    void Grow()
    {
        dynamic_array<Slot> old(kMemTempAlloc);
        old.swap(m_Slots);
        m_Slots.resize_initialized(old.size() * 2, Slot{0, 0, -1});
        m_Used = 0;
        for (const Slot& slot : old)
            if (slot.head >= 0)
                Insert(slot.x, slot.y).head = slot.head;
    }

    const dynamic_array<Vector2f>& m_Vertices;
    dynamic_array<Slot> m_Slots = dynamic_array<Slot>(kMemTempAlloc);
    dynamic_array<int32_t> m_Next = dynamic_array<int32_t>(kMemTempAlloc);
    size_t m_Used = 0;
};
}

Outline OutlineGenerator::GetOutline(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_Outlines.size())
        return Outline();
    Outline copy = m_Outlines[size_t(index)];
    RemoveCollinearPoints(copy.points);
    return copy;
}

bool OutlineGenerator::GetBounds(Rectf& out) const
{
    if (m_Outlines.empty())
        return false;
    float minX = m_Outlines[0].minX, minY = m_Outlines[0].minY, maxX = m_Outlines[0].maxX, maxY = m_Outlines[0].maxY;
    for (const Outline& outline : m_Outlines)
    {
        minX = outline.minX < minX ? outline.minX : minX;
        minY = outline.minY < minY ? outline.minY : minY;
        maxX = outline.maxX > maxX ? outline.maxX : maxX;
        maxY = outline.maxY > maxY ? outline.maxY : maxY;
    }
    out = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

void OutlineGenerator::GenerateMesh(dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices, bool snap) const
{
    if (m_Outlines.empty())
        return;
    vertices.clear_dealloc();
    indices.clear_dealloc();

    Tessellator tess;
    OutlinePoints contour(kMemTempAlloc);
    for (const Outline& outline : m_Outlines)
    {
        contour = outline.points;
        RemoveCollinearPoints(contour);
        if (!contour.empty())
            tess.AddContour(2, &contour[0].x, int32_t(sizeof(OutlinePoint)), int32_t(contour.size()));
    }
    // A failed tessellation has no elements, so it gives an empty mesh.
    tess.Tessellate(kTessWindingNonZero, kTessPolygons, 3, 2, nullptr);

    const int32_t elementCount = tess.GetElementCount();
    const int32_t* elements = tess.GetElements();
    const float* tessVertices = tess.GetVertices();
    const int32_t tessVertexCount = tess.GetVertexCount();
    // A tessellator vertex always merges into the same mesh vertex: later vertices only get
    // higher indices, so the lowest match found the first time stays the lowest.
    dynamic_array<int32_t> meshIndexOf(size_t(tessVertexCount), -1, kMemTempAlloc);
    VertexMergeGrid grid(vertices, size_t(tessVertexCount));
    indices.reserve(size_t(elementCount) * 3);
    for (int32_t e = 0; e < elementCount * 3; ++e)
    {
        const int32_t t = elements[e];
        int32_t meshIndex = meshIndexOf[size_t(t)];
        if (meshIndex < 0)
        {
            const float x = tessVertices[t * 2], y = tessVertices[t * 2 + 1];
            meshIndex = grid.FindLowest(x, y);
            if (meshIndex < 0)
            {
                if (vertices.size() >= size_t(kMaxOutlineMeshVertices))
                {
                    WarningStringFormat("An outline mesh needs more than %d vertices, which 16-bit indices cannot address; the mesh is left empty.",
                        kMaxOutlineMeshVertices);
                    vertices.clear_dealloc();
                    indices.clear_dealloc();
                    return;
                }
                meshIndex = int32_t(vertices.size());
                vertices.push_back(Vector2f(x, y));
                grid.Add(meshIndex);
            }
            meshIndexOf[size_t(t)] = meshIndex;
        }
        indices.push_back(uint16_t(meshIndex));
    }
    if (snap)
        for (Vector2f& v : vertices)
            v = Vector2f(std::floor(v.x + 0.5f), std::floor(v.y + 0.5f));
}
