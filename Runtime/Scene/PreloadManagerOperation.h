#pragma once
// The base of every job of the preload manager: Perform runs on the "TovanPreload" thread, the
// integration steps on the main thread once the job reaches the front of the started list.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Settings/AsyncOperation.h"

enum class PreloadOperationStatus : int32_t
{
    Queued = 0,
    Performed = 1,
    Integrated = 2,
};

class PreloadManagerOperation : public AsyncOperation
{
public:
    explicit PreloadManagerOperation(MemLabelIdentifier label) : AsyncOperation(label) {}

    bool IsDone() const override { return GetStatus() == PreloadOperationStatus::Integrated; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
    int32_t GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int32_t priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    virtual void ReportLoadTimings(float performMs, float integrateMs, float timeSlicedMs, float totalMs);
    // Runs on the preload thread.
    virtual void Perform() = 0;
    // Main thread, each step while the job is at the front; false while it is not ready yet.
    virtual bool IntegrateTimeSliced(int32_t budgetMs);
    // Main thread, once, after activation is allowed.
    virtual void IntegrateMainThread() {}
    virtual bool MustCompleteNextFrame() const { return false; }
    // False makes the preload thread wait after Perform until this job has been integrated.
    virtual bool CanLoadNextBeforeIntegration() const { return true; }
    virtual core::string GetDebugName() const;

    // Every status store publishes what was written before it.
    void SetStatus(PreloadOperationStatus status)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_Status.store(static_cast<int32_t>(status), std::memory_order_release);
    }
    PreloadOperationStatus GetStatus() const { return static_cast<PreloadOperationStatus>(m_Status.load(std::memory_order_acquire)); }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }
    std::atomic<float>& GetProgressTarget() { return m_Progress; }

    // Timings in nanoseconds; the preload manager fills them.
    uint64_t m_PerformStartNs = 0;
    uint64_t m_TimeSlicedIntegrationNs = 0;
    uint64_t m_PerformDurationNs = 0;

private:
    std::atomic<int32_t> m_Status{static_cast<int32_t>(PreloadOperationStatus::Queued)};
    std::atomic<int32_t> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};

// Monotonic nanoseconds for the job timings.
uint64_t GetPreloadClockNanoseconds();
