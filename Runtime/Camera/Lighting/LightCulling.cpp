#include "Runtime/Camera/Lighting/LightCulling.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <emmintrin.h>
#include <xmmintrin.h>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/Lighting/LightCullingRecord.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/LightSphereCulling.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Camera/Light/Light.h"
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
// up to about 128 lights costs less than handing half of them to a worker and waiting for it
// (at 128 lights a helper made the cull slower, at 256 it began to pay), so smaller culls stay
// one range, tested on the culling thread.
const int32_t kLightsPerCullingRange = 128;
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

// The ranges nobody has claimed yet, [front, back), in one word: front in the low half.
inline uint32_t PackUnclaimedRanges(int32_t front, int32_t back) { return uint32_t(front) | (uint32_t(back) << 16); }
static_assert(kMaxJobRanges < 0x10000);

// The ranges helpers have tested (low half) and the holders of a job block (high half) in one
// word, so that a helper reports its ranges and lets go of the block with one exchange.
const uint64_t kOneHolder = uint64_t(1) << 32;
inline int32_t TestedByHelpers(uint64_t word) { return int32_t(uint32_t(word)); }
inline uint32_t Holders(uint64_t word) { return uint32_t(word >> 32); }

struct LightCullingJobData
{
    // Written before any thread tests, then only read. The context's arrays are copied here so
    // that a helper finds them on the lines it reads anyway, rather than on the context's, which
    // the culling thread has just written: each line a helper takes over from that thread's core
    // is a wait of up to half a microsecond when the two cores are far apart.
    LightCullingContext* context;
    const ShadowCullingInput* input;
    const LightVolume* volumes;
    const Vector4f* spheres;
    int32_t* visible;
    int32_t* nearMiss;
    float* fades;
    Rectf* screenRects;
    int32_t* eyeMasks;
    // Null without occlusion.
    const OcclusionLightCullingJobData* occlusion;
    OcclusionCullingInterface* occlusionBackEnd;
    // Set while the culling thread tests alongside helpers: the spheres are read from the light
    // manager's records, which no thread writes during such a cull, instead of the context's
    // copies, which the culling thread writes again at the next cull: a helper's read of a
    // copy would make that write wait for the line to come back from the helper's core. For
    // the same reason the record slots are not read when they are the lights' own indices.
    const LightCullingRecord* records;
    const int32_t* recordSlots;
    int32_t planeCount;
    int32_t rangeCount;
    Plane planes[kMaxCullingPlanes];
    JobRange ranges[kMaxJobRanges];
    // What the testing threads share while the culling thread tests alongside helpers, on one
    // line of its own: the unclaimed ranges (PackUnclaimedRanges), the helper jobs that have
    // begun, and the ranges helpers have tested with the holders of this block (the culling
    // thread and each helper job; the last one to let go frees it). A helper's first touch
    // brings the whole line to its core, so that its first claim costs no second wait.
    alignas(kCacheLine) std::atomic<uint32_t> unclaimed;
    std::atomic<int32_t> helpersStarted;
    std::atomic<uint64_t> testedAndHolders;
    LightRangeCounts counts[kMaxJobRanges];
};

void LightCullingJob(void* userData, uint32_t rangeIndex)
{
    LightCullingJobData& job = *static_cast<LightCullingJobData*>(userData);
    const JobRange& range = job.ranges[rangeIndex];
    const int32_t start = int32_t(range.start), count = int32_t(range.count);
    std::fill(job.eyeMasks + start, job.eyeMasks + start + count, 0);
    LightSphereCounts counts =
        job.records != nullptr
            ? CullLightRecordSpheres(job.planes, job.planeCount, job.records, job.recordSlots, start, count, job.visible + start, job.nearMiss + start,
                                     job.fades + start)
            : CullLightSpheres(job.planes, job.planeCount, job.spheres, start, count, job.visible + start, job.nearMiss + start, job.fades + start);
    if (job.occlusion != nullptr && counts.visible != 0)
    {
        OcclusionJobRange visible;
        visible.start = start;
        visible.count = counts.visible;
        job.occlusionBackEnd->CullLights(*job.occlusion, visible);
        counts.visible = int32_t(std::clamp<int64_t>(visible.count, 0, counts.visible));
    }
    // Rectangles only for the lights that passed: the gathering step brought their records up to date.
    ComputeLightVolumeScreenRects(*job.input, job.volumes, job.recordSlots, job.visible + start, counts.visible, job.screenRects, job.eyeMasks);
    job.counts[rangeIndex] = LightRangeCounts{counts.visible, counts.nearMiss};
}

