/*
 * Greedily reorders triangles against a simulated first-in-first-out vertex cache. Unemitted
 * triangles are held in four bit sets, indexed by how many of their corners are cached. Each pick
 * takes a triangle from one set, writes out its indices and feeds its corners to the cache;
 * vertices entering or leaving then move their other triangles between sets. A triangle's stored
 * corner count names the set holding it, so count and membership have to change together.
 */
#include "Runtime/Graphics/Mesh/VertexCacheOrder.h"
#include <bit>
#include "Runtime/Core/Containers/DynamicArray.h"

namespace
{
// A set of triangle numbers with the lowest and highest member found in a few word scans: one bit
// per triangle, and one summary bit per non-empty word.
class TriangleBitSet
{
public:
    // Both sizes round up: 100 triangles take two words and one summary word.
    explicit TriangleBitSet(uint32_t capacity)
        : m_Words((capacity + 63) / 64, uint64_t(0), kMemTempAlloc)
        , m_Summary((m_Words.size() + 63) / 64, uint64_t(0), kMemTempAlloc)
    {
    }

    uint32_t Count() const { return m_Count; }

    // The triangle must be absent, as the count rises regardless. Triangle 5000 sets bit 8 of word
    // 78, and bit 14 of summary word 1.
    void Insert(uint32_t t)
    {
        m_Words[t >> 6] |= uint64_t(1) << (t & 63);
        m_Summary[t >> 12] |= uint64_t(1) << ((t >> 6) & 63);
        ++m_Count;
    }

    void Erase(uint32_t t)
    {
        uint64_t& word = m_Words[t >> 6];
        word &= ~(uint64_t(1) << (t & 63));
        // The summary bit may go only with the word's last member; a stale one would send First
        // and Last to an empty word.
        if (word == 0)
            m_Summary[t >> 12] &= ~(uint64_t(1) << ((t >> 6) & 63));
        --m_Count;
    }

    // Only called when the set is not empty.
    uint32_t First() const
    {
        size_t s = 0;
        while (m_Summary[s] == 0)
            ++s;
        const size_t w = s * 64 + size_t(std::countr_zero(m_Summary[s]));
        return uint32_t(w * 64 + size_t(std::countr_zero(m_Words[w])));
    }

    uint32_t Last() const
    {
        size_t s = m_Summary.size() - 1;
        while (m_Summary[s] == 0)
            --s;
        // Leading zeros count down from bit 63: if bit 14 is the highest set, there are 49 of
        // them, and 63 - 49 = 14.
        const size_t w = s * 64 + 63 - size_t(std::countl_zero(m_Summary[s]));
        return uint32_t(w * 64 + 63 - size_t(std::countl_zero(m_Words[w])));
    }

private:
    dynamic_array<uint64_t> m_Words;
    dynamic_array<uint64_t> m_Summary;
    uint32_t m_Count = 0;
};

// Lies outside the real counts 0 to 3, so it can't be mistaken for a bucket number.
const uint8_t kEmitted = 0xFF;

class CacheOrderer
{
public:
    CacheOrderer(const uint32_t* indices, uint32_t triangleCount, uint32_t vertexCount)
        : m_Indices(indices)
        , m_TriangleCount(triangleCount)
        , m_Cached(kMemTempAlloc)
        , m_CornerCount(triangleCount, uint8_t(0), kMemTempAlloc)
        , m_FirstCorner(kMemTempAlloc)
        , m_Corners(kMemTempAlloc)
        , m_Buckets{TriangleBitSet(triangleCount), TriangleBitSet(triangleCount), TriangleBitSet(triangleCount), TriangleBitSet(triangleCount)}
    {
        BuildVertexTriangleLists(vertexCount);
        // The cache starts empty, so every triangle begins with no cached corner.
        for (uint32_t t = 0; t < triangleCount; ++t)
            m_Buckets[0].Insert(t);
    }

