#pragma once
// The draw callbacks of line and trail render nodes, whose custom data is a LineDrawData: the
// node's vertices are part of a chunk of the device's dynamic geometry buffer, written by the
// renderer's geometry job, and drawn with the identity world matrix.
#include <cstdint>
#include "Runtime/GfxDeviceShared/DynamicVBO.h"

class RenderNodeQueue;
struct RenderNodeDrawArgs;

struct LineDrawData
{
    DynamicVBOChunk chunk;
    // Where the node's vertices start in the chunk, in bytes.
    int32_t vertexByteOffset;
    // Lit vertices: position, normal, colour, first texture coordinate, tangent (52 bytes);
    // otherwise position, colour, first texture coordinate (24 bytes).
    uint8_t hasLightingData;
    int32_t vertexCount;
};

const uint32_t kLitLineVertexStride = 52;
const uint32_t kUnlitLineVertexStride = 24;

void DrawLineNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);
// One chunk draw per run of nodes that share a chunk and a vertex kind, so that no node is read
// with another node's stride; each node's properties are applied before the run's draw.
void DrawLineNodesBatched(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args);
