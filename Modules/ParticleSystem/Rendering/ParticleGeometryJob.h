#pragma once
// The body of one particle geometry job: one system's vertices (mesh copies or quads) into the
// destinations the device handed it, or the batch's shared quad indices; then the job's
// references on the meshes, the particle buffer and the module set are dropped, and whatever
// this job held last is destroyed (the system may have gone meanwhile).
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"

struct ParticleGeometryJobData;
struct ParticleTextureSheetInfo;

struct ParticleGeometryJob
{
    // The device's job function: `requests` is the batch's request array inside its job block.
    static void Execute(void* requests, uint32_t index);
};

// Six indices per whole quad of `indexCount` (0, 1, 2, 0, 2, 3 from vertex 4 x quad); the
// remainder below six is left alone.
void WriteQuadIndexPattern(uint16_t* indices, uint32_t indexCount);

// The per-particle arrays of one job in one allocation (temporary-job label): 16 bytes per four
// particles of colours, as many of texture-sheet frames when the sheet has frames, 32 of sort
// entries when sorted. Nothing is allocated for 0 particles.
struct ParticleRenderArrays
{
    ParticleGeometryJobArrays arrays;
    void* memory = nullptr;
    size_t bytes = 0;
};

// The texture sheet needs a frame per particle: it is on and has more than one cell, or sprites.
bool TextureSheetNeedsFrames(const ParticleTextureSheetInfo& sheet);
[[nodiscard]] bool AllocateParticleRenderArrays(size_t count, bool frames, bool sorted, ParticleRenderArrays& out);
void FreeParticleRenderArrays(ParticleRenderArrays& arrays);

// Drops the record's holds: each mesh's shared data, then the buffer and module set (the last
// holder destroys the module set first, then the buffer). The record's pointers end null.
void ReleaseParticleGeometryJobData(ParticleGeometryJobData& record);
