#pragma once
// The records the job queues share: scheduled jobs and their groups.
#include "Runtime/Jobs/AtomicNode.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Jobs/JobTypes.h"
#include <atomic>

class JobQueue;

// Index word of a job: the for-each index in bits 0-29.
const uint32_t kJobIndexMask = 0x3FFFFFFF;
const uint32_t kJobTakesIndexBit = 0x40000000;   // the function takes (user data, index)
const uint32_t kJobInGroupListBit = 0x80000000;  // node of a for-each or list group
// Bit 31 of a group's remaining count: the group is referenced from the pending queue or a batch.
const int32_t kJobGroupQueuedFlag = int32_t(0x80000000u);
const int32_t kJobGroupCountMask = 0x7FFFFFFF;

// One scheduled job. The first word is the link used by the ready stack, a group's job list,
// a dependents list and the node pool.
//
// Nodes lie in runs of up to kJobRunLength: consecutive jobs of one group on the ready stack, or
// nodes returned to the pool together. Each node knows the run's last node and how many nodes
// there are from itself to it, so that a thread takes a whole run (or what is left of it) from the
// ready stack or the pool with one compare-exchange and without walking it. Runs stay intact
// because nodes only ever leave a stack from its top and chains are pushed whole.
struct alignas(16) JobNode
{
    JobNode* next;
    void* function;
    void* userData;
    uint32_t index;
    uint32_t runLength;   // nodes from this one to runLast, both included (in the padding)
    JobGroup* group;      // null for a waiter's signal node
    JobNode* runLast;     // (in the padding)

    // A thread taking a run reads these in nodes that other threads may be taking and reusing
    // meanwhile: they are written and read atomically for that. SetRun on a node of one's own.
    void SetRun(JobNode* last, uint32_t length)
    {
        __atomic_store_n(&runLast, last, __ATOMIC_RELAXED);
        __atomic_store_n(&runLength, length, __ATOMIC_RELAXED);
    }
    JobNode* PeekRunLast() const { return __atomic_load_n(&runLast, __ATOMIC_RELAXED); }
    uint32_t PeekRunLength() const { return __atomic_load_n(&runLength, __ATOMIC_RELAXED); }

    AtomicNode* AsAtomicNode() { return reinterpret_cast<AtomicNode*>(this); }
    static JobNode* FromAtomicNode(AtomicNode* node) { return reinterpret_cast<JobNode*>(node); }
};

static_assert(sizeof(JobNode) == 48, "the run fields live in what was padding");
const uint32_t kJobRunLength = 64;

// A group of jobs awaited through one fence. Its head changes only through 16-byte
// compare-exchanges; the tag tells what the pointer holds:
//   tag T     pending: the group's own jobs;
//   tag T + 1 running: jobs of other groups (and waiters' signal nodes) that wait for this one;
//   tag T + 2 completed: null. A fence to this use has version T + 2.
struct alignas(16) JobGroup
{
    AtomicPointerTag head;
    std::atomic<int32_t> remaining;   // unfinished jobs, +1 while a combine function is due; bit 31 queued
    JobNode* last;
    JobCombineFunc combineFunction;
    void* combineData;
    AtomicNode* node;                  // carries this group through the pending queue and the pool
    JobFence dependency;
    int32_t scheduleMode;
    // The queue whose pending-job count this use was added to.
    JobQueue* queue;
    // A queue's empty default-dependency group: depending on it means depending on nothing.
    bool isSentinel;

    uint32_t Tag() const { return static_cast<uint32_t>(AtomicLoadPointerTag(&head).tag); }
    JobNode* TryTake(JobNode* jobs, uint64_t tag);
    bool AttachDependents(JobNode* first, JobNode* last, uint32_t expectedTag);
    JobNode* Complete(uint32_t version);
    bool HasRealDependency() const { return dependency.group != nullptr && !dependency.group->isSentinel; }
    uint32_t JobCount() const
    {
        uint32_t count = static_cast<uint32_t>(remaining.load() & kJobGroupCountMask);
        return combineFunction != nullptr ? count - 1 : count;
    }
};

inline bool IsGroupDone(const JobGroup* group, int32_t version)
{
    uint32_t tag = group->Tag();
    uint32_t v = static_cast<uint32_t>(version);
    return tag != v - 2 && tag != v - 1;
}

// Indices live in 30 bits of a job's index word.
const uint32_t kMaxJobsPerGroup = kJobIndexMask + 1;

// What every job of a new group calls, written into its nodes as they are taken from the pool:
// function(userData), or, with kJobTakesIndexBit in indexBits, function(userData, i) for job i.
struct JobPrototype
{
    void* function = nullptr;
    void* userData = nullptr;
    uint32_t indexBits = 0;
};

inline JobPrototype PlainJobs(JobFunc function, void* userData)
{
    return JobPrototype{reinterpret_cast<void*>(function), userData, 0};
}

inline JobPrototype ForEachJobs(JobForEachFunc function, void* userData)
{
    return JobPrototype{reinterpret_cast<void*>(function), userData, kJobTakesIndexBit | kJobInGroupListBit};
}

// combine, when given, runs once after every job of the group, with combineData.
void SetCombineFunction(JobGroup* group, JobCombineFunc combine, void* combineData);
