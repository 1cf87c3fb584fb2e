/*
 * Runs one camera cull over the enabled culling groups. The main thread destroys queued groups,
 * copies what each group's tests need into a shared block, cuts all spheres into jobs of nearly
 * equal size and waits while the workers write the groups' state bytes. Within a piece the
 * distance band comes first and the visibility bit second, since the band overwrites the whole
 * byte and the visibility test may depend on it. Events go out only after the wait, because a
 * handler may change the very groups the jobs were reading.
 */
#include "Runtime/Camera/Culling/CullingGroup.h"
#include <algorithm>
#include <xmmintrin.h>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Geometry/PackedPlanes.h"
#include "Runtime/Graphics/OcclusionCullingHooks.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const MemLabelIdentifier kGroupJobLabel = kMemTempJobAlloc;
const uint32_t kMinimumSpheresPerJob = 256;
// Twelve planes fill three blocks of four; a longer list is cut to its first twelve before
// packing.
const int32_t kMaxPlanes = 12;

// Bits that RecordOf combines: a group that has distances and targets this camera carries both.
enum CullingGroupTests : uint8_t
{
    kTestNone = 0,
    kTestVisibility = 1,
    kTestDistances = 2,
};

// What a group's job reads, captured on the main thread.
struct GroupJobRecord
{
    // This and the two other pointers borrow the script's array and the group's own arrays, so
    // nothing may resize or free those until the jobs have finished.
    const CullingGroupSphere* spheres;
    uint8_t* states;
    uint8_t tests;
    Vector3f reference;
    const float* distanceLanes;
    uint32_t distanceCount;
    // Set when a sphere beyond the last distance must never be visible. It stays false for a group
    // without distances, so no band limit applies there.
    bool lastBandFinite;
};

// Consecutive spheres of one group, run by one job. Pieces never overlap, so the jobs write
// different state bytes and need no lock.
struct SpherePiece
{
    uint32_t group;
    uint32_t start;
    uint32_t count;
};

// Filled on the main thread, then only read by the jobs of the pass. The groups' state bytes that
// the records point to are what the jobs write.
struct CullingGroupJobBlock
{
    PackedPlanes4 planeBlocks[(kMaxPlanes + 3) / 4];
    int32_t planeCount = 0;
    // Set: visibility is the occlusion back end's answer, not the planes'.
    OcclusionCullingInterface* occlusion = nullptr;
    const OcclusionBuffer* occlusionBuffer = nullptr;
    dynamic_array<GroupJobRecord> groups{kGroupJobLabel};
    dynamic_array<SpherePiece> pieces{kGroupJobLabel};
    // Job j runs pieces [pieceStarts[j], pieceStarts[j + 1]).
    dynamic_array<uint32_t> pieceStarts{kGroupJobLabel};
};

// Bit 7 of each state byte: set when the sphere is in front of every plane, cleared when it lies
// wholly behind one (n·c + d + r < 0), and cleared as well when its band is not below bandLimit.
// The blocks are held in registers: the byte stores could alias them in memory.
void TestSpheresAgainstPackedPlanes(const CullingGroupSphere* spheres, uint8_t* states, uint32_t begin, uint32_t end, const PackedPlanes4* blocks,
                                    int32_t blockCount, uint32_t bandLimit)
{
    const int32_t kBlocks = (kMaxPlanes + 3) / 4;
    __m128 nx[kBlocks], ny[kBlocks], nz[kBlocks], nd[kBlocks];
    blockCount = std::min(blockCount, kBlocks);
    for (int32_t b = 0; b < blockCount; ++b)
    {
        // These loads need 16-byte aligned blocks. All four lanes of a block take part in the
        // test, so the unused lanes of the last one must hold planes that reject nothing: six
        // planes take two blocks and leave two such lanes.
        nx[b] = _mm_load_ps(blocks[b].normalX);
        ny[b] = _mm_load_ps(blocks[b].normalY);
        nz[b] = _mm_load_ps(blocks[b].normalZ);
        nd[b] = _mm_load_ps(blocks[b].distance);
    }
    const __m128 zero = _mm_setzero_ps();
    for (uint32_t i = begin; i < end; ++i)
    {
        const CullingGroupSphere& sphere = spheres[i];
        const __m128 x = _mm_set1_ps(sphere.x), y = _mm_set1_ps(sphere.y), z = _mm_set1_ps(sphere.z), r = _mm_set1_ps(sphere.radius);
        int outside = 0;
        for (int32_t b = 0; b < blockCount; ++b)
        {
            __m128 distance = _mm_add_ps(_mm_mul_ps(nx[b], x), nd[b]);
            distance = _mm_add_ps(distance, _mm_mul_ps(ny[b], y));
            distance = _mm_add_ps(distance, _mm_mul_ps(nz[b], z));
            // A lane sets its bit when the sphere lies behind that plane by more than its radius.
            // With radius 2, a distance of -2.5 sums to -0.5 and rejects the sphere, while -2 sums
            // to 0, which is not below zero, so a sphere that just touches is kept. Without any
            // blocks nothing is rejected.
            outside |= _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(distance, r), zero));
        }
        const uint8_t state = states[i];
        // The band comes from the same byte, so ComputeDistanceBands must already have run for a
        // group with distances. A limit of UINT32_MAX lies above every 7-bit band and turns this
        // half of the test off.
        const bool visible = outside == 0 && uint32_t(state & kCullingGroupBandMask) < bandLimit;
        states[i] = visible ? uint8_t(state | kCullingGroupVisibleBit) : uint8_t(state & ~kCullingGroupVisibleBit);
    }
}

