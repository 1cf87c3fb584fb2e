#pragma once
// Welding for tools: finds vertices whose channels are equal within a tolerance and says which
// input vertices to keep and where every input vertex goes. The vertex data is not changed.
// (The collision path has its own exact-position welding over 16-bit indices.)
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class VertexData;

enum WeldChannelType : int32_t
{
    kWeldFloat = 0,      // componentCount floats, equal within epsilon (Euclidean distance)
    kWeldColorBytes = 2, // componentCount bytes, equal exactly
    kWeldSNorm8Bytes = 4,
};

struct WeldChannel
{
    int32_t type;
    uint64_t componentCount;
    const void* data;
    size_t stride;
    float epsilon;
};

struct WeldResult
{
    // The input vertex each welded vertex is taken from, in increasing order.
    dynamic_array<uint32_t> keptVertices;
    // Per input vertex: its index among the welded vertices.
    dynamic_array<uint32_t> remap;
};

// The first channel drives the search and must be three floats (positions); otherwise one error
// and the result is left untouched.
void WeldVertices(const dynamic_array<WeldChannel>& channels, uint32_t vertexCount, WeldResult& result);

// Welds over every present channel of the layout, in channel order ("Float" within epsilon,
// "Color" and "SNorm8" exactly, other formats unsupported); extraWords, when it holds one word per
// vertex, is compared exactly as a last channel.
void WeldVertices(const VertexData& vertexData, const dynamic_array<uint32_t>* extraWords, WeldResult& result, float epsilon);
