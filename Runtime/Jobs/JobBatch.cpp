/*
 * Creates job groups one at a time, chains them through their nodes and hands the whole chain to
 * the job queue in one call. Each schedule call builds a group and passes it to Append, which
 * fills in the caller's fence and kicks once enough jobs are collected. The fields are changed
 * without locks, so a batch must be used by one thread at a time.
 */
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/Internal/JobGroup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

JobBatch::JobBatch(int32_t flags, int32_t batchSize)
    : m_BatchSize(batchSize)
{
    JobQueue* queue = GetJobQueue();
    if (!(flags & kJobNoDefaultDependency) && queue != nullptr)
        m_Dependency = queue->GetDefaultDependency();
    // With no workers the size becomes 1, so every appended group is submitted at once.
    if (m_BatchSize == -2)
    {
        uint32_t workers = GetJobWorkerCount();
        m_BatchSize = workers > 0 ? static_cast<int32_t>(workers) : 1;
    }
}

void JobBatch::Append(JobGroup* group, JobFence& fence, uint32_t jobCount)
{
    // Prepared as if already queued: the worker that dequeues it clears the flag.
    group->remaining.fetch_or(kJobGroupQueuedFlag);
    group->node->SetPayload(0, group);
    // Ends the chain here until the next Append; a node from the pool may still hold an old link.
    AtomicStoreLink(group->node, nullptr);
    if (m_LastGroup != nullptr)
        AtomicStoreLink(m_LastGroup->node, group->node);
    else
        m_FirstGroup = group;
    m_LastGroup = group;
    fence.group = group;
    // A new group's tag is even: tag 6 gives version 8, and the fence counts as unfinished while
    // the tag is 6 or 7.
    fence.version = static_cast<int32_t>(group->Tag() + 2);
    m_PendingJobCount += static_cast<int32_t>(jobCount);
    // Jobs are counted, not groups: with size 8, a for-each of 10 is submitted within its own
    // schedule call.
    if (m_BatchSize != -1 && m_PendingJobCount >= m_BatchSize)
        KickJobs();
}

void JobBatch::ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn)
{
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    JobQueue* queue = GetJobQueue();
    FAIL_RETURN_IF(queue == nullptr, "Jobs were scheduled before the job system was created");
    const JobFence& dependency = dependsOn.IsEmpty() ? m_Dependency : dependsOn;
    JobPrototype job = PlainJobs(function, userData);
    JobGroup* group = queue->CreateGroup(1, dependency.group, dependency.version, &job);
    Append(group, fence, 1);
}

void JobBatch::ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                                  JobCombineFunc combine, const JobFence& dependsOn)
{
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    if (count == 0)
        return;
    JobQueue* queue = GetJobQueue();
    FAIL_RETURN_IF(queue == nullptr, "Jobs were scheduled before the job system was created");
    FAIL_RETURN_IF(count > kMaxJobsPerGroup, "Cannot schedule %u jobs in one group; the limit is %u", count, kMaxJobsPerGroup);
    const JobFence& dependency = dependsOn.IsEmpty() ? m_Dependency : dependsOn;
    JobPrototype jobs = ForEachJobs(function, userData);
    JobGroup* group = queue->CreateGroup(count, dependency.group, dependency.version, &jobs);
    // Must come before Append, which may submit the group: the combine step raises the remaining
    // count, from 10 to 11 for ten jobs.
    SetCombineFunction(group, combine, userData);
    Append(group, fence, count);
}

void JobBatch::KickJobs()
{
    if (m_FirstGroup != nullptr && m_PendingJobCount > 0)
    {
        if (JobQueue* queue = GetJobQueue())
            queue->KickGroupList(m_FirstGroup, m_LastGroup);
    }
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_PendingJobCount = 0;
}
