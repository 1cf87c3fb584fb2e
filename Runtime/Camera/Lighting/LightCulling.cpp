#include "Runtime/Camera/Lighting/LightCulling.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/Lighting/LightCullingRecord.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/LightSphereCulling.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Light/Light.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/BatchedAllocation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Objects/GameObject.h"

static_assert(std::is_same_v<dynamic_array<ActiveLight>, dynamic_array<ActiveLight, 16>>, "the additional-light callbacks name this array type");

namespace
{
const MemLabelIdentifier kLightCullingLabel = kMemTempJobAlloc;
// Ranges hold at least this many lights (above the minimum of kMinLightsPerCullingJob): testing
// fewer than about 64 lights costs less than waking a worker and waiting for it, so smaller
// culls stay one range, tested on the culling thread.
const int32_t kLightsPerCullingRange = 64;
static_assert(kLightsPerCullingRange >= kMinLightsPerCullingJob);
// How long the culling thread spins for ranges that workers are still testing before it sleeps
// on their fence: about as long as testing one of the short last ranges takes (a pause lasts
// 10 to 150 cycles depending on the processor). Not much longer: a worker that claimed a range
// and then lost its core to this thread (more threads than cores) only gets it back once this
// thread sleeps, and 4,096 pauses came to over 100 microseconds of spinning.
const int32_t kRangeWaitSpins = 128;

const size_t kCacheLine = 64;

// What one range's test found, written by the thread that tested it: each range's counts on a
// cache line of their own, so that threads finishing neighbouring ranges do not share one.
struct alignas(kCacheLine) LightRangeCounts
{
    int32_t visible;
    int32_t nearMiss;
};

// Whether a claimed range has been tested, on the line of its counts: the culling thread's wait
// for the workers' last ranges reads the lines it reads anyway to combine the lists, instead of
// a count that every finished range would take over from the other cores.
struct alignas(kCacheLine) LightRangeTested
{
    std::atomic<int32_t> tested;
};

struct LightCullingJobData
{
    // Written before any thread tests, then only read.
    LightCullingContext* context;
    Plane planes[kMaxCullingPlanes];
    int32_t planeCount;
    JobRange ranges[kMaxJobRanges];
    int32_t rangeCount;
    // Set while the culling thread tests alongside helpers: the spheres are read from the light
    // manager's records, which no thread writes during such a cull, instead of the context's
    // copies, which the culling thread writes again at the next cull: a helper's read of a
    // copy would make that write wait for the line to come back from the helper's core. For
    // the same reason the record slots are not read when they are the lights' own indices.
    const LightCullingRecord* records;
    const int32_t* recordSlots;
    // Ranges claimed so far by all testing threads and those claimed from the back by helpers:
    // each on its own cache line, apart from the read-only fields every thread reads. The
    // culling thread alone claims from the front.
    alignas(kCacheLine) std::atomic<int32_t> rangesClaimed;
    alignas(kCacheLine) std::atomic<int32_t> backClaimed;
    // Helper jobs that have begun, and the holders of this block while the culling thread tests
    // alongside helpers (it and each helper job): the last one to let go frees it.
    alignas(kCacheLine) std::atomic<int32_t> helpersStarted;
    std::atomic<int32_t> holders;
    LightRangeCounts counts[kMaxJobRanges];
    LightRangeTested tested[kMaxJobRanges];
};

void LightCullingJob(void* userData, uint32_t rangeIndex)
{
    LightCullingJobData& job = *static_cast<LightCullingJobData*>(userData);
    LightCullingContext& context = *job.context;
    const JobRange& range = job.ranges[rangeIndex];
    const int32_t start = int32_t(range.start), count = int32_t(range.count);
    std::fill(context.eyeMasks + start, context.eyeMasks + start + count, 0);
    const LightSphereCounts counts =
        job.records != nullptr
            ? CullLightRecordSpheres(job.planes, job.planeCount, job.records, job.recordSlots, start, count, context.visible + start,
                                     context.nearMiss + start, context.fades + start)
            : CullLightSpheres(job.planes, job.planeCount, context.spheres, start, count, context.visible + start, context.nearMiss + start,
                               context.fades + start);
    // Rectangles only for the lights that passed: the gathering step brought their records up to date.
    ComputeLightVolumeScreenRects(*context.input, context.volumes, job.recordSlots, context.visible + start, counts.visible, context.screenRects,
                                  context.eyeMasks);
    job.counts[rangeIndex] = LightRangeCounts{counts.visible, counts.nearMiss};
}

// Moves each range's slices down so that both lists become contiguous, ranges in order.
void CombineLightCullingRanges(const LightCullingJobData& job)
{
    LightCullingContext& context = *job.context;
    int32_t visible = 0, nearMiss = 0;
    for (int32_t r = 0; r < job.rangeCount; ++r)
    {
        const int32_t start = int32_t(job.ranges[r].start);
        const LightRangeCounts& counts = job.counts[r];
        memmove(context.visible + visible, context.visible + start, sizeof(int32_t) * size_t(counts.visible));
        memmove(context.nearMiss + nearMiss, context.nearMiss + start, sizeof(int32_t) * size_t(counts.nearMiss));
        memmove(context.fades + nearMiss, context.fades + start, sizeof(float) * size_t(counts.nearMiss));
        visible += counts.visible;
        nearMiss += counts.nearMiss;
    }
    context.visibleCount = visible;
    context.nearMissCount = nearMiss;
}

void CombineLightCullingJob(void* userData)
{
    LightCullingJobData* job = static_cast<LightCullingJobData*>(userData);
    CombineLightCullingRanges(*job);
    TOVAN_DELETE(job, kLightCullingLabel);
}

// Each testing thread (the workers and the culling one) claims ranges until none is left: a
// worker that wakes late finds the ranges done rather than holding one back. The culling thread
// takes ranges from the front and the workers from the back, so that from one cull to the next
// each thread mostly tests the same ranges and finds the lines of their output arrays still in
// its own core's cache, instead of taking them over from the core that wrote them last time.
// Every claim first takes a ticket from one shared count: with fewer tickets than ranges
// handed out, the two ends never meet on the same range.
template<bool kFromBack>
void TestClaimedLightRanges(LightCullingJobData& job)
{
    int32_t frontClaimed = 0;
    while (job.rangesClaimed.fetch_add(1, std::memory_order_relaxed) < job.rangeCount)
    {
        const int32_t r = kFromBack ? job.rangeCount - 1 - job.backClaimed.fetch_add(1, std::memory_order_relaxed) : frontClaimed++;
        LightCullingJob(&job, uint32_t(r));
        job.tested[r].tested.store(1, std::memory_order_release);
    }
}

void ReleaseLightCullingJobData(LightCullingJobData* job)
{
    if (job->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(job, kLightCullingLabel);
}

void ClaimLightRangesJob(void* userData, uint32_t)
{
    LightCullingJobData* job = static_cast<LightCullingJobData*>(userData);
    job->helpersStarted.fetch_add(1, std::memory_order_relaxed);
    TestClaimedLightRanges<true>(*job);
    ReleaseLightCullingJobData(job);
}

// Splits count lights into rangeCount ranges that shrink from both ends towards the middle: a
// range's weight halves with each step inward, from 4 down to 1, and its share of the lights
// follows its weight. The culling thread claims from the front and workers from the back, so each
// begins with a large range (few claims) and the two meet on small ones, which leaves little
// for one to wait on when the other takes the last. With at least 64 lights per range on
// average, each range keeps at least 16.
int32_t SplitIntoRangesShrinkingInwards(JobRange* ranges, int32_t count, int32_t rangeCount)
{
    int32_t weights[kMaxJobRanges];
    int32_t weightSum = 0;
    const int32_t middle = (rangeCount - 1) / 2;
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const int32_t stepsInward = std::min(r, rangeCount - 1 - r);
        weights[r] = 1 << std::min(middle - stepsInward, 2);
        weightSum += weights[r];
    }
    int64_t weightBefore = 0;
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const int64_t start = int64_t(count) * weightBefore / weightSum;
        weightBefore += weights[r];
        const int64_t end = int64_t(count) * weightBefore / weightSum;
        ranges[r].start = uint64_t(start);
        ranges[r].count = uint64_t(end - start);
        ranges[r].rangeCount = uint64_t(rangeCount);
    }
    return rangeCount;
}

