/*
 * Collects transform changes for registered systems and hands each system its pending changes,
 * clearing them as it does. A system is one bit in 64-bit masks: each slot has interest and
 * changed bits, and each block has a combined mask that lets a gather skip it without visiting its
 * slots. Blocks with changes wait in m_DirtyList; RunGather splits that list among jobs, waits for
 * them, then closes the gaps left by blocks that have nothing more pending. A second list holds
 * the live blocks, so that a freed system index can be wiped from them.
 */
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include <atomic>
#include <cstring>

namespace
{
TransformChangeDispatch* s_Instance = nullptr;

// Upper limit for one output call: a job that finds 70 changed transforms reports 32, 32 and then
// 6.
const uint32_t kBatchSize = 32;

void CreateDispatchesAtInitialize(void*)
{
    (void)TransformChangeDispatch::Get();
    (void)TransformHierarchyChangeDispatch::Get();
}

RegisterRuntimeInitializeAndCleanup s_TransformDispatchRegistration(CreateDispatchesAtInitialize, nullptr, -2);
}

TransformChangeDispatch& TransformChangeDispatch::Get()
{
    if (s_Instance == nullptr)
        s_Instance = TOVAN_NEW(TransformChangeDispatch, kMemTransform)();
    return *s_Instance;
}

bool TransformChangeDispatch::Exists()
{
    return s_Instance != nullptr;
}

void TransformChangeDispatch::DestroyInstance()
{
    // With the pointer reset, Exists returns false and the next Get builds a new dispatch with
    // empty lists and no systems.
    TOVAN_DELETE(s_Instance, kMemTransform);
    s_Instance = nullptr;
}

TransformChangeDispatch::TransformChangeDispatch()
    : m_DirtyList(kMemTransform)
    , m_LiveHierarchies(kMemTransform)
    , m_InterestMasks{}
    , m_UsedSystems(0)
    , m_QueueExemptMask(0)
{
}

// ---- Registration ------------------------------------------------------------------------------------

int32_t TransformChangeDispatch::RegisterSystem(uint32_t kindFlags)
{
    // The lowest free bit becomes the handle: with 0, 1 and 3 in use, the next system gets 2.
    // Indices are therefore reused soon after they are freed.
    for (int32_t bit = 0; bit < kMaxSystems; ++bit)
    {
        uint64_t systemBit = uint64_t(1) << bit;
        if (m_UsedSystems & systemBit)
            continue;
        m_UsedSystems |= systemBit;
        // Bit k of the flags subscribes to change kind k: flags 5 (binary 101) put the system into
        // masks 0 and 2, position and scale.
        for (uint32_t k = 0; k < kTransformChangeKindCount; ++k)
            if (kindFlags & (1u << k))
                m_InterestMasks[k] |= systemBit;
        return bit;
    }
    ErrorStringFormat("Only up to %d systems are supported in TransformChangeDispatch", kMaxSystems);
    // The methods that take a system index test its range and ignore -1, so a caller may pass on a
    // failed registration.
    return -1;
}

void TransformChangeDispatch::UnregisterSystem(int32_t& handle)
{
    if (handle < 0 || handle >= kMaxSystems)
    {
        handle = -1;
        return;
    }
    uint64_t bit = uint64_t(1) << handle;
    m_UsedSystems &= ~bit;
    // Must come before ClearSystemInLiveBlocks, which copies these masks into every live block.
    for (uint64_t& mask : m_InterestMasks)
        mask &= ~bit;
    m_QueueExemptMask &= ~bit;
    ClearSystemInLiveBlocks(bit);
    // The caller's variable is reset, so unregistering it twice does nothing the second time and
    // cannot remove a system that has since received the same index.
    handle = -1;
}

// The index goes to the next registration: it must not inherit the old system's interests or
// pending changes.
void TransformChangeDispatch::ClearSystemInLiveBlocks(uint64_t bit)
{
    for (TransformHierarchy* h : m_LiveHierarchies)
    {
        // Runs over the whole capacity, not just the linked slots, so a slot that is unused now
        // cannot bring an old bit back later.
        for (uint32_t s = 0; s < h->capacity; ++s)
        {
            h->changedBits[s] &= ~bit;
            h->interestBits[s] &= ~bit;
        }
        // A queued block stays in the dirty list even when this empties its mask; the next gather
        // drops it.
        h->combinedChangedMask &= ~bit;
        InitHierarchyMasks(h);
    }
}

