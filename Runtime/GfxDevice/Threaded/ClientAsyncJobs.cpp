// Parallel device jobs on a threaded client: each job records on a job thread into a secondary
// client, and the main stream gets, in the order of the jobs, one command that makes the worker
// execute that job's stream in place. The GPU sees the jobs one after another in context order,
// whatever order the job threads finish in.
//
// Job contexts and user data belong to the caller, who may drop them as soon as ExecuteAsync
// returns; so ExecuteAsync returns only when every job has finished recording. The worker
// replays the streams meanwhile.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/ClientDevicePool.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandReaders.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientDispatch.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
struct AsyncJobRecord
{
    GfxAsyncJobFunc function;
    GfxDeviceAsyncContext* context;
    void* userData;
    GfxDeviceClient* client;
};

void RecordAsyncJob(void* data)
{
    AsyncJobRecord& job = *static_cast<AsyncJobRecord*>(data);
    GfxDeviceClient& client = *job.client;
    GfxDevice* previous = GetGfxDeviceRaw();
    client.SetAsThreadDevice();
    GfxCommandStream* stream = client.GetLiveStream();
    client.ResendContextState();
    job.function(*job.context, job.userData);
    // The job's last command: the worker gives the client back to the pool once it has run it,
    // so nothing of the client is touched after this.
    stream->WriteValue<uint32_t>(kGfxCommandEndAsyncJob);
    stream->WriteValue<GfxDeviceClient*>(&client);
    stream->WriteSubmit();
    job.context->device = nullptr;
    SetThreadGfxDevice(previous);
}
}

void GfxDeviceClient::ResendContextState()
{
    GFX_CLIENT_DISPATCH(SetInvertProjectionMatrix, m_Context.invertProjection);
    SetInvertCulling(m_Context.invertCulling);
    SetForceCullMode(m_Context.forceCullMode);
    float bias = 0.0f;
    float slopeBias = 0.0f;
    GetDepthBias(bias, slopeBias);
    SetDepthBias(bias, slopeBias);
    SetSRGBWrite(m_SRGBWrite);
}

void GfxDeviceClient::ExecuteAsync(int count, GfxAsyncJobFunc function, GfxDeviceAsyncContext** contexts, void* userData, const JobFence& dependency)
{
    // Jobs record in parallel only into the live stream of a main client whose worker runs.
    const bool parallel = m_Serializing && !m_Secondary && m_CurrentStream == m_LiveStream && GetGfxDeviceHooks().graphicsJobsEnabled() &&
                          JobSystemExists() && GetJobQueue() != nullptr;
    if (!parallel)
        return GfxDevice::ExecuteAsync(count, function, contexts, userData, dependency);
    if (count < 0)
        count = 0;
    dynamic_array<AsyncJobRecord> jobs(kMemTempJobAlloc);
    jobs.resize_uninitialized(size_t(count));
    dynamic_array<JobFence> fences(kMemTempJobAlloc);
    fences.resize_initialized(size_t(count), JobFence());
    {
        JobBatch batch(0, 1);
        for (int i = 0; i < count; ++i)
        {
            GfxDeviceClient* client = GetClientDevicePool().AcquireClientDevice(*this);
            client->CopyContextDataFrom(*this);
            contexts[i]->device = client;
            jobs[size_t(i)] = AsyncJobRecord{function, contexts[i], userData, client};
            BeginCommand(kGfxCommandExecuteAsyncJob);
            m_LiveStream->WriteValue<GfxCommandStream*>(client->GetLiveStream());
            batch.ScheduleJob(fences[size_t(i)], &RecordAsyncJob, &jobs[size_t(i)], dependency);
        }
        // The real device returns to this client's state after the jobs' commands.
        ResendContextState();
        m_LiveStream->WriteSubmit();
    }
    for (JobFence& fence : fences)
        SyncJobFence(fence);
}

bool ExecuteExecuteAsyncJob(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    GfxCommandStream* job = stream.ReadValue<GfxCommandStream*>();
    if (job == nullptr)
        return false;
    worker.AdoptJobStream(*job);
    // The job's reads wait inside its stream until the job thread has written them.
    while (!ExecuteGfxCommand(worker, *job))
    {
    }
    return false;
}

bool ExecuteEndAsyncJob(GfxDeviceWorker&, GfxCommandStream& stream)
{
    GfxDeviceClient* client = stream.ReadValue<GfxDeviceClient*>();
    GetClientDevicePool().ReleaseClientDevice(client);
    return true;
}