// The number of ranges a cull of the context's lights is split into.
int32_t LightCullingRangeCount(const LightCullingContext& context)
{
    return std::max(CalculateJobCount(context.lightCount, kLightsPerCullingRange), 1);
}

// Helpers beside the culling thread: at most one fewer than the processors the process may run
// on. With more, two testing threads share a core, and a helper that claimed a range and then lost
// its core makes the culling thread wait for it. Read once: the mask is not expected to change
// while the process runs.
uint32_t CullingHelperLimit()
{
    static const uint32_t s_Limit = uint32_t(std::max<int64_t>(CountProcessorsForThisProcess() - 1, 0));
    return s_Limit;
}

// Spot (0) and point (2): the types gathered for the frustum test.
inline bool IsSpotOrPointType(int32_t type)
{
    static_assert(kLightSpot == 0 && kLightPoint == 2);
    return (uint32_t(type) & ~uint32_t(2)) == 0;
}

// A relevant light of any type but spot and point: directional lights go to their list.
__attribute__((noinline)) void GatherOtherLightType(dynamic_array<Light*>& directional, int32_t type, Light* light)
{
    if (type == kLightDirectional)
        directional.push_back(light);
    else
        ErrorStringObject("Unsupported light type", light->GetInstanceID());
}

// Fills every field a cull reads; the per-range counts are written by the ranges' tests, and only
// the first rangeCount tested flags are read.
void PrepareLightCullingJob(LightCullingJobData& job, LightCullingContext& context)
{
    job.context = &context;
    const CullingParameters& parameters = *context.cullParameters;
    job.planeCount = std::clamp(parameters.cullingPlaneCount, 0, kMaxCullingPlanes);
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + job.planeCount, job.planes);
    job.rangeCount = SplitIntoEqualJobRanges(job.ranges, context.lightCount, LightCullingRangeCount(context));
    job.records = nullptr;
    job.recordSlots = context.recordSlots;
    job.rangesClaimed.store(0, std::memory_order_relaxed);
    job.backClaimed.store(0, std::memory_order_relaxed);
    for (int32_t r = 0; r < job.rangeCount; ++r)
        job.tested[r].tested.store(0, std::memory_order_relaxed);
}
}

