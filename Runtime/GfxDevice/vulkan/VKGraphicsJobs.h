#pragma once
// Graphics jobs on the Vulkan device: what the main device hands each job it schedules, and the
// counter that tells the submission side when every job of one execution has finished.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsState.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include "Runtime/Threads/Semaphore.h"

class VKCommandBuffer;
class VKGfxDevice;
class VKGfxDeviceBase;
class VKUploadRing;

// One per execution of jobs: the last job to finish posts the semaphore, which the submission
// side waits on before it replays the jobs' command buffers. Reused once its frame completed.
struct VKJobCounter
{
    Semaphore semaphore;
    std::atomic<int32_t> remaining{0};
};

// What a worker device starts a job from: the main device's state when the job was scheduled.
struct VKGraphicsJobData
{
    GfxAsyncJobFunc function = nullptr;
    GfxDeviceAsyncContext* context = nullptr;
    void* userData = nullptr;
    VKGfxDevice* main = nullptr;
    VKGfxDeviceBase* worker = nullptr;
    VKCommandBuffer* commandBuffer = nullptr;
    VKJobCounter* counter = nullptr;
    const VKRenderPassSnapshot* renderPass = nullptr;
    uint32_t subpass = 0;
    uint64_t fenceValue = 0;
    int32_t imageIndex = -1;
    RectInt viewport = {};
    RectInt graphicsViewport = {};
    RectInt scissor = {};
    const VKRenderState* renderState = nullptr;
    GfxContextData contextData;
};

// The device the calling code records on: inside a graphics job its worker device, else the main
// device (null without one).
VKGfxDeviceBase* GetCurrentVulkanDevice();

// Inside a graphics job the job's worker device, else null.
GfxDevice* GetGraphicsJobWorkerDevice();

// The job body, run on a job thread.
void RunVulkanGraphicsJob(void* jobData);
// The Vulkan device's graphics jobs in flight, waited for (from any thread) until none is left.
void WaitForVulkanGraphicsJobs();
