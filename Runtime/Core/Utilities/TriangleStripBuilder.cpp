#include "Runtime/Core/Utilities/TriangleStripBuilder.h"
#include <algorithm>
#include <cstring>
#include <utility>
#include "Runtime/Core/Containers/PagedArray.h"
#include "Runtime/Core/Utilities/RadixSort.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const size_t kFirstPageBytes = 4096;
// The vertex position opposite each edge number: edge 0 is {0, 1}, 1 is {0, 2}, 2 is {1, 2}.
const int kOppositeVertex[3] = {2, 1, 0};

bool HasDirectedEdge(const AdjacentTriangle& t, uint32_t from, uint32_t to)
{
    return (t.vertex[0] == from && t.vertex[1] == to)
        || (t.vertex[1] == from && t.vertex[2] == to)
        || (t.vertex[2] == from && t.vertex[0] == to);
}
}

TriangleStripBuilder::TriangleStripBuilder(MemLabelIdentifier label)
    : m_Adjacency(label), m_Initialized(false), m_Tags(nullptr), m_Trial{nullptr, nullptr}, m_Best{nullptr, nullptr}
    , m_StripLengths(nullptr), m_StripIndices(nullptr), m_StripCount(0), m_JoinedStrip(nullptr), m_JoinedLength(0), m_Label(label)
{
}

TriangleStripBuilder::~TriangleStripBuilder()
{
    ReleaseScratch();
    ReleaseOutput();
}

bool TriangleStripBuilder::Init(uint32_t faceCount, const uint32_t* indices32, const uint16_t* indices16)
{
    m_Initialized = m_Adjacency.Init(faceCount, indices16, indices32);
    return m_Initialized;
}

bool TriangleStripBuilder::AllocateScratch()
{
    size_t faceCount = m_Adjacency.GetFaceCount();
    m_Tags = static_cast<uint8_t*>(TOVAN_MALLOC_NULL(m_Label, faceCount));
    for (Trial* trial : {&m_Trial, &m_Best})
    {
        trial->vertices = static_cast<uint32_t*>(TOVAN_MALLOC_NULL(m_Label, (faceCount + 5) * sizeof(uint32_t)));
        trial->faces = static_cast<uint32_t*>(TOVAN_MALLOC_NULL(m_Label, (faceCount + 2) * sizeof(uint32_t)));
    }
    if (m_Tags == nullptr || !m_Trial.vertices || !m_Trial.faces || !m_Best.vertices || !m_Best.faces)
        return false;
    std::memset(m_Tags, 0, faceCount);
    return true;
}

void TriangleStripBuilder::ReleaseScratch()
{
    void** blocks[] = {reinterpret_cast<void**>(&m_Tags), reinterpret_cast<void**>(&m_Trial.vertices), reinterpret_cast<void**>(&m_Trial.faces),
                       reinterpret_cast<void**>(&m_Best.vertices), reinterpret_cast<void**>(&m_Best.faces)};
    for (void** block : blocks)
    {
        if (*block)
            TOVAN_FREE(m_Label, *block);
        *block = nullptr;
    }
}

void TriangleStripBuilder::ReleaseOutput()
{
    TOVAN_DELETE(m_StripLengths, m_Label);
    TOVAN_DELETE(m_StripIndices, m_Label);
    m_StripLengths = m_StripIndices = nullptr;
    if (m_JoinedStrip)
        TOVAN_FREE(m_Label, m_JoinedStrip);
    m_JoinedStrip = nullptr;
    m_JoinedLength = 0;
    m_StripCount = 0;
}

bool TriangleStripBuilder::Compute(TriangleStripResult& result)
{
    result = {0, nullptr, nullptr};
    if (!m_Initialized)
        return false;
    ReleaseOutput();

    const uint32_t faceCount = m_Adjacency.GetFaceCount();
    const AdjacentTriangle* faces = m_Adjacency.GetFaces();
    m_StripLengths = TOVAN_NEW(PagedArray, m_Label)(kFirstPageBytes, m_Label);
    m_StripIndices = TOVAN_NEW(PagedArray, m_Label)(kFirstPageBytes, m_Label);
    bool ok = AllocateScratch();

    // Faces with the fewest neighbours start strips first: they are the hardest to reach later.
    RadixSort sorter(m_Label);
    const uint32_t* order = nullptr;
    if (ok)
    {
        uint32_t* neighbourCounts = m_Trial.faces; // scratch, reused below
        for (uint32_t f = 0; f < faceCount; ++f)
        {
            uint32_t n = 0;
            for (uint32_t link : faces[f].link)
                n += link != AdjacentTriangle::kNoNeighbour;
            neighbourCounts[f] = n;
        }
        order = sorter.Sort(neighbourCounts, faceCount, true).GetRanks();
        ok = order != nullptr;
    }

    uint32_t facesDone = 0;
    for (uint32_t cursor = 0; ok && facesDone < faceCount;)
    {
        while (cursor < faceCount && m_Tags[order[cursor]])
            ++cursor;
        if (cursor == faceCount)
            break;
        uint32_t used = ComputeBestStrip(order[cursor]);
        ok = used != 0;
        facesDone += used;
        ++m_StripCount;
    }
    ok = ok && facesDone == faceCount;
    ReleaseScratch();
    if (!ok)
        return false;

    const uint32_t* lengths = m_StripLengths->Collapse();
    const uint32_t* indices = m_StripIndices->Collapse();
    if (lengths == nullptr || indices == nullptr || !ConnectAllStrips(lengths, indices))
        return false;
    result = {1, &m_JoinedLength, m_JoinedStrip};
    return true;
}