bool IsLightRelevantForMask(const SharedLightData& light, uint32_t cullingMask)
{
    if (light.GetLightmapBakeType() == 2)
        return false;
    if ((cullingMask & light.m_CullingMask) == 0)
        return false;
    if (light.m_Intensity < 0.001f)
        return false;
    return light.HasInfluence();
}

LightCullingContext* CreateLightCullingContext(CullResults& cullResults, const CullingParameters& parameters, const ShadowCullingInput& input)
{
    LightManager* manager = GetLightManager();
    const int32_t capacity = manager != nullptr ? int32_t(manager->GetLightCount()) : 0;
    LightCullingContext* context = TOVAN_NEW(LightCullingContext, kLightCullingLabel)();
    context->additionalLights.set_memory_label(kLightCullingLabel);
    context->cullParameters = &parameters;
    context->cullResults = &cullResults;
    context->input = &input;
    context->capacity = capacity;

    // One block for every per-light array; freed through its first array.
    BatchedAllocation<9> batch;
    const size_t n = size_t(std::max(capacity, 1));
    batch.Add(&context->lights, -1, sizeof(Light*), n, alignof(Light*));
    batch.Add(&context->recordSlots, -1, sizeof(int32_t), n, 4);
    batch.Add(&context->spheres, -1, sizeof(Vector4f), n, 16);
    batch.Add(&context->shadowBytes, -1, 1, n, 1);
    batch.Add(&context->visible, -1, sizeof(int32_t), n, 4);
    batch.Add(&context->nearMiss, -1, sizeof(int32_t), n, 4);
    batch.Add(&context->fades, -1, sizeof(float), n, 4);
    batch.Add(&context->screenRects, -1, sizeof(Rectf), 2 * n, 16);
    batch.Add(&context->eyeMasks, -1, sizeof(int32_t), n, 4);
    if (batch.Commit(kLightCullingLabel) == nullptr)
    {
        ErrorString("Light culling could not allocate its per-light arrays");
        context->capacity = 0;
    }
    return context;
}