uint64_t TransformChangeDispatch::GetInterestMask(uint32_t kindFlags) const
{
    uint64_t mask = 0;
    for (uint32_t k = 0; k < kTransformChangeKindCount; ++k)
        if (kindFlags & (1u << k))
            mask |= m_InterestMasks[k];
    return mask;
}

// ---- Per transform -------------------------------------------------------------------------------------

void TransformChangeDispatch::SetSystemInterested(TransformAccess access, int32_t system, bool interested)
{
    if (access.IsNull() || system < 0 || system >= kMaxSystems)
        return;
    TransformHierarchy* h = access.hierarchy;
    // Blocks hold copies of the kind masks, and registering a system does not update them.
    // Refreshing the copy here makes the block know a system that registered after the block was
    // set up.
    InitHierarchyMasks(h);
    uint64_t bit = uint64_t(1) << system;
    if (interested)
        h->interestBits[access.index] |= bit;
    else
    {
        // Losing interest also discards the pending change. The combined mask keeps the bit, since
        // other slots may still need it; at worst a gather walks the block and finds nothing.
        h->changedBits[access.index] &= ~bit;
        h->interestBits[access.index] &= ~bit;
    }
}

bool TransformChangeDispatch::IsSystemInterested(TransformAccess access, int32_t system) const
{
    if (access.IsNull() || system < 0 || system >= kMaxSystems)
        return false;
    return (access.hierarchy->interestBits[access.index] >> system) & 1u;
}

void TransformChangeDispatch::SetChangedBits(TransformAccess access, uint64_t mask, bool set)
{
    if (access.IsNull())
        return;
    TransformHierarchy* h = access.hierarchy;
    if (set)
    {
        // Marks only; the block is not queued here. A gather looks at nothing but the dirty list,
        // so a bit in an unqueued block waits until the block is queued.
        h->changedBits[access.index] |= mask;
        h->combinedChangedMask |= mask;
    }
    else
        h->changedBits[access.index] &= ~mask;
}

// ---- Lists ---------------------------------------------------------------------------------------------

void TransformChangeDispatch::QueueUnqueuedHierarchy(TransformHierarchy* hierarchy)
{
    if (m_DirtyList.size() == m_DirtyList.capacity())
        m_DirtyList.reserve(m_DirtyList.capacity() == 0 ? 1 : 2 * m_DirtyList.capacity());
    // The block must not be queued already: it remembers a single position, so a second entry
    // would stay behind when RemoveHierarchy takes out the first.
    hierarchy->dirtyListIndex = int32_t(m_DirtyList.size());
    m_DirtyList.push_back(hierarchy);
}

void TransformChangeDispatch::RemoveHierarchy(TransformHierarchy* hierarchy)
{
    int32_t index = hierarchy->dirtyListIndex;
    if (index < 0)
        return;
    // Removes in constant time by moving the last entry into the hole: taking B out of A, B, C, D
    // leaves A, D, C with D at index 1. The list's order is not kept.
    TransformHierarchy* last = m_DirtyList.back();
    m_DirtyList[index] = last;
    last->dirtyListIndex = index;
    m_DirtyList.pop_back();
    // Has to follow the swap: when the block is itself the last entry, the swap has just written
    // its old index back.
    hierarchy->dirtyListIndex = -1;
}

void TransformChangeDispatch::InitHierarchyMasks(TransformHierarchy* hierarchy) const
{
    hierarchy->positionInterest = m_InterestMasks[0];
    hierarchy->rotationInterest = m_InterestMasks[1];
    hierarchy->scaleInterest = m_InterestMasks[2];
}

void TransformChangeDispatch::AddLiveHierarchy(TransformHierarchy* hierarchy)
{
    // Kept apart from the dirty list because UnregisterSystem must also reach blocks with no
    // queued change.
    hierarchy->liveListIndex = int32_t(m_LiveHierarchies.size());
    m_LiveHierarchies.push_back(hierarchy);
}

void TransformChangeDispatch::RemoveLiveHierarchy(TransformHierarchy* hierarchy)
{
    int32_t index = hierarchy->liveListIndex;
    if (index < 0)
        return;
    TransformHierarchy* last = m_LiveHierarchies.back();
    m_LiveHierarchies[index] = last;
    last->liveListIndex = index;
    m_LiveHierarchies.pop_back();
    hierarchy->liveListIndex = -1;
}

// ---- Gathering -----------------------------------------------------------------------------------------

struct TransformChangeDispatch::Gather
{
    // A job function receives one pointer, so each job gets an entry of its own naming the shared
    // gather and its range.
    struct JobArgument
    {
        Gather* gather;
        uint32_t jobIndex;
    };

