#pragma once
// The task a scene runs when its step is over: it only raises a flag, and the main thread helps
// the job system while it waits for that flag.
#include <atomic>
#include "External/PhysicsKit/Tasks.h"

namespace pk { class Scene; }

class PhysicsCompletionTask : public pk::LightCpuTask
{
public:
    // Before every simulate call: the scene's task manager, one reference (the caller's), no
    // continuation, not done.
    void Prepare(pk::Scene& scene);
    // The same for a step run by another task manager (the cloth scene's); no scene is kept.
    void Prepare(pk::TaskManager& manager);
    void run() override { m_Done.store(true, std::memory_order_release); }
    // It never has a continuation (Prepare sets none), and once run has raised the flag the
    // waiting thread may prepare the next step: nothing of the task may be read after the run.
    void release() override {}
    const char* getName() const override { return "Completion Task"; }
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    // Runs queued jobs on the calling thread until the step has finished; always true.
    bool WaitForCompletion();
    pk::Scene* GetScene() const { return m_Scene; }

private:
    // Written once per step by whichever thread ends it, read by the waiting main thread.
    std::atomic<bool> m_Done{false};
    pk::Scene* m_Scene = nullptr;
};

PhysicsCompletionTask& GetPhysicsCompletionTask();
