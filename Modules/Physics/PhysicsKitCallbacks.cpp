#include "Modules/Physics/PhysicsKitCallbacks.h"

#include <cstdio>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
PhysicsAllocator s_PhysicsAllocator;
PhysicsErrorReporter s_PhysicsErrorReporter;
PhysicsCpuDispatcher s_PhysicsCpuDispatcher;

const size_t kPhysicsMessageCapacity = 10240;

void RunKitTask(void* userData)
{
    pk::BaseTask* task = static_cast<pk::BaseTask*>(userData);
    task->run();
    task->release();
}
} // namespace

PhysicsAllocator& GetPhysicsAllocator() { return s_PhysicsAllocator; }
PhysicsErrorReporter& GetPhysicsErrorReporter() { return s_PhysicsErrorReporter; }
PhysicsCpuDispatcher* GetPhysXCpuDispatcher() { return &s_PhysicsCpuDispatcher; }

void* PhysicsAllocator::allocate(size_t size, const char*, const char*, int)
{
    return TOVAN_MALLOC_ALIGNED(kMemPhysics, size, 16);
}

void PhysicsAllocator::deallocate(void* ptr)
{
    TOVAN_FREE(kMemPhysics, ptr);
}

void PhysicsErrorReporter::reportError(pk::ErrorCode code, const char* message, const char* file, int line)
{
    if (code == pk::kDebugWarning || code == pk::kPerfWarning)
        return;
    // Static rather than on the stack: kit threads report too, but rarely, so one lock-free
    // buffer per thread is enough.
    static thread_local char text[kPhysicsMessageCapacity];
    snprintf(text, sizeof(text), "[Physics.PhysX] %s", message ? message : "");
    if (code == pk::kDebugInfo)
        LogMessage(text, 0, "", 0, kLogLog);
    LogMessage(text, 0, file ? file : "", line, kLogError);
}

void PhysicsCpuDispatcher::submitTask(pk::BaseTask& task)
{
    if (!JobSystemExists())
    {
        RunKitTask(&task);
        return;
    }
    // The fence is not kept: the task's own release tells its waiter when it is done.
    JobFence fence;
    ScheduleJob(fence, RunKitTask, &task, 1);
    ClearJobFence(fence);
}

uint32_t PhysicsCpuDispatcher::getWorkerCount() const
{
    return (JobSystemExists() ? GetJobWorkerCount() : 0) + 1;
}