    uint64_t systemMask;
    uint64_t exemptMask;
    // Points into m_DirtyList's storage, which must not be reallocated while jobs read and compact
    // it.
    TransformHierarchy** list;
    int32_t jobCount;
    JobRange ranges[kMaxJobRanges];
    BatchCallback output;
    void* userData;
    JobFence fences[kMaxJobRanges];
    JobArgument arguments[kMaxJobRanges];
};

namespace
{
struct LocalBatch
{
    TransformAccess transforms[kBatchSize];
    uint64_t masks[kBatchSize];
    uint32_t count = 0;
};

// One job: walks the blocks of its range that hold pending bits of the mask, reports and clears
// them, and packs the blocks that keep other pending bits at the front of its range.
template<class Gather>
void RunGatherJob(Gather& g, uint32_t jobIndex)
{
    JobRange& range = g.ranges[jobIndex];
    TransformHierarchy** list = g.list + range.start;
    LocalBatch batch;
    uint64_t kept = 0;
    for (uint64_t i = 0; i < range.count; ++i)
    {
        TransformHierarchy* h = list[i];
        // Exempt systems do not hold a block in the queue: one whose only pending bits are exempt
        // leaves the list.
        uint64_t pending = h->combinedChangedMask & ~g.exemptMask;
        if (pending & g.systemMask)
        {
            for (int32_t s = 0; s != -1; s = h->nextIndices[s])
            {
                uint64_t shared = h->changedBits[s] & g.systemMask;
                if (shared == 0)
                    continue;
                h->changedBits[s] &= ~shared;
                batch.transforms[batch.count] = TransformAccess{h, uint32_t(s)};
                batch.masks[batch.count] = shared;
                if (++batch.count == kBatchSize)
                {
                    g.output(g.userData, jobIndex, batch.transforms, batch.masks, batch.count);
                    batch.count = 0;
                }
            }
            // The walk above has cleared the requested bits in every linked slot, so the block as
            // a whole can drop them.
            pending &= ~g.systemMask;
            h->combinedChangedMask = pending;
        }
        if (pending != 0)
        {
            // -2 stands for kept, position not yet known: the block may still move when the ranges
            // are joined, and RunGather writes the final index afterwards.
            h->dirtyListIndex = -2;
            // kept never exceeds i, so this overwrites only entries already read.
            list[kept++] = h;
        }
        else
            h->dirtyListIndex = -1;
    }
    if (batch.count != 0)
        g.output(g.userData, jobIndex, batch.transforms, batch.masks, batch.count);
    range.count = kept;
}
}

void TransformChangeDispatch::RunGather(uint64_t systemMask, BatchCallback output, void* userData)
{
    if (m_DirtyList.empty())
        return;
    Gather* g = TOVAN_NEW(Gather, kMemTempJobAlloc)();
    g->systemMask = systemMask;
    g->exemptMask = m_QueueExemptMask;
    g->list = m_DirtyList.data();
    g->output = output;
    g->userData = userData;
    int32_t size = int32_t(m_DirtyList.size());
    // Without a job system or workers the same ranges run one after another on the calling thread.
    uint32_t workers = JobSystemExists() ? GetJobWorkerCount() : 0;
    g->jobCount = SplitIntoJobRangesForWorkers(g->ranges, size, 1, workers);

    auto jobFunction = [](void* p) {
        auto* argument = static_cast<Gather::JobArgument*>(p);
        RunGatherJob(*argument->gather, argument->jobIndex);
    };
    if (workers == 0)
    {
        for (int32_t j = 0; j < g->jobCount; ++j)
            RunGatherJob(*g, uint32_t(j));
    }
    else
    {
        {
            JobBatch batch(kJobNoDefaultDependency, -1);
            for (int32_t j = 0; j < g->jobCount; ++j)
            {
                g->arguments[j] = Gather::JobArgument{g, uint32_t(j)};
                batch.ScheduleJob(g->fences[j], jobFunction, &g->arguments[j], JobFence());
            }
            batch.KickJobs();
        }
        // All jobs must be done before the list is compacted, the gather is deleted and the caller
        // reads its output.
        for (int32_t j = g->jobCount - 1; j >= 0; --j)
            SyncJobFence(g->fences[j]);
    }

    // Fill the gap after each job's kept prefix with the last kept blocks of later jobs.
    for (int32_t j = 0; j + 1 < g->jobCount; ++j)
    {
        // Example: ranges starting at 0 and 4 kept 1 and 3 blocks. Entries 6, 5 and 4 move to 1, 2
        // and 3, and the list ends at 4.
        JobRange& range = g->ranges[j];
        while (range.start + range.count < g->ranges[j + 1].start)
        {
            int64_t from = TakeLastItemOfLaterRange(g->ranges, g->jobCount, j);
            // No later range has a kept block left, so the rest of the gap is the list's tail and
            // the resize below cuts it off.
            if (from < 0)
                break;
            m_DirtyList[range.start + range.count] = m_DirtyList[size_t(from)];
            ++range.count;
        }
    }
    m_DirtyList.resize_uninitialized(size_t(GetJobRangesEnd(g->ranges, g->jobCount)));
    for (size_t i = 0; i < m_DirtyList.size(); ++i)
        m_DirtyList[i]->dirtyListIndex = int32_t(i);
    TOVAN_DELETE(g, kMemTempJobAlloc);
}

