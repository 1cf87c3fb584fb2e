#pragma once
// The draw items of particle nodes: which part of a dynamic-buffer chunk each draw reads. Quads
// are drawn in runs of at most 16384 (65536 vertices, so 16-bit indices suffice), every run
// reusing the system's one index range; mesh batches draw their own vertex and index ranges.
// Items with nothing to draw are never appended.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"

struct MeshParticleBatches;

constexpr uint32_t kMaxParticleQuadsPerDraw = 16384;

void AppendBillboardDrawItems(dynamic_array<DynamicVBODrawRange>& items, uint32_t stride, uint32_t firstVertexByte, uint32_t firstIndexByte,
                              uint32_t particleCount);
// Batch b of the batches as a draw item; vertex count 0 when the batch is empty.
DynamicVBODrawRange MeshBatchDrawItem(const MeshParticleBatches& batches, uint32_t b, uint32_t stride, uint32_t firstVertexByte,
                                      uint32_t firstIndexByte);