void DestroyLightCullingContext(LightCullingContext* context)
{
    if (context == nullptr)
        return;
    // The callbacks' records hold a reference each; the block took its own when it copied them.
    for (ActiveLight& record : context->additionalLights)
    {
        if (record.light != nullptr)
            record.light->Release();
    }
    if (context->lights != nullptr)
        TOVAN_FREE(kLightCullingLabel, context->lights);
    TOVAN_DELETE(context, kLightCullingLabel);
}

void GatherLightsForCulling(dynamic_array<Light*>& directional, LightCullingContext& context)
{
    context.lightCount = 0;
    context.gatheredInListOrder = false;
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    const uint64_t sceneMask = context.cullParameters->sceneMask;
    const uint32_t cullingMask = context.input->cullingMask;
    // One batch brings every listed light up to date: what each light's own check would run.
    manager->ApplyTransformChanges();
    manager->UpdateCullingRecords();
    // The records hold what the tests read, packed, parallel to the list's array of lights.
    const LightCullingRecord* records = manager->GetCullingRecords();
    Light* const* lights = manager->GetLightArray();
    context.volumes = manager->GetLightVolumes();
    const int32_t count = int32_t(manager->GetLightCount());
    // The context's fields are read once and the count stored once: the stores into the arrays may
    // alias them, and reading them again after each light waits on a line that other threads'
    // work may be sharing.
    Light** gathered = context.lights;
    int32_t* recordSlots = context.recordSlots;
    Vector4f* spheres = context.spheres;
    uint8_t* shadowBytes = context.shadowBytes;
    const int32_t capacity = context.capacity;
    int32_t gatheredCount = 0;
    int32_t k = 0;
    while (k < count)
    {
        // Spot and point lights, the common case, without a call: the pointers above stay in
        // registers instead of being reloaded from the stack around every light.
        for (; k < count; ++k)
        {
            const LightCullingRecord& record = records[k];
            if ((record.sceneMask & sceneMask) == 0)
                continue;
            if (record.lights == 0 || (cullingMask & record.cullingMask) == 0)
                continue;
            if (!IsSpotOrPointType(record.type))
                break;
            if (gatheredCount >= capacity)
                continue;
            const int32_t i = gatheredCount++;
            gathered[i] = lights[k];
            recordSlots[i] = k;
            spheres[i] = record.sphere;
            shadowBytes[i] = record.shadowByte;
        }
        if (k == count)
            break;
        GatherOtherLightType(directional, records[k].type, lights[k]);
        ++k;
    }
    context.lightCount = gatheredCount;
    context.gatheredInListOrder = gatheredCount == count;
}

void SetupLightCullingView(const ShadowCullingInput& input, LightCullingContext& context)
{
    context.viewPlane = Plane(input.viewDir, -Dot(input.viewDir, input.cameraPosition));
    context.cameraFar = input.cameraFar;
    context.shadowsPossible = input.shadowDistance > input.cameraNear;
    context.cullingMask = input.cullingMask;
}

