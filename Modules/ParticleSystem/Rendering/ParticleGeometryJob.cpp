/*
 * Produces the vertices or indices that one geometry request asks for. Execute pairs a request
 * with the record of the same index and either writes the quad index pattern or hands the pair to
 * GenerateSystemGeometry. That allocates scratch arrays, fills frames, sort order and colours, and
 * passes them to the mesh or quad writer. The scratch arrays last for one call, while the record's
 * references are dropped at the end of Execute, whichever path ran.
 */
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"
#include <cstring>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleGeometry.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobRecords.h"
#include "Modules/ParticleSystem/Rendering/ParticleQuads.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Memory/MemoryMacros.h"

void WriteQuadIndexPattern(uint16_t* indices, uint32_t indexCount)
{
    const uint32_t quads = indexCount / 6;
    for (uint32_t q = 0; q < quads; ++q)
    {
        // Fits 16 bits up to quad 16383, whose corners are 65532 to 65535, so one pattern serves a
        // full run of kMaxParticleQuadsPerDraw quads.
        const uint16_t v = uint16_t(4u * q);
        uint16_t* out = indices + 6u * q;
        out[0] = v;
        out[1] = uint16_t(v + 1);
        out[2] = uint16_t(v + 2);
        out[3] = v;
        out[4] = uint16_t(v + 2);
        out[5] = uint16_t(v + 3);
    }
}

bool TextureSheetNeedsFrames(const ParticleTextureSheetInfo& sheet)
{
    return sheet.enabled && (sheet.tilesX > 1 || sheet.tilesY > 1 || sheet.spriteMode);
}

bool AllocateParticleRenderArrays(size_t count, bool frames, bool sorted, ParticleRenderArrays& out)
{
    out = ParticleRenderArrays();
    if (count == 0)
        return true;
    // Rounded up to whole groups of four: 5 particles take 2 groups, which puts colours at byte 0,
    // frames at 32 and sort entries at 64.
    const size_t groups = (count + 3) / 4;
    out.bytes = 32 * groups + (frames ? 16 * groups : 0) + (sorted ? 32 * groups : 0);
    uint8_t* memory = static_cast<uint8_t*>(AllocateMemory(out.bytes, 16, kMemTempJobAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (memory == nullptr)
    {
        // After a failure the struct is as empty as for 0 particles, so freeing it does nothing.
        out.bytes = 0;
        return false;
    }
    out.memory = memory;
    out.arrays.colors = reinterpret_cast<ColorRGBA32*>(memory);
    size_t at = 16 * groups;
    if (frames)
    {
        // Zeroed so that a caller without a sheet to evaluate draws every particle at frame 0.
        out.arrays.frames = reinterpret_cast<float*>(memory + at);
        std::memset(out.arrays.frames, 0, 16 * groups);
        at += 16 * groups;
    }
    if (sorted)
        out.arrays.sortOrder = reinterpret_cast<ParticleSortEntry*>(memory + at);
    return true;
}

void FreeParticleRenderArrays(ParticleRenderArrays& arrays)
{
    if (arrays.memory != nullptr)
        TOVAN_FREE(kMemTempJobAlloc, arrays.memory);
    // The reset clears the pointer, which makes a second call harmless.
    arrays = ParticleRenderArrays();
}

void ReleaseParticleGeometryJobData(ParticleGeometryJobData& record)
{
    // A null particle buffer marks a record that holds nothing, either never filled or already
    // released, so the references are not dropped twice.
    if (record.shared.particles == nullptr)
        return;
    MeshParticleBatches& batches = record.meshBatches;
    for (int m = 0; m < batches.meshCount && m < kMaxParticleMeshes; ++m)
    {
        ReleaseSharedMeshData(batches.meshes[m].meshData);
        batches.meshes[m].meshData = nullptr;
    }
    ReleaseParticleSystemSharedData(record.shared);
}

namespace
{
void GenerateSystemGeometry(const ParticleGeometryOutput& request, ParticleGeometryJobData& job)
{
    const ParticleSystemParticles& particles = *job.shared.particles;
    ParticleRenderArrays render;
    if (!AllocateParticleRenderArrays(particles.GetCount(), TextureSheetNeedsFrames(job.textureSheet), job.params.settings.sortMode != 0, render))
    {
        // No room for the arrays this frame: the range is drawn as collapsed vertices rather than
        // whatever the chunk held.
        std::memset(request.vertices, 0, size_t(request.vertexCount) * request.stride);
        // Index destinations are optional. Zeroed indices all name vertex 0, which makes every
        // triangle degenerate.
        if (request.indices != nullptr)
            std::memset(request.indices, 0, size_t(request.indexCount) * sizeof(uint16_t));
        return;
    }
    // Frames exist only for a sheet with several cells or sprites; without a module set they keep
    // the zeros from the allocation.
    if (render.arrays.frames != nullptr && job.shared.modules != nullptr)
        job.shared.modules->m_UVModule.UpdateFrames(particles, render.arrays.frames);
    // Must run before the colour modules: it copies the particles' own colours into the render
    // array, and would overwrite the modules' result if it came later. It also fills the sort
    // order that the writers receive through the arrays.
    PrepareParticleGeometryParameters(job.textureSheet, render.arrays, particles, job.params);
    // The colours as drawn: the colour modules over the particles' own.
    if (render.arrays.colors != nullptr && job.shared.modules != nullptr)
        job.shared.modules->GenerateRenderColors(particles, render.arrays.colors);
    if (job.meshBatches.meshCount > 0)
    {
        const MeshParticleInputs in{&job.meshBatches, &job.params, &job.textureSheet, &particles, &render.arrays, job.uvSetCount, job.alignToDirection};
        (void)GenerateMeshParticles(in, MeshParticleDestination{request.vertices, request.vertexCount, request.indices, request.indexCount, request.stride});
    }
    else if (particles.GetCount() > 0)
    {
        // The writer is chosen once per system from the prepared parameters, and its capacity is
        // passed in bytes: 100 vertices with a stride of 24 give 2400.
        if (const ParticleQuadGenerator generate = SelectParticleQuadGenerator(job.params, job.textureSheet, particles))
            generate(ParticleQuadOutput{request.vertices, size_t(request.vertexCount) * request.stride}, job.params, job.textureSheet, particles, render.arrays);
    }
    FreeParticleRenderArrays(render);
}
} // namespace

void ParticleGeometryJob::Execute(void* requests, uint32_t index)
{
    const ParticleGeometryOutput& request = static_cast<const ParticleGeometryOutput*>(requests)[index];
    // Requests and records are parallel arrays in one job block, so the block is found from the
    // request array and the same index selects both.
    ParticleGeometryJobData& job = GeometryRecordsOf(ParticleJobBlockOf(requests))[index];
    if (request.vertices == nullptr && request.indices != nullptr)
        WriteQuadIndexPattern(request.indices, request.indexCount);
    else if (request.vertices != nullptr && job.shared.particles != nullptr)
        GenerateSystemGeometry(request, job);
    // Comes last because generation reads the particles, modules and meshes through the record. It
    // also runs when neither branch was taken, so a request without destinations still gives up
    // its references.
    ReleaseParticleGeometryJobData(job);
}
