#pragma once
// The kit's task model: a scene runs its step as one task through the caller's CPU dispatcher and
// runs the caller's completion task when the step is over.
#include <atomic>
#include <cstdint>

namespace pk
{
class TaskManager;

class BaseTask
{
public:
    virtual ~BaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual int32_t getReference() const = 0;
    virtual void release() = 0;
};

// A task counted by references: it runs when its count drops to zero, then its release drops a
// reference of its continuation.
class LightCpuTask : public BaseTask
{
public:
    void setTaskManager(TaskManager* manager) { m_TaskManager = manager; }
    TaskManager* getTaskManager() const { return m_TaskManager; }
    void setContinuation(BaseTask* continuation) { m_Continuation = continuation; }
    BaseTask* getContinuation() const { return m_Continuation; }
    void setReference(int32_t count) { m_RefCount.store(count, std::memory_order_relaxed); }

    void addReference() override;
    void removeReference() override;
    int32_t getReference() const override { return m_RefCount.load(std::memory_order_acquire); }
    void release() override
    {
        if (m_Continuation)
            m_Continuation->removeReference();
    }

protected:
    friend class TaskManager;
    TaskManager* m_TaskManager = nullptr;
    BaseTask* m_Continuation = nullptr;
    std::atomic<int32_t> m_RefCount{0};
};

// Counts references of light tasks; a count that reaches zero runs the task on the calling thread
// and then releases it.
class TaskManager
{
public:
    void addReference(LightCpuTask& task) { task.m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    void decrementReference(LightCpuTask& task)
    {
        if (task.m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            task.run();
            task.release();
        }
    }
};

inline void LightCpuTask::addReference()
{
    if (m_TaskManager)
        m_TaskManager->addReference(*this);
    else
        m_RefCount.fetch_add(1, std::memory_order_acq_rel);
}

inline void LightCpuTask::removeReference()
{
    if (m_TaskManager)
        m_TaskManager->decrementReference(*this);
    else if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        run();
        release();
    }
}

// Where a scene's tasks run: the caller's job system, or the calling thread.
class CpuDispatcher
{
public:
    virtual ~CpuDispatcher() = default;
    // Runs the task, then calls its release, on whichever thread the dispatcher chooses.
    virtual void submitTask(BaseTask& task) = 0;
    virtual uint32_t getWorkerCount() const = 0;
};

// A scene's step as one task: begin hands it to the dispatcher (or runs it at once without one)
// after giving the caller's completion task a reference; on release it marks the step done before
// dropping that reference. wait, on the thread that began it, reads everything the step wrote.
class StepTask : public LightCpuTask
{
public:
    void release() override
    {
        m_Done.store(true, std::memory_order_release);
        LightCpuTask::release();
    }
    void begin(CpuDispatcher* dispatcher, BaseTask* completionTask)
    {
        m_Done.store(false, std::memory_order_relaxed);
        setContinuation(completionTask);
        if (completionTask)
            completionTask->addReference();
        if (dispatcher)
            dispatcher->submitTask(*this);
        else
        {
            run();
            release();
        }
    }
    // Without block, false while the step still runs.
    bool wait(bool block);

private:
    std::atomic<bool> m_Done{true};
};
} // namespace pk