void InvokeAdditionalLightCallbacks(LightCullingContext& context, CullResults& cullResults)
{
    auto& callbacks = GetGlobalCallbacks().cullCustomObjects;
    int32_t spots = 0, points = 0;
    callbacks.Invoke(context, cullResults, context.additionalLights, spots, int32_t(kLightSpot));
    callbacks.Invoke(context, cullResults, context.additionalLights, points, int32_t(kLightPoint));
    context.additionalSpotCount = spots;
    context.additionalPointCount = points;
}

void ScheduleLightCullingJobs(JobFence& fence, const JobFence& dependsOn, LightCullingContext& context)
{
    context.visibleCount = 0;
    context.nearMissCount = 0;
    if (context.lightCount == 0)
        return;
    // A single range with nothing to wait for is cheaper to test here than to hand to a worker
    // and wait for: waking a worker and being woken again costs more than testing 16 lights.
    if (LightCullingRangeCount(context) == 1 && IsJobFenceDone(dependsOn))
    {
        SyncJobFence(fence);
        LightCullingJobData local;
        PrepareLightCullingJob(local, context);
        LightCullingJob(&local, 0);
        CombineLightCullingRanges(local);
        return;
    }
    // Not value-initialised: that would clear every range's lines (kilobytes) only for the
    // preparation and the tests to write over the ones in use.
    LightCullingJobData* job = TOVAN_NEW(LightCullingJobData, kLightCullingLabel);
    PrepareLightCullingJob(*job, context);
    if (!IsJobFenceDone(dependsOn))
    {
        ScheduleJobForEachAfterFence(fence, &LightCullingJob, job, uint32_t(job->rangeCount), dependsOn, &CombineLightCullingJob);
        return;
    }
    // Nothing to wait for: one job per worker that can help, while this thread tests ranges too
    // instead of waiting for workers to wake up. When none is left to claim, the ranges workers
    // hold end within microseconds: this thread waits for them by spinning rather than sleeping
    // on the fence and being woken again, then combines the lists itself.
    SyncJobFence(fence);
    SplitIntoRangesShrinkingInwards(job->ranges, context.lightCount, job->rangeCount);
    if (const LightManager* manager = GetLightManager())
    {
        job->records = manager->GetCullingRecords();
        if (context.gatheredInListOrder)
            job->recordSlots = nullptr;
    }
    JobFence helpers;
    const uint32_t helperCount = std::min({GetJobWorkerCount(), CullingHelperLimit(), uint32_t(job->rangeCount - 1)});
    job->helpersStarted.store(0, std::memory_order_relaxed);
    job->holders.store(int32_t(helperCount) + 1, std::memory_order_relaxed);
    if (helperCount != 0)
        ScheduleJobForEach(helpers, &ClaimLightRangesJob, job, helperCount);
    TestClaimedLightRanges<false>(*job);
    int32_t waitedFor = 0;
    for (int32_t spin = 0; spin < kRangeWaitSpins && waitedFor < job->rangeCount; ++spin)
    {
        if (job->tested[waitedFor].tested.load(std::memory_order_acquire) != 0)
            ++waitedFor;
        else
            AtomicPause();
    }
    // Once every range is tested, a helper that has begun only finds nothing left to claim and
    // lets go of the block: there is nothing to wait for, and waiting would hold this thread
    // until that helper's core gets round to returning. A helper that has not begun yet is run
    // here (it claims nothing), so that no job is left queued with the block.
    if (waitedFor == job->rangeCount && job->helpersStarted.load(std::memory_order_relaxed) == int32_t(helperCount))
        ClearJobFence(helpers);
    else
        SyncJobFence(helpers);
    CombineLightCullingRanges(*job);
    ReleaseLightCullingJobData(job);
}
