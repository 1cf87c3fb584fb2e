#include "Modules/ParticleSystem/Rendering/ParticleGeometryScheduling.h"
#include <cmath>
#include <cstring>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobRecords.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Rendering/TrailGeometry.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
constexpr uint32_t kRenderersOnStack = 1992 / sizeof(void*);
// Simulation space 1: particles live in world space.
constexpr int32_t kParticlesSimulateInWorld = 1;

uint64_t RoundUpToStride(uint64_t value, uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// A pointer array on the stack for short lists, else from the temporary allocator.
template<class T>
class RendererPointerArray
{
public:
    explicit RendererPointerArray(uint32_t count)
        : m_Data(count <= kRenderersOnStack ? m_Stack : static_cast<T**>(TOVAN_MALLOC(kMemTempAlloc, sizeof(T*) * (count > 0 ? count : 1))))
    {
    }
    ~RendererPointerArray()
    {
        if (m_Data != m_Stack)
            TOVAN_FREE(kMemTempAlloc, m_Data);
    }
    RendererPointerArray(const RendererPointerArray&) = delete;
    RendererPointerArray& operator=(const RendererPointerArray&) = delete;
    T*& operator[](uint32_t i) { return m_Data[i]; }

private:
    T* m_Stack[kRenderersOnStack];
    T** m_Data;
};

ParticleSystem* ParticleSystemOfRenderer(const ParticleSystemRenderer& renderer)
{
    GameObject* go = renderer.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

ParticleGeometrySystem GeometrySystemOf(const ParticleSystem& system)
{
    ParticleGeometrySystem out;
    const ParticleSystemState& state = system.GetState();
    out.simulatesInWorld = system.GetMainSettings().moveWithTransform == kParticlesSimulateInWorld;
    out.localToWorld = state.localToWorld;
    out.scale = out.simulatesInWorld ? Vector3f(1.0f, 1.0f, 1.0f) : state.emitterScale;
    return out;
}

// The blocks of the batches being handed to the device; each fence callback frees its block
// after the jobs.
ParticleJobBlock* s_SchedulingBlock = nullptr;
ParticleJobBlock* s_TrailSchedulingBlock = nullptr;

// Slot 0 of the manager's render-job fences is the particle batch's, slot 1 the trail batch's.
void OnBatchScheduled(const JobFence& jobs, ParticleJobBlock*& block, int slot)
{
    JobFence freed;
    ScheduleJobAfterFence(freed, &FreeParticleJobData, block, jobs);
    block = nullptr;
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->SetRenderJobFence(slot, freed);
    else
        SyncJobFence(freed);
}
void OnParticleBatchScheduled(const JobFence& jobs)
{
    OnBatchScheduled(jobs, s_SchedulingBlock, 0);
}
void OnTrailBatchScheduled(const JobFence& jobs)
{
    OnBatchScheduled(jobs, s_TrailSchedulingBlock, 1);
}

// The trail batch being filled: its block (null when it could not be allocated), the renderers
// that got a job, and the bytes placed so far.
struct TrailPass
{
    ParticleJobBlock* block = nullptr;
    ParticleSystemRenderer** items = nullptr;
    uint64_t vertexBytes = 0;
    uint32_t slots = 0;
};

// Sizes and records one system's trail range. The total is counted from the rings now, not taken
// from the last update: a script or a main-thread step may have changed them since, and the job
// writes what the rings hold.
void AddTrailsToPass(ParticleSystemRenderer& renderer, ParticleSystem& system, const ParticleGeometryJobParams& params, TrailPass& trails)
{
    ParticleRenderData& data = renderer.GetRenderData();
    const uint64_t vertices = CountTrailVertices(*system.GetParticles());
    if (vertices == 0 || trails.block == nullptr)
        return;
    const TrailModule& trail = system.GetModules()->m_TrailModule;
    const uint32_t stride = trail.generateLightingData ? kLitTrailVertexStride : kUnlitTrailVertexStride;
    // Lit and unlit systems share the chunk: each range starts at a multiple of its own stride,
    // as the device places them.
    const uint64_t start = RoundUpToStride(trails.vertexBytes, stride);
    if (vertices > uint64_t(INT32_MAX) || start + vertices * stride > uint64_t(INT32_MAX))
    {
        ErrorStringFormat("Particle trails of %llu vertices do not fit in one draw; they are not drawn.", (unsigned long long)vertices);
        return;
    }
    ParticleTrailJobData& record = TrailRecordsOf(trails.block)[trails.slots];
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    const ParticleSystemState& state = system.GetState();
    record.headsInWorld = trail.worldSpace && system.GetMainSettings().moveWithTransform != kParticlesSimulateInWorld;
    record.pointsToView = record.headsInWorld ? params.worldToView : params.simulationToView;
    record.viewToWorld = params.viewToWorld;
    record.localToWorld = state.localToWorld;
    record.scale = state.boundsEmitterScale;
    record.sizeAffectsWidth = trail.sizeAffectsWidth;
    record.inheritParticleColor = trail.inheritParticleColor;
    record.meshMode = renderer.GetRenderMode() == kParticleRenderModeMesh;
    record.shared = system.GetSharedData();
    RetainParticleSystemSharedData(record.shared);
    trails.block->requests[trails.slots] = ParticleGeometryOutput{nullptr, nullptr, uint32_t(vertices), 0, stride};
    trails.items[trails.slots++] = &renderer;
    data.trailVertexCount = int32_t(vertices);
    data.trailFirstVertexByte = int32_t(start);
    data.trailHasLightingData = trail.generateLightingData;
    trails.vertexBytes = start + vertices * stride;
}

struct ParticlePassTotals
{
    uint64_t vertexBytes = 0;
    uint64_t indexBytes = 0;
    uint32_t maxQuads = 0;
    uint32_t slots = 0;
};

// Sizes and records one renderer's range; answers whether it takes a job in `record`.
bool AddSystemToPass(ParticleSystemRenderer& renderer, const ParticleGeometryCamera& camera, ParticleGeometryJobData& record, ParticleGeometryOutput& request,
               ParticlePassTotals& totals, TrailPass& trails)
{
    ParticleRenderData& data = renderer.GetRenderData();
    ParticleSystem* system = ParticleSystemOfRenderer(renderer);
    // A system that a script event added after the synchronising pass still runs its update:
    // it is drawn from the next pass on.
    ParticleSystemParticles* particles = system != nullptr && !system->IsJobPending() ? system->GetParticles() : nullptr;
    const uint32_t count = particles != nullptr ? uint32_t(particles->GetCount()) : 0u;
    data.particleCount = count;
    if (count != 0)
        renderer.UpdateVertexStreams();
    const uint32_t stride = renderer.GetVertexStride();
    data.vertexStride = int32_t(stride);
    data.meshBatches.meshCount = 0;
    const bool meshMode = renderer.GetRenderMode() == kParticleRenderModeMesh;
    if (meshMode && (renderer.GetCachedMesh(0) == nullptr || renderer.GetCachedMesh(0)->GetVertexCount() == 0))
    {
        data.meshBatches.batchCount = 0;
        data.trailVertexCount = 0;
        return false;
    }
    if (count == 0)
        return false;
    // A layout without bytes cannot be placed (its offset would be rounded to a multiple of 0).
    if (stride == 0)
    {
        data.particleCount = 0;
        return false;
    }

    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    ParticleRendererSettings settings;
    renderer.GetSettingsCopy(settings);
    const ShapeModule& shape = system->GetModules()->m_ShapeModule;
    record.alignToDirection = shape.GetEnabled() && shape.alignToDirection;
    if (record.alignToDirection)
        settings.renderAlignment = kParticleRenderAlignmentLocal;
    UVModule& sheet = system->GetModules()->m_UVModule;
    // A geometry job of an earlier camera still holding the buffer may read the sprite records.
    sheet.UpdateSpriteRenderData(renderer, particles->GetReferenceCount() > 1);
    ParticleGeometrySystem geometrySystem = GeometrySystemOf(*system);
    geometrySystem.textureSheet = sheet.GetTextureSheetInfo();
    record.textureSheet = geometrySystem.textureSheet;
    PrepareGeometryJob(camera, geometrySystem, settings, record.params);
    record.uvSetCount = renderer.GetVertexLayout().uvSetCount;

    // Trails are written by a batch of their own.
    data.trailVertexCount = 0;
    if (system->GetModules()->m_TrailModule.GetEnabled())
        AddTrailsToPass(renderer, *system, record.params, trails);
    if (renderer.GetRenderMode() == kParticleRenderModeNone)
        return false;

    const uint64_t start = RoundUpToStride(totals.vertexBytes, stride);
    data.firstVertexByte = int32_t(start <= uint64_t(INT32_MAX) ? start : uint64_t(INT32_MAX));
    uint32_t vertices = 0, indices = 0;
    if (meshMode)
    {
        renderer.BuildMeshBatches(record.meshBatches, *particles);
        const MeshParticleBatches& batches = record.meshBatches;
        if (batches.batchCount > 0)
        {
            vertices = batches.vertexEnd[batches.batchCount - 1];
            indices = batches.indexEnd[batches.batchCount - 1];
        }
        data.firstIndexByte = int32_t(totals.indexBytes <= uint64_t(INT32_MAX) ? totals.indexBytes : uint64_t(INT32_MAX));
        data.meshBatches = batches;
        totals.indexBytes += 2ull * indices;
    }
    else
    {
        const uint32_t quads = uint32_t(RoundUpParticleCount(count, 4));
        totals.maxQuads = quads > totals.maxQuads ? quads : totals.maxQuads;
        vertices = 4 * quads;
        data.firstIndexByte = 0;
    }
    request = ParticleGeometryOutput{nullptr, nullptr, vertices, indices, stride};
    totals.vertexBytes = start + uint64_t(stride) * vertices;
    record.shared = system->GetSharedData();
    RetainParticleSystemSharedData(record.shared);
    return true;
}
// Hands the particle batch to the device, or frees its block when nothing is drawn.
uint32_t ScheduleParticleBatch(GfxDevice& device, ParticleJobBlock* block, ParticleSystemRenderer** items, uint32_t slots)
{
    if (slots == 0)
    {
        FreeParticleJobData(block);
        return 0;
    }
    DynamicVBOChunk chunk;
    s_SchedulingBlock = block;
    device.ScheduleDynamicVBOGeometryJobs(&ParticleGeometryJob::Execute, &OnParticleBatchScheduled, block->requests, slots, kDynamicVBOTriangles, chunk);
    for (uint32_t s = 0; s < slots; ++s)
        if (items[s] != nullptr)
            items[s]->GetRenderData().particleChunk = chunk;
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->SetRenderFence(0, device.InsertCpuFence());
    return slots;
}


// Hands the trail batch to the device, or frees its block when no system has a trail to draw.
uint32_t ScheduleTrailBatch(GfxDevice& device, TrailPass& trails)
{
    if (trails.slots == 0)
    {
        FreeParticleJobData(trails.block);
        return 0;
    }
    DynamicVBOChunk chunk;
    s_TrailSchedulingBlock = trails.block;
    device.ScheduleDynamicVBOGeometryJobs(&ParticleTrailGeometryJob::Execute, &OnTrailBatchScheduled, trails.block->requests, trails.slots,
                                          kDynamicVBOTriangleStrip, chunk);
    for (uint32_t s = 0; s < trails.slots; ++s)
        trails.items[s]->GetRenderData().trailChunk = chunk;
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->SetRenderFence(1, device.InsertCpuFence());
    return trails.slots;
}
} // namespace

uint32_t ScheduleParticleGeometryJobs(GfxDevice& device, ParticleSystemRenderer* const* renderers, uint32_t count, const ParticleGeometryCamera& camera)
{
    // Every pending update first, events and all, before anything is measured.
    for (uint32_t i = 0; i < count; ++i)
        if (ParticleSystem* system = ParticleSystemOfRenderer(*renderers[i]))
            system->SyncJobs(false);

    ParticleJobBlock* block = AllocateParticleJobData(count + 1, sizeof(ParticleGeometryJobData), alignof(ParticleGeometryJobData));
    if (block == nullptr)
        return 0;
    ParticleGeometryJobData* records = GeometryRecordsOf(block);
    RendererPointerArray<ParticleSystemRenderer> items(count + 1);
    ParticlePassTotals totals;
    RendererPointerArray<ParticleSystemRenderer> trailItems(count);
    TrailPass trails;
    trails.block = count > 0 ? AllocateParticleJobData(count, sizeof(ParticleTrailJobData), alignof(ParticleTrailJobData)) : nullptr;
    trails.items = &trailItems[0];
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t slot = totals.slots;
        if (AddSystemToPass(*renderers[i], camera, records[slot], block->requests[slot], totals, trails))
            items[totals.slots++] = renderers[i];
    }

    if (totals.maxQuads > 0)
    {
        // The billboard systems' indices: one block of quads after all mesh indices.
        for (uint32_t s = 0; s < totals.slots; ++s)
            if (records[s].meshBatches.meshCount == 0)
                items[s]->GetRenderData().firstIndexByte = int32_t(totals.indexBytes);
        const uint32_t quads = totals.maxQuads < kMaxSharedParticleQuads ? totals.maxQuads : kMaxSharedParticleQuads;
        std::memset(static_cast<void*>(&records[totals.slots]), 0, sizeof(ParticleGeometryJobData));
        block->requests[totals.slots] = ParticleGeometryOutput{nullptr, nullptr, 0, 6 * quads, 1};
        items[totals.slots++] = nullptr;
    }

    const uint32_t particleJobs = ScheduleParticleBatch(device, block, &items[0], totals.slots);
    return particleJobs + ScheduleTrailBatch(device, trails);
}


bool GetCurrentParticleGeometryCamera(ParticleGeometryCamera& out)
{
    Camera* camera = RenderManagerGetCurrentCamera();
    if (camera == nullptr)
        return false;
    out.worldToView = camera->GetWorldToCameraMatrix();
    out.orthographic = camera->GetOrthographic();
    out.farPlane = camera->GetFar();
    const Matrix4x4f& projection = camera->GetProjectionMatrix();
    // The viewport's width in world units at the far plane (orthographic: at any depth).
    const float xScale = projection.Get(0, 0);
    out.viewSize = out.orthographic ? 2.0f * camera->GetOrthographicSize() * camera->GetAspect()
                                    : (xScale != 0.0f ? 2.0f * out.farPlane / xScale : 0.0f);
    out.velocity = camera->GetVelocity();
    return true;
}