// Bands of four spheres at pointer p: counts the distances below each sphere's value.
inline __m128i BandsOfFour(const CullingGroupSphere* p, __m128 px, __m128 py, __m128 pz, const float* lanes, uint32_t distanceCount)
{
    // Turns four spheres in rows into one register each of x, y, z and radius. Four whole spheres
    // must be readable at p, which is why ComputeDistanceBands copies a shorter remainder first.
    __m128 s0 = _mm_loadu_ps(&p[0].x), s1 = _mm_loadu_ps(&p[1].x), s2 = _mm_loadu_ps(&p[2].x), s3 = _mm_loadu_ps(&p[3].x);
    _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
    const __m128 dx = _mm_sub_ps(s0, px), dy = _mm_sub_ps(s1, py), dz = _mm_sub_ps(s2, pz);
    __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    // Squared distance to the centre minus squared radius. It is negative when the reference point
    // lies inside the sphere, and as no squared distance is below that, the band is then 0.
    v = _mm_sub_ps(v, _mm_mul_ps(s3, s3));
    __m128i bands = _mm_setzero_si128();
    // A true comparison is -1 in its lane, so subtracting it counts up. For a centre 5 away with
    // radius 3, v is 25 - 9 = 16, and entries 4, 16 and 100 give band 1, since 16 is not below 16.
    // Lane k serves sphere k, so each entry must repeat its value in all four lanes, 16-byte
    // aligned.
    for (uint32_t d = 0; d < distanceCount; ++d)
        bands = _mm_sub_epi32(bands, _mm_castps_si128(_mm_cmplt_ps(_mm_load_ps(lanes + 4 * d), v)));
    return bands;
}

void RunPiece(const CullingGroupJobBlock& block, const SpherePiece& piece)
{
    const GroupJobRecord& group = block.groups[piece.group];
    const uint32_t begin = piece.start, end = piece.start + piece.count;
    // Neither distances nor this camera: only the visible bit is cleared, and the band bits stay
    // as they were.
    if (group.tests == kTestNone)
    {
        for (uint32_t i = begin; i < end; ++i)
            group.states[i] &= uint8_t(~kCullingGroupVisibleBit);
    }
    // The bands overwrite whole bytes, bit 7 included: a sphere beyond the last finite distance
    // can only become visible through the visibility test, which applies the limit.
    if ((group.tests & kTestDistances) != 0)
        ComputeDistanceBands(group.spheres, group.states, begin, end, group.reference, group.distanceLanes, group.distanceCount);
    // Groups that do not target this camera end here with bit 7 clear, either from the loop above
    // or because a band is at most 127.
    if ((group.tests & kTestVisibility) == 0)
        return;
    // Two distances give bands 0, 1 and 2, where 2 means beyond both. If the last one is finite,
    // the limit of 2 hides exactly those spheres.
    const uint32_t bandLimit = group.lastBandFinite ? group.distanceCount : UINT32_MAX;
    if (block.occlusionBuffer == nullptr)
    {
        TestSpheresAgainstPackedPlanes(group.spheres, group.states, begin, end, block.planeBlocks, (block.planeCount + 3) / 4, bandLimit);
        return;
    }
    static_assert(sizeof(CullingGroupSphere) == 4 * sizeof(float), "the back end reads spheres as four floats");
    // The array's start goes in together with absolute begin and end, so spheres and states are
    // both indexed from the group's first sphere, not from the piece's.
    block.occlusion->CullSpheres(&group.spheres[0].x, block.occlusionBuffer, int32_t(begin), int32_t(end), group.states, kCullingGroupVisibleBit, true);
    // A sphere beyond the last finite distance never counts as visible.
    for (uint32_t i = begin; i < end; ++i)
    {
        // The back end receives no band limit, so it is applied afterwards here; the plane test
        // applies it in its own loop.
        if (uint32_t(group.states[i] & kCullingGroupBandMask) >= bandLimit)
            group.states[i] &= uint8_t(~kCullingGroupVisibleBit);
    }
}

