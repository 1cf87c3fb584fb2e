/*
 * Turns particle counts and mesh batch ends into draw ranges, with vertex and index positions
 * given as byte offsets into the chunk.
 */
#include "Modules/ParticleSystem/Rendering/ParticleDrawItems.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleBatches.h"

void AppendBillboardDrawItems(dynamic_array<DynamicVBODrawRange>& items, uint32_t stride, uint32_t firstVertexByte, uint32_t firstIndexByte,
                              uint32_t particleCount)
{
    for (uint32_t p = 0; p < particleCount; p += kMaxParticleQuadsPerDraw)
    {
        const uint32_t n = particleCount - p < kMaxParticleQuadsPerDraw ? particleCount - p : kMaxParticleQuadsPerDraw;
        // With 20000 particles, the first item draws 65536 vertices and 98304 indices, the second
        // 14464 and 21696. Only the vertex offset advances, since every run's indices count from
        // its own first vertex.
        items.push_back(DynamicVBODrawRange{stride, firstVertexByte + 4u * stride * p, 4u * n, firstIndexByte, 6u * n});
    }
}

DynamicVBODrawRange MeshBatchDrawItem(const MeshParticleBatches& batches, uint32_t b, uint32_t stride, uint32_t firstVertexByte, uint32_t firstIndexByte)
{
    // The ends are cumulative, so a batch starts where the previous one ended.
    const uint32_t vertexStart = b == 0 ? 0u : batches.vertexEnd[b - 1];
    const uint32_t indexStart = b == 0 ? 0u : batches.indexEnd[b - 1];
    return DynamicVBODrawRange{stride, firstVertexByte + stride * vertexStart, batches.vertexEnd[b] - vertexStart, firstIndexByte + 2u * indexStart,
                               batches.indexEnd[b] - indexStart};
}
