#pragma once
// Turns an indexed triangle list into one long triangle strip.
//
// Strip convention: triangle k of a strip is made of positions k, k+1, k+2; an even k keeps that
// order and an odd k swaps the first two, so every triangle keeps the winding of its face. A
// triangle with two equal indices is degenerate: it joins two runs and is never a real triangle.
//
// Builds keep no global state and may run on different threads at once.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/TriangleAdjacency.h"

class PagedArray;

// What a build produced. After Compute it always describes exactly one strip; the pointers stay
// valid until the builder is destroyed or computes again.
struct TriangleStripResult
{
    uint32_t stripCount;
    const uint32_t* lengths;
    const uint32_t* indices;
};

class TriangleStripBuilder
{
public:
    explicit TriangleStripBuilder(MemLabelIdentifier label = kMemNewDelete);
    ~TriangleStripBuilder();
    TriangleStripBuilder(const TriangleStripBuilder&) = delete;
    TriangleStripBuilder& operator=(const TriangleStripBuilder&) = delete;

    // Exactly one of the index lists is non-null, 3 indices per face. False for no faces, an edge
    // shared by three or more faces, or when memory runs out.
    [[nodiscard]] bool Init(uint32_t faceCount, const uint32_t* indices32, const uint16_t* indices16);
    // False when Init has not succeeded or memory runs out.
    [[nodiscard]] bool Compute(TriangleStripResult& result);

private:
    struct Trial
    {
        uint32_t* vertices; // face count + 5 entries
        uint32_t* faces;    // face count + 2 entries
    };

    bool AllocateScratch();
    void ReleaseScratch();
    void ReleaseOutput();
    uint32_t ComputeBestStrip(uint32_t face);
    uint32_t TrackStrip(uint32_t face, uint32_t a, uint32_t b, uint32_t* vertices, uint32_t* faces, bool flip);
    bool ConnectAllStrips(const uint32_t* lengths, const uint32_t* indices);

    TriangleAdjacency m_Adjacency;
    bool m_Initialized;
    uint8_t* m_Tags; // set once a face belongs to a strip
    Trial m_Trial;
    Trial m_Best;
    PagedArray* m_StripLengths;
    PagedArray* m_StripIndices;
    uint32_t m_StripCount;
    uint32_t* m_JoinedStrip;
    uint32_t m_JoinedLength;
    MemLabelIdentifier m_Label;
};

// Replaces out with one strip holding the triangles of the list (count / 3 faces; a trailing
// partial triangle is ignored). False, with out empty, when there is no complete triangle, an
// edge is shared by three or more faces, or memory runs out.
[[nodiscard]] bool Stripify(const uint32_t* indices, uint32_t count, dynamic_array<uint32_t>& out);
