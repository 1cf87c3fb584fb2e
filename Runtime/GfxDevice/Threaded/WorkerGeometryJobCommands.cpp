// The worker's side of geometry jobs: it schedules them on the real device and writes the answer
// the waiting client reads (GeometryJobScheduleResult).
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandReaders.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace
{
// The completion function the worker gives the real device: the caller's own one runs on the
// caller's thread once the client has the fence.
thread_local JobFence* t_ScheduledFence = nullptr;

void KeepScheduledFence(const JobFence& fence)
{
    if (t_ScheduledFence != nullptr)
        *t_ScheduledFence = fence;
}
}

bool ExecuteScheduleGeometryJobs(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const GeometryJobsRecord record = stream.ReadValue<GeometryJobsRecord>();
    record.result->fence = worker.GetRealDevice()->ScheduleGeometryJobsMapped(record.function, record.descriptors, record.count, &RealBufferOf);
    return false;
}

bool ExecuteScheduleDynamicVBOGeometryJobs(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const DynamicVBOGeometryJobsRecord record = stream.ReadValue<DynamicVBOGeometryJobsRecord>();
    GeometryJobScheduleResult& result = *record.result;
    t_ScheduledFence = &result.fence;
    worker.GetRealDevice()->ScheduleDynamicVBOGeometryJobs(record.function, &KeepScheduledFence, record.entries, record.count, record.topology,
                                                           result.chunk);
    t_ScheduledFence = nullptr;
    return false;
}