uint64_t TransformChangeDispatch::SumTransformCountsMeeting(uint64_t mask) const
{
    // An upper bound that sizes the output arrays, since WriteToArrays does not check their room:
    // a block of 5 transforms with one change adds 5.
    uint64_t sum = 0;
    for (TransformHierarchy* h : m_DirtyList)
        if (h->combinedChangedMask & mask)
            sum += uint64_t(h->deepChildCount[0]);
    return sum;
}

namespace
{
struct ArrayOutput
{
    TransformAccess* transforms;
    uint64_t* masks;
    std::atomic<uint32_t> position{0};
};

void WriteToArrays(void* userData, uint32_t, const TransformAccess* transforms, const uint64_t* masks, uint32_t count)
{
    auto* out = static_cast<ArrayOutput*>(userData);
    // Reserves a stretch that no other job gets: batches of 32 and 6 land at 0 and 32, or at 6 and
    // 0, so the order between jobs varies. Relaxed order is enough because the results are read
    // after the fences.
    uint32_t at = out->position.fetch_add(count, std::memory_order_relaxed);
    std::memcpy(static_cast<void*>(out->transforms + at), transforms, count * sizeof(TransformAccess));
    if (out->masks != nullptr)
        std::memcpy(out->masks + at, masks, count * sizeof(uint64_t));
}

void CountBatches(void* userData, uint32_t, const TransformAccess*, const uint64_t*, uint32_t)
{
    // Counts calls, not transforms; a job calls only with a non-empty batch, so any count above
    // zero means something changed.
    static_cast<std::atomic<uint32_t>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}
}

uint32_t TransformChangeDispatch::GetAndClearChangedTransforms(int32_t system, dynamic_array<TransformAccess>& out)
{
    out.clear();
    if (system < 0 || system >= kMaxSystems)
        return 0;
    uint64_t mask = uint64_t(1) << system;
    out.resize_uninitialized(size_t(SumTransformCountsMeeting(mask)));
    ArrayOutput output{out.data(), nullptr};
    RunGather(mask, WriteToArrays, &output);
    // Trims the worst-case size to the entries really written.
    out.resize_uninitialized(output.position.load());
    return uint32_t(out.size());
}

uint32_t TransformChangeDispatch::GetAndClearChangedTransformsAndMasks(uint64_t systemMask, dynamic_array<TransformAccess>& out, dynamic_array<uint64_t>& masks)
{
    out.clear();
    masks.clear();
    size_t room = size_t(SumTransformCountsMeeting(systemMask));
    out.resize_uninitialized(room);
    masks.resize_uninitialized(room);
    // Entry k of both arrays belongs together. A transform appears once, its mask holding all the
    // requested systems it changed for.
    ArrayOutput output{out.data(), masks.data()};
    RunGather(systemMask, WriteToArrays, &output);
    out.resize_uninitialized(output.position.load());
    masks.resize_uninitialized(output.position.load());
    return uint32_t(out.size());
}

bool TransformChangeDispatch::AnyChangedAndClear(uint64_t systemMask)
{
    std::atomic<uint32_t> batches{0};
    // The answer consumes the changes: these systems will not see them in a later gather.
    RunGather(systemMask, CountBatches, &batches);
    return batches.load() != 0;
}

void TransformChangeDispatch::ProcessChangedInJobs(uint64_t systemMask, BatchCallback batch, void* userData, CompletionCallback completion)
{
    // Returns only when all batches are done. With workers the callback runs on several threads at
    // once, so it must keep shared data apart, for instance by job index.
    RunGather(systemMask, batch, userData);
    // Runs on the calling thread, also when nothing had changed.
    if (completion != nullptr)
        completion(userData);
}