    // The source indices are read until the last triangle is written, so out must not overlap
    // them.
    void Run(bool pessimize, uint32_t* out)
    {
        for (uint32_t emitted = 0; emitted < m_TriangleCount; ++emitted)
        {
            const uint32_t t = pessimize ? PickFewest() : PickMost();
            // Erase needs the count before the marker overwrites it, and the marker must be set
            // before AddToCache, or Shift would put the emitted triangle back into a bucket.
            m_Buckets[m_CornerCount[t]].Erase(t);
            m_CornerCount[t] = kEmitted;
            for (int corner = 0; corner < 3; ++corner)
                out[3 * size_t(emitted) + corner] = m_Indices[3 * size_t(t) + corner];
            for (int corner = 0; corner < 3; ++corner)
                AddToCache(m_Indices[3 * size_t(t) + corner]);
        }
    }

private:
    // A counting sort by vertex. Triangles (0,1,2) and (2,1,3) give the starts 0, 1, 3, 5, 6, so
    // vertex 2 owns entries 3 and 4, holding triangles 0 and 1.
    void BuildVertexTriangleLists(uint32_t vertexCount)
    {
        const size_t cornerCount = 3 * size_t(m_TriangleCount);
        m_FirstCorner.resize_initialized(size_t(vertexCount) + 1, 0u);
        // Counting one slot higher lets the running sum below leave each vertex's start in its own
        // slot.
        for (size_t i = 0; i < cornerCount; ++i)
            ++m_FirstCorner[m_Indices[i] + 1];
        for (uint32_t v = 0; v < vertexCount; ++v)
            m_FirstCorner[v + 1] += m_FirstCorner[v];
        // Write cursors advance in a copy, because Shift still needs the original starts.
        dynamic_array<uint32_t> fill(kMemTempAlloc);
        fill.assign(m_FirstCorner.begin(), m_FirstCorner.end() - 1);
        // A vertex standing at two corners of a triangle lists it twice, so it counts twice.
        m_Corners.resize_uninitialized(cornerCount);
        for (size_t i = 0; i < cornerCount; ++i)
            m_Corners[fill[m_Indices[i]]++] = uint32_t(i / 3);
        m_Cached.resize_initialized(vertexCount, uint8_t(0));
    }

    uint32_t PickMost() const
    {
        for (int c = 3; c > 0; --c)
        {
            if (m_Buckets[c].Count() != 0)
                return m_Buckets[c].First();
        }
        return m_Buckets[0].First();
    }

    uint32_t PickFewest() const
    {
        if (m_Buckets[0].Count() != 0)
            return m_Buckets[0].First();
        for (int c = 1; c < 3; ++c)
        {
            if (m_Buckets[c].Count() != 0)
                return m_Buckets[c].Last();
        }
        return m_Buckets[3].Last();
    }

    // A triangle with corners 7, 7, 9 is listed twice under vertex 7, so caching 7 moves it from
    // bucket 0 through 1 to 2, and evicting 7 undoes both steps.
    void Shift(uint32_t vertex, int delta)
    {
        for (uint32_t i = m_FirstCorner[vertex]; i < m_FirstCorner[vertex + 1]; ++i)
        {
            const uint32_t t = m_Corners[i];
            if (m_CornerCount[t] == kEmitted)
                continue;
            m_Buckets[m_CornerCount[t]].Erase(t);
            m_CornerCount[t] = uint8_t(m_CornerCount[t] + delta);
            m_Buckets[m_CornerCount[t]].Insert(t);
        }
    }

    void AddToCache(uint32_t vertex)
    {
        if (m_Cached[vertex])
            return;
        // A negative slot has not been filled yet, so nothing is evicted.
        const int32_t oldest = m_Slots[m_Head];
        if (oldest >= 0)
        {
            m_Cached[uint32_t(oldest)] = 0;
            Shift(uint32_t(oldest), -1);
        }
        m_Slots[m_Head] = int32_t(vertex);
        m_Head = (m_Head + 1) % kVertexCacheSize;
        m_Cached[vertex] = 1;
        Shift(vertex, +1);
    }

    const uint32_t* m_Indices;
    uint32_t m_TriangleCount;
    dynamic_array<uint8_t> m_Cached;
    // Cached corners per triangle, or kEmitted once written out.
    dynamic_array<uint8_t> m_CornerCount;
    dynamic_array<uint32_t> m_FirstCorner;
    dynamic_array<uint32_t> m_Corners;
    TriangleBitSet m_Buckets[4];
    // A ring: m_Head is the oldest slot, the one the next new vertex replaces.
    int32_t m_Slots[kVertexCacheSize] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int m_Head = 0;
};
}

void OrderTrianglesForVertexCache(const uint32_t* indices, uint32_t triangleCount, uint32_t vertexCount, bool pessimize, uint32_t* out)
{
    if (triangleCount == 0)
        return;
    CacheOrderer orderer(indices, triangleCount, vertexCount);
    orderer.Run(pessimize, out);
}
