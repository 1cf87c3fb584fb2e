#pragma once
// GPU programs are created on the thread that owns the real device, yet any thread may need one
// at once. A requester queues a request (a copy of the compiled program and where to put the
// result) and sleeps on the request's own semaphore; the render worker drains the queue and posts
// each request's semaphore after storing the program. The queue takes any number of producers and
// one consumer; a requester owns its request again once its semaphore was posted.
//
// The two stream wait timers add up the time each side of the live command stream slept waiting
// for the other (the main thread on a full ring, the render worker on an empty one).
#include <cstdint>

class AtomicQueue;
class GfxDevice;
class GpuProgram;
struct GpuProgramRequest;
struct CreateGpuProgramOutput;

AtomicQueue* CreateGpuProgramRequestQueue();
void DestroyGpuProgramRequestQueue(AtomicQueue* queue);

// Queues a request for the program; the caller then wakes the worker and calls WaitForGpuProgram.
GpuProgramRequest* EnqueueGpuProgramRequest(AtomicQueue& queue, int32_t programType, const uint8_t* source, uint32_t sourceSize,
                                            CreateGpuProgramOutput& output);
// Queues a program for destruction on the worker; the worker frees the request.
void EnqueueGpuProgramDestruction(AtomicQueue& queue, GpuProgram* program);
// Sleeps until the worker has served the request, frees it and answers the program. When the
// wait itself fails the worker may still write the request, so it is left allocated and null is
// answered.
GpuProgram* WaitForGpuProgram(GpuProgramRequest* request);
// Serves every queued request on the real device. Render worker (device owner) only.
void ProcessGpuProgramRequests(AtomicQueue& queue, GfxDevice& device);

// Stall hooks of the live stream: called with 1 before a side sleeps and 0 after it wakes.
void MainThreadStreamWaitTimer(int sleeping);
void RenderThreadStreamWaitTimer(int sleeping);
uint64_t GetMainThreadStreamWaitNanoseconds();
uint64_t GetRenderThreadStreamWaitNanoseconds();
void ResetMainThreadStreamWait();
void ResetRenderThreadStreamWait();
