#pragma once
// Which face lies across each edge of each triangle of an indexed mesh. Built in linear time by
// radix-sorting the edges; an edge shared by more than two faces is not supported.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

struct AdjacentTriangle
{
    // Edge 0 is {vertex[0], vertex[1]}, edge 1 is {vertex[0], vertex[2]}, edge 2 is
    // {vertex[1], vertex[2]}. Link e names the neighbour across edge e: its face index in the low
    // 30 bits and the neighbour's own edge number in the top 2 bits; kNoNeighbour when none.
    uint32_t vertex[3];
    uint32_t link[3];

    static constexpr uint32_t kNoNeighbour = 0xFFFFFFFF;
    static constexpr uint32_t kFaceMask = 0x3FFFFFFF;
    static constexpr uint32_t kMaxFaces = kFaceMask; // face indices must fit the link's 30 bits

    // The edge number of the unordered pair {a, b}, or -1 when the face has no such edge.
    int FindEdge(uint32_t a, uint32_t b) const;
};

class TriangleAdjacency
{
public:
    explicit TriangleAdjacency(MemLabelIdentifier label = kMemNewDelete);
    ~TriangleAdjacency();
    TriangleAdjacency(const TriangleAdjacency&) = delete;
    TriangleAdjacency& operator=(const TriangleAdjacency&) = delete;

    // Adds every face of the list (exactly one of the two pointers non-null; 3 indices per face),
    // then links neighbours. False when memory runs out, when an edge is shared by three or more
    // faces, or when a shared edge cannot be linked.
    [[nodiscard]] bool Init(uint32_t faceCount, const uint16_t* indices16, const uint32_t* indices32);

    uint32_t GetFaceCount() const { return m_FaceCount; }
    const AdjacentTriangle* GetFaces() const { return m_Faces; }

private:
    struct Edge
    {
        uint32_t smaller, larger, face;
    };

    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    bool CreateDatabase();
    bool Link(uint32_t f, uint32_t g, uint32_t x, uint32_t y);
    void Release();

    AdjacentTriangle* m_Faces;
    Edge* m_Edges;
    uint32_t m_FaceCount;
    MemLabelIdentifier m_Label;
};
