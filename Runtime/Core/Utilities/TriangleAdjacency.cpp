#include "Runtime/Core/Utilities/TriangleAdjacency.h"
#include <algorithm>
#include "Runtime/Core/Utilities/RadixSort.h"
#include "Runtime/Memory/MemoryMacros.h"

int AdjacentTriangle::FindEdge(uint32_t a, uint32_t b) const
{
    static const int kEdgeVertices[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int e = 0; e < 3; ++e)
    {
        uint32_t p = vertex[kEdgeVertices[e][0]];
        uint32_t q = vertex[kEdgeVertices[e][1]];
        if ((p == a && q == b) || (p == b && q == a))
            return e;
    }
    return -1;
}

TriangleAdjacency::TriangleAdjacency(MemLabelIdentifier label)
    : m_Faces(nullptr), m_Edges(nullptr), m_FaceCount(0), m_Label(label)
{
}

TriangleAdjacency::~TriangleAdjacency()
{
    Release();
}

void TriangleAdjacency::Release()
{
    if (m_Faces)
        TOVAN_FREE(m_Label, m_Faces);
    if (m_Edges)
        TOVAN_FREE(m_Label, m_Edges);
    m_Faces = nullptr;
    m_Edges = nullptr;
    m_FaceCount = 0;
}

bool TriangleAdjacency::Init(uint32_t faceCount, const uint16_t* indices16, const uint32_t* indices32)
{
    Release();
    if (faceCount == 0 || faceCount > AdjacentTriangle::kMaxFaces || (indices16 == nullptr) == (indices32 == nullptr))
        return false;

    m_Faces = static_cast<AdjacentTriangle*>(TOVAN_MALLOC_NULL(m_Label, size_t(faceCount) * sizeof(AdjacentTriangle)));
    m_Edges = static_cast<Edge*>(TOVAN_MALLOC_NULL(m_Label, size_t(faceCount) * 3 * sizeof(Edge)));
    if (m_Faces == nullptr || m_Edges == nullptr)
    {
        Release();
        return false;
    }

    for (uint32_t f = 0; f < faceCount; ++f)
    {
        size_t i = size_t(f) * 3;
        if (indices32)
            AddTriangle(indices32[i], indices32[i + 1], indices32[i + 2]);
        else
            AddTriangle(indices16[i], indices16[i + 1], indices16[i + 2]);
    }

    bool linked = CreateDatabase();
    TOVAN_FREE(m_Label, m_Edges);
    m_Edges = nullptr;
    if (!linked)
        Release();
    return linked;
}

void TriangleAdjacency::AddTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t f = m_FaceCount++;
    AdjacentTriangle& face = m_Faces[f];
    face.vertex[0] = a;
    face.vertex[1] = b;
    face.vertex[2] = c;
    face.link[0] = face.link[1] = face.link[2] = AdjacentTriangle::kNoNeighbour;

    Edge* edges = m_Edges + size_t(f) * 3;
    edges[0] = {std::min(a, b), std::max(a, b), f};
    edges[1] = {std::min(a, c), std::max(a, c), f};
    edges[2] = {std::min(b, c), std::max(b, c), f};
}

bool TriangleAdjacency::CreateDatabase()
{
    const uint32_t edgeCount = m_FaceCount * 3;
    uint32_t* keys = static_cast<uint32_t*>(TOVAN_MALLOC_NULL(m_Label, size_t(edgeCount) * sizeof(uint32_t)));
    if (keys == nullptr)
        return false;

    // Three stable passes leave the edges ordered by larger vertex, then smaller, then face.
    RadixSort sorter(m_Label);
    for (int field = 0; field < 3; ++field)
    {
        for (uint32_t i = 0; i < edgeCount; ++i)
            keys[i] = field == 0 ? m_Edges[i].face : field == 1 ? m_Edges[i].smaller : m_Edges[i].larger;
        sorter.Sort(keys, edgeCount, true);
    }
    TOVAN_FREE(m_Label, keys);
    const uint32_t* order = sorter.GetRanks();
    if (order == nullptr)
        return false;

    uint32_t runStart = 0;
    while (runStart < edgeCount)
    {
        const Edge& first = m_Edges[order[runStart]];
        uint32_t runEnd = runStart + 1;
        while (runEnd < edgeCount && m_Edges[order[runEnd]].smaller == first.smaller && m_Edges[order[runEnd]].larger == first.larger)
            ++runEnd;
        uint32_t run = runEnd - runStart;
        if (run > 2)
            return false; // an edge shared by three or more faces
        if (run == 2 && !Link(first.face, m_Edges[order[runStart + 1]].face, first.smaller, first.larger))
            return false;
        runStart = runEnd;
    }
    return true;
}

bool TriangleAdjacency::Link(uint32_t f, uint32_t g, uint32_t x, uint32_t y)
{
    int e = m_Faces[f].FindEdge(x, y);
    int h = m_Faces[g].FindEdge(x, y);
    if (e < 0 || h < 0)
        return false;
    m_Faces[f].link[e] = g | (uint32_t(h) << 30);
    m_Faces[g].link[h] = f | (uint32_t(e) << 30);
    return true;
}