uint32_t TriangleStripBuilder::TrackStrip(uint32_t face, uint32_t a, uint32_t b, uint32_t* vertices, uint32_t* faces, bool flip)
{
    const AdjacentTriangle* triangles = m_Adjacency.GetFaces();
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    vertices[vertexCount++] = a;
    vertices[vertexCount++] = b;
    for (;;)
    {
        const AdjacentTriangle& t = triangles[face];
        int edge = t.FindEdge(a, b);
        if (edge < 0)
            break;
        uint32_t c = t.vertex[kOppositeVertex[edge]];
        vertices[vertexCount++] = c;
        faces[faceCount++] = face;
        m_Tags[face] = 1;

        int exit = t.FindEdge(b, c);
        if (exit < 0 || t.link[exit] == AdjacentTriangle::kNoNeighbour)
            break;
        uint32_t next = t.link[exit] & AdjacentTriangle::kFaceMask;
        if (m_Tags[next])
            break;
        // A neighbour wound the other way would flip the strip's winding: it ends the strip.
        flip = !flip;
        if (!HasDirectedEdge(triangles[next], flip ? c : b, flip ? b : c))
            break;
        face = next;
        a = b;
        b = c;
    }
    return vertexCount;
}

uint32_t TriangleStripBuilder::ComputeBestStrip(uint32_t face)
{
    const AdjacentTriangle& start = m_Adjacency.GetFaces()[face];
    const uint32_t r0 = start.vertex[0], r1 = start.vertex[1], r2 = start.vertex[2];
    const uint32_t startEdges[3][2] = {{r0, r1}, {r2, r0}, {r1, r2}};

    uint32_t bestLength = 0;
    uint32_t bestForward = 0;
    for (const auto& edge : startEdges)
    {
        uint32_t* vertices = m_Trial.vertices;
        uint32_t* faces = m_Trial.faces;
        uint32_t forward = TrackStrip(face, edge[0], edge[1], vertices, faces, false);
        std::reverse(vertices, vertices + forward);
        std::reverse(faces, faces + forward - 2);
        uint32_t backward = TrackStrip(face, vertices[forward - 3], vertices[forward - 2], vertices + forward - 3, faces + forward - 3, true);
        uint32_t length = forward - 3 + backward;

        // Each trial starts from the builder's tags: undo the ones this trial set.
        for (uint32_t i = 0; i < length - 2; ++i)
            m_Tags[faces[i]] = 0;
        if (length > bestLength)
        {
            std::swap(m_Trial, m_Best);
            bestLength = length;
            bestForward = forward;
        }
    }

    uint32_t* strip = m_Best.vertices;
    const uint32_t facesUsed = bestLength - 2;
    for (uint32_t i = 0; i < facesUsed; ++i)
        m_Tags[m_Best.faces[i]] = 1;

    // An odd forward count leaves the start face, and so the whole strip, wound backwards.
    if (bestForward & 1)
    {
        if (bestLength == 3 || bestLength == 4)
            std::swap(strip[1], strip[2]);
        else
        {
            std::reverse(strip, strip + bestLength);
            if ((bestLength - bestForward) & 1)
            {
                // Reversing an even-length strip also moves every triangle to the other parity:
                // repeating the first vertex moves them back.
                std::memmove(strip + 1, strip, bestLength * sizeof(uint32_t));
                ++bestLength;
            }
        }
    }

    if (!m_StripIndices->Append(strip, bestLength) || !m_StripLengths->Append(bestLength))
        return 0;
    return facesUsed;
}

bool TriangleStripBuilder::ConnectAllStrips(const uint32_t* lengths, const uint32_t* indices)
{
    size_t capacity = 0;
    for (uint32_t s = 0; s < m_StripCount; ++s)
        capacity += lengths[s] + 3;
    m_JoinedStrip = static_cast<uint32_t*>(TOVAN_MALLOC_NULL(m_Label, capacity * sizeof(uint32_t)));
    if (m_JoinedStrip == nullptr)
        return false;

    uint32_t* out = m_JoinedStrip;
    uint32_t running = lengths[0];
    std::memcpy(out, indices, lengths[0] * sizeof(uint32_t));
    uint32_t previousLast = indices[lengths[0] - 1];
    const uint32_t* strip = indices + lengths[0];
    for (uint32_t s = 1; s < m_StripCount; ++s)
    {
        uint32_t length = lengths[s];
        // Two degenerate joins; then every strip must start at an even position to keep its
        // winding.
        out[running++] = previousLast;
        out[running++] = strip[0];
        const uint32_t* copyFrom = strip;
        uint32_t copyCount = length;
        if (running & 1)
        {
            if (strip[1] == strip[0])
            {
                ++copyFrom;
                --copyCount;
            }
            else
                out[running++] = strip[0];
        }
        std::memcpy(out + running, copyFrom, copyCount * sizeof(uint32_t));
        running += copyCount;
        previousLast = strip[length - 1];
        strip += length;
    }
    m_JoinedLength = running;
    m_StripCount = 1;
    return true;
}

bool Stripify(const uint32_t* indices, uint32_t count, dynamic_array<uint32_t>& out)
{
    out.clear();
    if (count < 3)
        return false;
    TriangleStripBuilder builder;
    TriangleStripResult result;
    if (!builder.Init(count / 3, indices, nullptr) || !builder.Compute(result) || result.stripCount != 1)
        return false;
    uint32_t length = result.lengths[0];
    if (!out.reserve(length))
        return false;
    out.assign(result.indices, result.indices + length);
    return true;
}
