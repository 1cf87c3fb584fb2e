/*
 * Arms the completion task before a step, then keeps the waiting thread busy with queued jobs
 * until the flag is raised.
 */
#include "Modules/Physics/PhysicsCompletionTask.h"

#include <thread>
#include "External/PhysicsKit/Scene.h"
#include "Runtime/Jobs/JobSystem.h"

void PhysicsCompletionTask::Prepare(pk::Scene& scene)
{
    Prepare(*scene.getTaskManager());
    // Must follow the other overload, which clears m_Scene.
    m_Scene = &scene;
}

void PhysicsCompletionTask::Prepare(pk::TaskManager& manager)
{
    setTaskManager(&manager);
    setReference(1);
    setContinuation(nullptr);
    m_Scene = nullptr;
    m_Done.store(false, std::memory_order_release);
}

bool PhysicsCompletionTask::WaitForCompletion()
{
    // Never blocks: the step itself may wait in the job queue behind this thread's work.
    while (!IsDone())
    {
        // Yields only when no job system exists or no job was run.
        if (!JobSystemExists() || !ExecuteOneJobQueueJob())
            std::this_thread::yield();
    }
    return true;
}

PhysicsCompletionTask& GetPhysicsCompletionTask()
{
    static PhysicsCompletionTask task;
    return task;
}