void CullingGroupJob(void* userData, uint32_t jobIndex)
{
    const CullingGroupJobBlock& block = *static_cast<const CullingGroupJobBlock*>(userData);
    // Reads the entry after its own, which for the last job is the closing one that CutIntoPieces
    // appends.
    for (uint32_t p = block.pieceStarts[jobIndex]; p < block.pieceStarts[jobIndex + 1]; ++p)
        RunPiece(block, block.pieces[p]);
}

GroupJobRecord RecordOf(CullingGroup& group, int32_t cameraInstanceID)
{
    GroupJobRecord record = {};
    record.spheres = group.GetSpheres();
    record.states = group.GetCurrentStates();
    const bool hasDistances = group.GetDistanceCount() != 0;
    // Camera 0 is excluded because 0 is also the default target of a group; a cull without a
    // camera ID would otherwise set visibility for groups that target nothing.
    record.tests = uint8_t((group.GetTargetCamera() == cameraInstanceID && cameraInstanceID != 0 ? kTestVisibility : kTestNone) |
                           (hasDistances ? kTestDistances : kTestNone));
    if (hasDistances)
    {
        // Looked up once, so all pieces of the group measure from the same point even when they
        // run on different workers.
        record.reference = group.GetReferencePosition();
        record.distanceLanes = group.GetDistanceLanes();
        record.distanceCount = group.GetDistanceCount();
        record.lastBandFinite = !group.IsLastDistanceInfinite();
    }
    return record;
}

// Cuts every group's spheres into pieces filling jobs of spheresPerJob spheres in order.
void CutIntoPieces(CullingGroupJobBlock& block, const dynamic_array<uint32_t>& counts, uint64_t spheresPerJob)
{
    // Room left in a job carries over to the next group. With counts 300, 0 and 500 and 267
    // spheres per job, the pieces are 267 and 33 of group 0, then 234 and 266 of group 2; the
    // empty group gets none. pieceStarts becomes 0, 1, 3, 4, which makes three jobs.
    uint64_t roomInJob = 0;
    for (uint32_t g = 0; g < counts.size(); ++g)
    {
        uint32_t start = 0;
        while (start < counts[g])
        {
            if (roomInJob == 0)
            {
                block.pieceStarts.push_back(uint32_t(block.pieces.size()));
                roomInJob = spheresPerJob;
            }
            const uint32_t count = uint32_t(std::min<uint64_t>(counts[g] - start, roomInJob));
            block.pieces.push_back(SpherePiece{g, start, count});
            start += count;
            roomInJob -= count;
        }
    }
    block.pieceStarts.push_back(uint32_t(block.pieces.size()));
}

void RunGroupJobs(const CullingGroupPassInput& input)
{
    const size_t groupCount = CullingGroupList::GetCount();
    if (groupCount == 0)
        return;
    CullingGroupJobBlock* block = TOVAN_NEW(CullingGroupJobBlock, kGroupJobLabel)();
    // A null plane array counts as zero planes, and the plane test then rejects nothing.
    block->planeCount = std::clamp(input.planes != nullptr ? input.planeCount : 0, 0, kMaxPlanes);
    (void)PackPlanes4(input.planes, block->planeCount, block->planeBlocks);
    if (input.occlusionBuffer != nullptr)
    {
        block->occlusion = &GetOcclusionCulling();
        block->occlusionBuffer = input.occlusionBuffer;
    }
    dynamic_array<uint32_t> counts(kMemTempAlloc);
    uint64_t total = 0;
    for (size_t g = 0; g < groupCount; ++g)
    {
        CullingGroup& group = *CullingGroupList::Get(g);
        block->groups.push_back(RecordOf(group, input.cameraInstanceID));
        // Pushed in step with block->groups, because CutIntoPieces stores the index into counts as
        // the piece's group.
        counts.push_back(group.GetSphereCount());
        total += group.GetSphereCount();
    }
    if (total != 0)
    {
        const uint32_t workers = JobSystemExists() ? GetJobWorkerCount() : 0;
        // The total is summed in 64 bits and clamped only for this call's int32_t parameter. The
        // job count is a divisor below, so it must be at least 1.
        const int32_t jobCount = CalculateJobCountForWorkers(int32_t(std::min<uint64_t>(total, INT32_MAX)), int32_t(kMinimumSpheresPerJob), workers);
        // 64-bit integer division: a float quotient loses spheres once the total passes 2^24.
        const uint64_t spheresPerJob = (total + uint64_t(jobCount) - 1) / uint64_t(jobCount);
        CutIntoPieces(*block, counts, spheresPerJob);
        // Counted from the pieces instead of taken from jobCount, since rounding up can fill fewer
        // jobs: nine spheres over six jobs give two each, and five jobs hold them all.
        const uint32_t jobs = uint32_t(block->pieceStarts.size() - 1);
        if (JobSystemExists())
        {
            JobFence fence;
            ScheduleJobForEach(fence, &CullingGroupJob, block, jobs);
            // The wait must come before the block is deleted below and before control returns to
            // code that may change the groups' arrays.
            SyncJobFence(fence);
        }
        else
        {
            for (uint32_t j = 0; j < jobs; ++j)
                CullingGroupJob(block, j);
        }
    }
    TOVAN_DELETE(block, kGroupJobLabel);
}
}

