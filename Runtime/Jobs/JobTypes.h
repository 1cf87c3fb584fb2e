#pragma once
// The small types that code scheduling jobs passes around; light enough for any header.
#include <cstdint>

struct JobGroup;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, uint32_t index);
typedef void (*JobCombineFunc)(void* combineData);

// Refers to one use of a job group. Empty (null group) means "nothing to wait for". The version
// is the group's tag when that use completes: a fence is done once the group's tag has moved past
// version - 1.
struct JobFence
{
    JobGroup* group = nullptr;
    int32_t version = 0;

    bool IsEmpty() const { return group == nullptr; }
};

// Items [start, start + count) of a split; rangeCount is the number of ranges in the split
// (0 in ranges made by AddSourceToJobPartition).
struct JobRange
{
    uint64_t start;
    uint64_t count;
    uint64_t rangeCount;
};

// Schedule flags: without kJobNoDefaultDependency the job waits for the queue's default
// dependency (which is none). The remaining bits are the schedule mode: kJobModeReady makes the
// jobs runnable at once; otherwise the group waits in the pending queue for a worker to start it.
enum JobScheduleFlags : int32_t
{
    kJobModeQueued = 0,
    kJobModeReady = 1,
    kJobNoDefaultDependency = 2,
};
