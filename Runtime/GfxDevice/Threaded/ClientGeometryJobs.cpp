// Geometry jobs through the device client. Their memory is the real device's (buffer mappings and
// dynamic-buffer chunks are made on the thread that owns it), so the worker schedules the jobs and
// answers their fence, and for a dynamic-buffer batch the real chunk, which draws of the chunk name
// (DrawDeviceDynamicChunk). The client waits for that answer: callers hand the fence to work of
// their own on their own thread (freeing their job data after it, waiting for it) as soon as the
// schedule returns.
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

JobFence GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunc function, GeometryJobInstruction* descriptors, uint32_t count)
{
    if (!WritesAnsweredCommand())
    {
        // Descriptors name client GPU buffers; the real device writes their device buffers.
        AcquireThreadOwnership();
        const JobFence fence = m_Real->ScheduleGeometryJobsMapped(function, descriptors, count, &RealBufferOf);
        ReleaseThreadOwnership();
        return fence;
    }
    GeometryJobScheduleResult result;
    BeginCommand(kGfxCommandScheduleGeometryJobs);
    m_CurrentStream->WriteValue(GeometryJobsRecord{function, descriptors, count, 0, &result});
    EndCommand(kAfterPublish | kAfterWait);
    return result.fence;
}

void GfxDeviceClient::ScheduleDynamicVBOGeometryJobs(DynamicVBOGeometryJobFunc function, DynamicVBOGeometryJobDoneFunc done, DynamicVBOGeometryJobEntry* entries,
                                                     uint32_t count, int topology, DynamicVBOChunk& chunk)
{
    if (!WritesAnsweredCommand())
        return Forward(&GfxDevice::ScheduleDynamicVBOGeometryJobs, function, done, entries, count, topology, chunk);
    GeometryJobScheduleResult result;
    BeginCommand(kGfxCommandScheduleDynamicVBOGeometryJobs);
    m_CurrentStream->WriteValue(DynamicVBOGeometryJobsRecord{function, entries, count, int32_t(topology), &result});
    EndCommand(kAfterPublish | kAfterWait);
    chunk = result.chunk;
    if (done != nullptr)
        done(result.fence);
}