void TestSpheresAgainstPlanes(const CullingGroupSphere* spheres, uint8_t* states, uint32_t begin, uint32_t end, const Plane* planes, int32_t planeCount)
{
    PackedPlanes4 blocks[(kMaxPlanes + 3) / 4];
    const int32_t count = std::clamp(planeCount, 0, kMaxPlanes);
    (void)PackPlanes4(planes, count, blocks);
    // Without a band limit the planes alone decide, and the band bits are left as they are.
    TestSpheresAgainstPackedPlanes(spheres, states, begin, end, blocks, (count + 3) / 4, UINT32_MAX);
}

void ComputeDistanceBands(const CullingGroupSphere* spheres, uint8_t* states, uint32_t begin, uint32_t end, const Vector3f& reference,
                          const float* distanceLanes, uint32_t distanceCount)
{
    const __m128 px = _mm_set1_ps(reference.x), py = _mm_set1_ps(reference.y), pz = _mm_set1_ps(reference.z);
    alignas(16) int32_t bands[4];
    uint32_t i = begin;
    for (; i + 4 <= end; i += 4)
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(bands), BandsOfFour(spheres + i, px, py, pz, distanceLanes, distanceCount));
        // With at most 127 distances the band fits in seven bits, so the stored byte has the
        // visible bit clear.
        for (int k = 0; k < 4; ++k)
            states[i + uint32_t(k)] = uint8_t(bands[k]);
    }
    if (i < end)
    {
        // The remainder through a scratch of four spheres, the missing ones copies of the last.
        CullingGroupSphere scratch[4];
        // For six spheres from 0, the loop above handles 0 to 3 and the scratch holds 4, 5, 5, 5;
        // only states 4 and 5 are written. Loading directly from spheres + 4 would read past the
        // end of the range.
        for (uint32_t k = 0; k < 4; ++k)
            scratch[k] = spheres[std::min(i + k, end - 1)];
        _mm_store_si128(reinterpret_cast<__m128i*>(bands), BandsOfFour(scratch, px, py, pz, distanceLanes, distanceCount));
        for (uint32_t k = 0; i + k < end; ++k)
            states[i + k] = uint8_t(bands[k]);
    }
}

void ProcessCullingGroupsForCull(const CullResults& cull, int32_t cameraInstanceID)
{
    CullingGroupPassInput input;
    input.planes = cull.cullingParameters.cullingPlanes;
    input.planeCount = cull.cullingParameters.cullingPlaneCount;
    input.cameraInstanceID = cameraInstanceID;
    // Without an occlusion result the buffer stays null, and RunPiece then tests the planes.
    if (OcclusionQueryResult* result = cull.GetOcclusionQueryResult())
        input.occlusionBuffer = GetOcclusionCulling().GetOcclusionBuffer(result);
    ProcessCullingGroups(input);
}

void ProcessCullingGroups(const CullingGroupPassInput& input)
{
    // Comes first so that groups queued up to now are gone from the list before RunGroupJobs
    // records pointers into them.
    DestroyQueuedCullingGroups();
    RunGroupJobs(input);
    // A handler may enable, disable or destroy groups: dispatch walks a copy and skips the groups
    // that left the list meanwhile.
    dynamic_array<CullingGroup*> targets(kMemTempAlloc);
    // Chosen before the first handler runs, so a group that a handler enables is not in this copy
    // and gets its first events from a later pass.
    for (size_t g = 0; g < CullingGroupList::GetCount(); ++g)
    {
        CullingGroup* group = CullingGroupList::Get(g);
        if (group->GetTargetCamera() == input.cameraInstanceID && input.cameraInstanceID != 0)
            targets.push_back(group);
    }
    for (CullingGroup* group : targets)
    {
        if (CullingGroupList::Contains(*group))
            group->DispatchEvents(input.send);
    }
}