// Moves each range's slices down so that both lists become contiguous, ranges in order.
void CombineLightCullingRanges(const LightCullingJobData& job)
{
    LightCullingContext& context = *job.context;
    // Every range's counts first: the loads of lines other cores wrote overlap instead of each
    // waiting for the moves before it.
    LightRangeCounts counts[kMaxJobRanges];
    for (int32_t r = 0; r < job.rangeCount; ++r)
        counts[r] = job.counts[r];
    int32_t visible = 0, nearMiss = 0;
    for (int32_t r = 0; r < job.rangeCount; ++r)
    {
        const int32_t start = int32_t(job.ranges[r].start);
        memmove(context.visible + visible, context.visible + start, sizeof(int32_t) * size_t(counts[r].visible));
        memmove(context.nearMiss + nearMiss, context.nearMiss + start, sizeof(int32_t) * size_t(counts[r].nearMiss));
        memmove(context.fades + nearMiss, context.fades + start, sizeof(float) * size_t(counts[r].nearMiss));
        visible += counts[r].visible;
        nearMiss += counts[r].nearMiss;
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

// Claims ranges nobody has claimed yet into [first, end); false when none is left. The culling
// thread claims half of them (rounded up) from the front: each of its claims takes the shared
// line from a helper's core, so halving keeps them to a handful per cull while its last ones
// stay short. A helper claims one range at a time from the back: the line stays on its core
// between the culling thread's claims, so the extra claims cost it little, and it never holds
// more than the range it is testing, which the culling thread would otherwise wait for when the
// helper starts late or loses its core. known is the caller's latest view of the word: a claim
// that starts from it takes the line for writing at once instead of reading it first.
template<bool kFromBack>
bool ClaimLightRanges(LightCullingJobData& job, uint32_t& known, int32_t& first, int32_t& end)
{
    for (;;)
    {
        const int32_t front = int32_t(known & 0xFFFFu), back = int32_t(known >> 16);
        if (front >= back)
            return false;
        const int32_t take = kFromBack ? 1 : (back - front + 1) / 2;
        first = kFromBack ? back - take : front;
        end = first + take;
        const uint32_t rest = kFromBack ? PackUnclaimedRanges(front, first) : PackUnclaimedRanges(end, back);
        if (job.unclaimed.compare_exchange_weak(known, rest, std::memory_order_relaxed))
        {
            known = rest;
            return true;
        }
    }
}

// Reports ranges tested and lets go of the block; the last holder frees it.
void ReleaseLightCullingJobData(LightCullingJobData* job, int32_t tested)
{
    if (Holders(job->testedAndHolders.fetch_add(uint64_t(tested) - kOneHolder, std::memory_order_acq_rel)) == 1)
        TOVAN_DELETE(job, kLightCullingLabel);
}

// A helper tests the ranges it claims from the back, one at a time, until none is left: a worker
// that wakes late finds the ranges done rather than holding one back. It reports them all when
// it lets go of the block: the culling thread waits for the whole of them anyway.
void ClaimLightRangesJob(void* userData, uint32_t)
{
    LightCullingJobData* job = static_cast<LightCullingJobData*>(userData);
    // The read-only lines the tests read, fetched while the exchanges below wait for the shared
    // line instead of one after the other once they are done.
    for (const char* line = reinterpret_cast<const char*>(job); line < reinterpret_cast<const char*>(&job->unclaimed); line += kCacheLine)
        __builtin_prefetch(line);
    job->helpersStarted.fetch_add(1, std::memory_order_relaxed);
    uint32_t known = job->unclaimed.load(std::memory_order_relaxed);
    int32_t first = 0, end = 0, tested = 0;
    while (ClaimLightRanges<true>(*job, known, first, end))
    {
        LightCullingJob(job, uint32_t(first));
        ++tested;
    }
    ReleaseLightCullingJobData(job, tested);
}

// Splits count lights into rangeCount ranges that shrink from both ends towards the middle: a
// range's weight halves with each step inward, from 4 down to 1, and its share of the lights
// follows its weight. The culling thread claims from the front and helpers from the back, so the
// two meet on small ranges, which leaves little for one to wait on when the other takes the
// last. With at least half of kLightsPerCullingRange lights per range on average, each range
// keeps at least 16.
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

// How many lights gathering takes one by one once four of them could not be taken together: at
// first a few, twice as many each time the four after them cannot be taken together either, up
// to the most, so that in lists where lights to skip are common the four-light tests that fail
// cost little beside the one-by-one walk.
const int32_t kFewestLightsGatheredOneByOne = 16;
const int32_t kMostLightsGatheredOneByOne = 512;

// The masks of one cull, each repeated over four lanes, for testing four records at once.
struct FourRecordTests
{
    __m128i sceneLow;
    __m128i sceneHigh;
    __m128i culling;
};

// Where the gathering writes, read once from the context.
struct GatherTarget
{
    Light** lights;
    int32_t* recordSlots;
    Vector4f* spheres;
    uint8_t* shadowBytes;
};

// Gathers records[0..3] as entries i to i + 3 when each of the four is a spot or point light
// that the cull's masks let through; false (nothing written) when one is not. The second halves
// of the four records (scene mask, culling mask, then type, lights, shadow byte and stale flag,
// a byte each) are transposed so that each field of the four lies in one register.
inline bool GatherFourRecords(const FourRecordTests& tests, const LightCullingRecord* records, Light* const* lights, int32_t slot, int32_t i,
                              const GatherTarget& out)
{
    static_assert(offsetof(LightCullingRecord, cullingMask) == offsetof(LightCullingRecord, sceneMask) + 8);
    static_assert(offsetof(LightCullingRecord, type) == offsetof(LightCullingRecord, sceneMask) + 12);
    static_assert(offsetof(LightCullingRecord, lights) == offsetof(LightCullingRecord, type) + 1);
    static_assert(offsetof(LightCullingRecord, shadowByte) == offsetof(LightCullingRecord, type) + 2);
    __m128 sceneLow = _mm_loadu_ps(reinterpret_cast<const float*>(&records[0].sceneMask));
    __m128 sceneHigh = _mm_loadu_ps(reinterpret_cast<const float*>(&records[1].sceneMask));
    __m128 culling = _mm_loadu_ps(reinterpret_cast<const float*>(&records[2].sceneMask));
    __m128 bytes = _mm_loadu_ps(reinterpret_cast<const float*>(&records[3].sceneMask));
    _MM_TRANSPOSE4_PS(sceneLow, sceneHigh, culling, bytes);
    const __m128i zero = _mm_setzero_si128();
    const __m128i flags = _mm_castps_si128(bytes);
    const __m128i scene =
        _mm_or_si128(_mm_and_si128(_mm_castps_si128(sceneLow), tests.sceneLow), _mm_and_si128(_mm_castps_si128(sceneHigh), tests.sceneHigh));
    const __m128i skipped =
        _mm_or_si128(_mm_cmpeq_epi32(scene, zero), _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(culling), tests.culling), zero));
    // The type and lights bytes together: a spot (0) or point (2) light, as IsSpotOrPointType tells
    // them, that lights (1). Any other value of the lights byte is left to the one-by-one walk.
    const __m128i spotOrPointThatLights = _mm_cmpeq_epi32(_mm_and_si128(flags, _mm_set1_epi32(0xFFFD)), _mm_set1_epi32(0x0100));
    if (_mm_movemask_epi8(_mm_andnot_si128(skipped, spotOrPointThatLights)) != 0xFFFF)
        return false;
    memcpy(out.lights + i, lights, 4 * sizeof(Light*));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.recordSlots + i), _mm_add_epi32(_mm_set1_epi32(slot), _mm_setr_epi32(0, 1, 2, 3)));
    _mm_storeu_ps(&out.spheres[i].x, _mm_loadu_ps(&records[0].sphere.x));
    _mm_storeu_ps(&out.spheres[i + 1].x, _mm_loadu_ps(&records[1].sphere.x));
    _mm_storeu_ps(&out.spheres[i + 2].x, _mm_loadu_ps(&records[2].sphere.x));
    _mm_storeu_ps(&out.spheres[i + 3].x, _mm_loadu_ps(&records[3].sphere.x));
    const __m128i shadow = _mm_and_si128(_mm_srli_epi32(flags, 16), _mm_set1_epi32(0xFF));
    const uint32_t shadowBytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(shadow, shadow), zero)));
    memcpy(out.shadowBytes + i, &shadowBytes, 4);
    return true;
}

