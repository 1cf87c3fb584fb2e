#pragma once
// Collects job groups and submits them together through the pending-group queue, so that a
// burst of small schedules costs one enqueue and one wake-up.
//   JobBatch batch;
//   for (...) batch.ScheduleJob(fences[i], &Work, &items[i], JobFence());
//   batch.KickJobs();   // also done by the destructor
#include "Runtime/Jobs/JobTypes.h"

class JobBatch
{
public:
    // batchSize: submit by itself once this many jobs are collected; -1 never; -2 (default)
    // the main queue's worker count (at least 1). Without flag kJobNoDefaultDependency the
    // batch's jobs depend on the main queue's default dependency.
    explicit JobBatch(int32_t flags = 0, int32_t batchSize = -2);
    ~JobBatch() { KickJobs(); }
    JobBatch(const JobBatch&) = delete;
    JobBatch& operator=(const JobBatch&) = delete;

    // Prepare one group after the batch's last; dependsOn when not empty, else the batch's
    // dependency. A fence that is not empty is synchronised first.
    void ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn);
    // A for-each of zero items adds nothing and leaves the fence empty.
    void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                            JobCombineFunc combine, const JobFence& dependsOn);
    void KickJobs();

    int32_t GetPendingJobCount() const { return m_PendingJobCount; }

private:
    void Append(JobGroup* group, JobFence& fence, uint32_t jobCount);

    JobGroup* m_FirstGroup = nullptr;
    JobGroup* m_LastGroup = nullptr;
    JobFence m_Dependency;
    int32_t m_BatchSize;
    int32_t m_PendingJobCount = 0;
};
