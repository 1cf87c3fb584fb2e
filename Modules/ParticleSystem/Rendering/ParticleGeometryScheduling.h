#pragma once
// Before a camera pass draws its visible particle renderers, their geometry is written by worker
// jobs straight into one chunk of the device's dynamic buffer: every system's vertices one after
// the other (each starting at a multiple of its own stride), the mesh particles' indices, then
// one block of quad indices that every billboard system shares. The main thread finishes each
// system's pending update, sizes and places each system's range, records in the renderer where
// its range lies, and hands the batch to the device. Main thread only.
//
// Every listed system is brought up to date before any range is sized: completing an update
// sends script events, and a handler that refills a system already measured would make its job
// write more than was reserved.
#include <cstdint>

class GfxDevice;
class ParticleSystemRenderer;
struct ParticleGeometryCamera;

// The most quads the shared index block holds: 65536 vertices, all that 16-bit indices reach.
constexpr uint32_t kMaxSharedParticleQuads = 16384;

// Schedules the pass's particle geometry on `device`, and a second batch (triangle strips) for the
// trails; answers the number of jobs scheduled in both (the shared index job included). A system
// whose trails hold no points yet gets no trail job. Renderers without a system, without particles, in mesh mode
// without a usable first mesh or with an empty vertex layout get no job; their particle count
// is left 0 where they draw nothing.
uint32_t ScheduleParticleGeometryJobs(GfxDevice& device, ParticleSystemRenderer* const* renderers, uint32_t count, const ParticleGeometryCamera& camera);

// The pass camera's figures for the size limits and alignments, from the camera being rendered;
// false without one.
bool GetCurrentParticleGeometryCamera(ParticleGeometryCamera& camera);