// Fills every field a cull reads but the claims' (set when helpers take part); the per-range
// counts are written by the ranges' tests.
void PrepareLightCullingJob(LightCullingJobData& job, LightCullingContext& context)
{
    job.context = &context;
    job.input = context.input;
    job.volumes = context.volumes;
    job.spheres = context.spheres;
    job.visible = context.visible;
    job.nearMiss = context.nearMiss;
    job.fades = context.fades;
    job.screenRects = context.screenRects;
    job.eyeMasks = context.eyeMasks;
    job.occlusion = context.occlusionParameters.output != nullptr ? &context.occlusionJob : nullptr;
    job.occlusionBackEnd = job.occlusion != nullptr ? &GetOcclusionCulling() : nullptr;
    const CullingParameters& parameters = *context.cullParameters;
    job.planeCount = std::clamp(parameters.cullingPlaneCount, 0, kMaxCullingPlanes);
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + job.planeCount, job.planes);
    job.rangeCount = SplitIntoEqualJobRanges(job.ranges, context.lightCount, LightCullingRangeCount(context));
    job.records = nullptr;
    job.recordSlots = context.recordSlots;
}

// Tests ranges [first, end) on this thread.
void TestLightRanges(LightCullingJobData& job, int32_t first, int32_t end)
{
    for (int32_t r = first; r < end; ++r)
        LightCullingJob(&job, uint32_t(r));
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
    const GatherTarget out{context.lights, context.recordSlots, context.spheres, context.shadowBytes};
    const int32_t capacity = context.capacity;
    const FourRecordTests tests{_mm_set1_epi32(int32_t(uint32_t(sceneMask))), _mm_set1_epi32(int32_t(uint32_t(sceneMask >> 32))),
                                _mm_set1_epi32(int32_t(cullingMask))};
    int32_t gatheredCount = 0;
    int32_t k = 0;
    int32_t oneByOne = kFewestLightsGatheredOneByOne;
    while (k < count)
    {
        // Four lights at a time while all four are gathered, the common case: one test for the
        // four and each array written four entries at once, about half the work of taking them
        // one by one.
        const int32_t fourAtATimeFrom = k;
        for (; k + 4 <= count && gatheredCount + 4 <= capacity; k += 4, gatheredCount += 4)
        {
            if (!GatherFourRecords(tests, records + k, lights + k, k, gatheredCount, out))
                break;
        }
        if (k != fourAtATimeFrom)
            oneByOne = kFewestLightsGatheredOneByOne;
        // From four that held a light to skip or of another type, or past the capacity, lights
        // one by one. No call in this loop: the pointers above stay in registers instead of being
        // reloaded from the stack around every light.
        const int32_t oneByOneEnd = std::min(k + oneByOne, count);
        oneByOne = std::min(2 * oneByOne, kMostLightsGatheredOneByOne);
        for (; k < oneByOneEnd; ++k)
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
            out.lights[i] = lights[k];
            out.recordSlots[i] = k;
            out.spheres[i] = record.sphere;
            out.shadowBytes[i] = record.shadowByte;
        }
        if (k == oneByOneEnd)
            continue;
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

void UseOcclusionForLights(OcclusionQueryResult* result, LightCullingContext& context)
{
    context.occlusionParameters.output = nullptr;
    if (result == nullptr)
        return;
    context.occlusionOutput.useOcclusion = true;
    context.occlusionOutput.result = result;
    context.occlusionParameters.output = &context.occlusionOutput;
    // Every light goes through the light query, which keeps the visible list in order.
    context.occlusionFlags.set_memory_label(kLightCullingLabel);
    context.occlusionFlags.resize_initialized(size_t(std::max(context.capacity, 1)), 1);
    context.occlusionJob.parameters = &context.occlusionParameters;
    context.occlusionJob.lightSpheres = reinterpret_cast<const float*>(context.spheres);
    context.occlusionJob.lightCount = context.lightCount;
    context.occlusionJob.lightFlags = context.occlusionFlags.data();
    context.occlusionJob.lightIndices = context.visible;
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
    const uint32_t helperCount = std::min({GetJobWorkerCount(), CullingHelperLimit(), uint32_t(job->rangeCount - 1)});
    // As many ranges as the threads that test them call for, not as many as the workers would:
    // when the processors limit the helpers to fewer than the workers, the ranges sized for every
    // worker only add each range's fixed cost and claims (with one helper, four ranges culled
    // 1,000 lights faster than six).
    const int32_t rangeCount = CalculateJobCountForWorkers(context.lightCount, kLightsPerCullingRange, helperCount);
    job->rangeCount = SplitIntoRangesShrinkingInwards(job->ranges, context.lightCount, rangeCount);
    if (const LightManager* manager = GetLightManager())
    {
        job->records = manager->GetCullingRecords();
        if (context.gatheredInListOrder)
            job->recordSlots = nullptr;
    }
    JobFence helpers;
    // This thread's first claim is made before any helper can claim: half of the ranges, from the
    // front, all of them without helpers.
    const int32_t firstClaim = helperCount != 0 ? (rangeCount + 1) / 2 : rangeCount;
    uint32_t known = PackUnclaimedRanges(firstClaim, rangeCount);
    job->unclaimed.store(known, std::memory_order_relaxed);
    job->helpersStarted.store(0, std::memory_order_relaxed);
    job->testedAndHolders.store((uint64_t(helperCount) + 1) * kOneHolder, std::memory_order_relaxed);
    if (helperCount != 0)
        ScheduleJobForEach(helpers, &ClaimLightRangesJob, job, helperCount);
    TestLightRanges(*job, 0, firstClaim);
    int32_t testedHere = firstClaim;
    int32_t first = 0, end = 0;
    while (ClaimLightRanges<false>(*job, known, first, end))
    {
        TestLightRanges(*job, first, end);
        testedHere += end - first;
    }
    // Every range is claimed: the helpers hold the rest.
    const int32_t testedByHelpers = rangeCount - testedHere;
    uint64_t word = job->testedAndHolders.load(std::memory_order_acquire);
    for (int32_t spin = 0; spin < kRangeWaitSpins && TestedByHelpers(word) != testedByHelpers; ++spin)
    {
        AtomicPause();
        word = job->testedAndHolders.load(std::memory_order_acquire);
    }
    const bool allTested = TestedByHelpers(word) == testedByHelpers;
    // Once every range is tested, a helper that has begun only finds nothing left to claim and
    // lets go of the block: there is nothing to wait for, and waiting would hold this thread
    // until that helper's core gets round to returning. A helper that has not begun yet is run
    // here (it claims nothing), so that no job is left queued with the block.
    if (allTested && job->helpersStarted.load(std::memory_order_relaxed) == int32_t(helperCount))
        ClearJobFence(helpers);
    else
        SyncJobFence(helpers);
    CombineLightCullingRanges(*job);
    // Every helper that reported has let go too: when all have, this thread frees the block
    // without a further exchange, and the allocator's lines stay on its core for the next cull.
    if (allTested && Holders(word) == 1)
        TOVAN_DELETE(job, kLightCullingLabel);
    else
        ReleaseLightCullingJobData(job, 0);
}
