#include "Runtime/Scene/PreloadManager.h"
#include <climits>
#include <pthread.h>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Scene/ProceduralMaterials.h"
#include "Runtime/Scene/PreloadManagerOperation.h"

namespace
{
PreloadManager* s_PreloadManager = nullptr;

const char* const kPreloadThreadName = "TovanPreload";
const uint64_t kPreloadTempAllocatorSize = 0x40000;
const uint32_t kPreloadThreadStackSize = 0x20000;
const int32_t kPreloadProcessorArgument = 1;
const int32_t kForcedStepBudgetMs = 16;
const double kPollInterval = 0.01;
const int32_t kHighestPriority = 4;

// Only the listed values are thread priorities; the others run the thread at Low.
ThreadPriority ToThreadPriority(int32_t priority)
{
    switch (priority)
    {
        case 1: return ThreadPriority::BelowNormal;
        case 2: return ThreadPriority::Normal;
        case 4: return ThreadPriority::High;
        default: return ThreadPriority::Low;
    }
}

float NanosecondsToMilliseconds(uint64_t ns)
{
    return float(double(ns) * 1e-9 * 1000.0);
}

// The preload thread reads scripts' classes while it loads a scene: it joins the main thread's
// domain. Without a loaded scripting runtime there is none to join.
void* ScriptingDomainForLoading()
{
    return g_ScriptingRuntime.mono_get_root_domain != nullptr ? GetRootScriptingDomain() : nullptr;
}

int32_t WholeMillisecondsSince(uint64_t startNs)
{
    return int32_t((GetPreloadClockNanoseconds() - startNs) / 1000000ull);
}
}

PreloadManager::PreloadManager()
{
    m_Thread.SetName(kPreloadThreadName);
    m_Thread.SetPriority(ToThreadPriority(m_ThreadPriority));
}

PreloadManager::~PreloadManager()
{
    Stop();
    m_Pending.clear_dealloc();
    m_Started.clear_dealloc();
}

int32_t PreloadManager::BudgetForPriority(int32_t priority)
{
    switch (priority)
    {
        case 0: return 2;
        case 1: return 4;
        case 2: return 10;
        case 4: return 50;
        default: return 4;
    }
}

void PreloadManager::AddToQueue(PreloadManagerOperation* job)
{
    Mutex::AutoLock lock(m_QueueMutex);
    job->Retain();
    m_Pending.push_back(job);
    m_QueueSemaphore.Signal();
}

size_t PreloadManager::GetPendingCount()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_Pending.size();
}

size_t PreloadManager::GetStartedCount()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_Started.size();
}

bool PreloadManager::IsBusy()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_Pending.empty() || !m_Started.empty();
}

bool PreloadManager::IsFrontJobPerformed()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_Started.empty() && m_Started[0]->GetStatus() == PreloadOperationStatus::Performed;
}

bool PreloadManager::IsLoading()
{
    return IsBusy();
}

void PreloadManager::SetThreadPriority(int32_t priority)
{
    m_ThreadPriority = priority;
    m_Thread.SetPriority(ToThreadPriority(priority));
}

void* PreloadManager::PreloadThreadEntry(void* self)
{
    // The name is what tools listing the process's threads show.
    pthread_setname_np(pthread_self(), kPreloadThreadName);
    static_cast<PreloadManager*>(self)->Run();
    return nullptr;
}

PreloadManagerOperation* PreloadManager::PopNextOperation()
{
    Mutex::AutoLock lock(m_QueueMutex);
    if (m_Pending.empty())
        return nullptr;
    // A later job replaces the candidate only with a strictly greater priority, so equal
    // priorities start in queue order.
    size_t best = 0;
    int32_t bestPriority = m_Pending[0]->GetPriority();
    for (size_t i = 1; i < m_Pending.size(); ++i)
    {
        int32_t priority = m_Pending[i]->GetPriority();
        if (priority > bestPriority)
        {
            best = i;
            bestPriority = priority;
        }
    }
    PreloadManagerOperation* job = m_Pending[best];
    m_Pending.erase(m_Pending.begin() + best);
    m_Started.push_back(job);
    return job;
}

void PreloadManager::WaitForIntegration()
{
    // Each integration of a job that holds the thread posts once and counts once; the count, not
    // the semaphore, decides when the thread may go on.
    ++m_IntegrationsAwaited;
    while (m_IntegrationsPosted.load(std::memory_order_acquire) < m_IntegrationsAwaited)
    {
        if (!m_IntegrationSemaphore.WaitForSignal())
        {
            ErrorString("The preload thread could not wait for an integration; it waits by polling instead");
            Thread::Sleep(0.001);
        }
    }
}

void PreloadManager::Run()
{
    if (m_SavedDomain != nullptr)
        AttachCurrentThreadToScripting(static_cast<ScriptingDomainPtr>(m_SavedDomain));
    m_SavedDomain = nullptr;

    for (;;)
    {
        if (!m_QueueSemaphore.WaitForSignal())
        {
            // Not woken: this step does nothing rather than act on a signal that never came.
            Thread::Sleep(kPollInterval);
            if (!m_Thread.IsQuitSignaled())
                continue;
        }
        GetGlobalCallbacks().preloadThreadWakeUp.Invoke();
        if (m_Thread.IsQuitSignaled())
        {
            DetachCurrentThreadFromScripting();
            return;
        }

        if (PreloadManagerOperation* job = PopNextOperation())
        {
            job->m_PerformStartNs = GetPreloadClockNanoseconds();
            job->Perform();
            job->m_PerformDurationNs = GetPreloadClockNanoseconds() - job->m_PerformStartNs;
            bool canLoadNext = job->CanLoadNextBeforeIntegration();
            // The main thread may integrate and free the job as soon as the status is stored.
            job->SetStatus(PreloadOperationStatus::Performed);
            m_PerformedSemaphore.Signal();
            if (!canLoadNext)
                WaitForIntegration();
        }
        // Applies a temporary-allocator size requested for this thread meanwhile.
        GetMemoryManager().TempAllocatorFrameMaintenance();
    }
}

bool PreloadManager::UpdatePreloadingSingleStep(uint32_t flags, int32_t budgetMs)
{
    if (!m_Thread.IsRunning() && (flags & kPreloadStepStopping) == 0 && GetPendingCount() != 0)
    {
        m_SavedDomain = ScriptingDomainForLoading();
        m_Thread.SetTempAllocatorSize(kPreloadTempAllocatorSize);
        if (!m_Thread.Run(&PreloadThreadEntry, this, kPreloadThreadStackSize, kPreloadProcessorArgument))
            return false;
        // Named from here too, so that the name shows as soon as the thread exists.
        pthread_setname_np(m_Thread.GetPlatformThread().GetHandle(), kPreloadThreadName);
        m_Thread.SetPriority(ToThreadPriority(m_ThreadPriority));
    }

    if (ProceduralMaterialsInterface& procedural = GetProceduralMaterials(); procedural.IsGenerating())
        procedural.UpdateWhileLoading(true);

    PreloadManagerOperation* job;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Started.empty())
            return false;
        job = m_Started[0];
    }

    PreloadOperationStatus status = job->GetStatus();
    uint64_t sliceStart = GetPreloadClockNanoseconds();
    bool ready = job->IntegrateTimeSliced(budgetMs);
    job->m_TimeSlicedIntegrationNs += GetPreloadClockNanoseconds() - sliceStart;
    if (!ready)
        return false;

    bool activationAllowed = job->GetAllowSceneActivation() || (flags & (kPreloadStepStopping | kPreloadStepForced)) != 0;
    if (status != PreloadOperationStatus::Performed || !activationAllowed)
        return false;

    uint64_t integrateStart = GetPreloadClockNanoseconds();
    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_Started.erase(m_Started.begin());
    }
    job->IntegrateMainThread();
    if (!job->CanLoadNextBeforeIntegration())
    {
        m_IntegrationsPosted.fetch_add(1, std::memory_order_release);
        m_IntegrationSemaphore.Signal();
    }

    uint64_t now = GetPreloadClockNanoseconds();
    job->ReportLoadTimings(NanosecondsToMilliseconds(job->m_PerformDurationNs), NanosecondsToMilliseconds(now - integrateStart),
        NanosecondsToMilliseconds(job->m_TimeSlicedIntegrationNs), NanosecondsToMilliseconds(now - job->m_PerformStartNs));

    job->SetStatus(PreloadOperationStatus::Integrated);
    job->InvokeCompletion();
    job->Release();
    return true;
}

bool PreloadManager::AnyJobMustCompleteNextFrame()
{
    Mutex::AutoLock lock(m_QueueMutex);
    bool any = false;
    for (PreloadManagerOperation* job : m_Pending)
        any |= job->MustCompleteNextFrame();
    for (PreloadManagerOperation* job : m_Started)
        any |= job->MustCompleteNextFrame();
    return any;
}

void PreloadManager::UpdatePreloading()
{
    if (AnyJobMustCompleteNextFrame())
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }
    int32_t budgetMs = BudgetForPriority(m_ThreadPriority);
    uint64_t start = GetPreloadClockNanoseconds();
    int32_t remaining = budgetMs;
    while (UpdatePreloadingSingleStep(kPreloadStepNone, remaining))
    {
        remaining = budgetMs - WholeMillisecondsSince(start);
        if (remaining <= 0)
            break;
    }
    GetGlobalCallbacks().didUpdatePreloading.Invoke(false);
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    int32_t savedPriority = m_ThreadPriority;
    SetThreadPriority(kHighestPriority);
    bool busy = IsBusy();
    bool steppedAgainAtOnce = false;
    while (busy)
    {
        // Signals of jobs performed before this step are answered by the step itself.
        m_PerformedSemaphore.TakeAllSignals();
        const bool frontWasPerformed = IsFrontJobPerformed();
        const bool integrated = UpdatePreloadingSingleStep(kPreloadStepForced, kForcedStepBudgetMs);
        // Still polled every interval, but a step that integrated or emptied the queue does not
        // wait, a job the thread finishes meanwhile ends the wait at once, and a performed job
        // whose integration asks for one more step gets it at once (a scene load always does);
        // a job still not ready after that waits for the next poll.
        if (integrated || !IsBusy())
            steppedAgainAtOnce = false;
        else if (frontWasPerformed && !steppedAgainAtOnce)
            steppedAgainAtOnce = true;
        else
        {
            steppedAgainAtOnce = false;
            (void)m_PerformedSemaphore.WaitForSignal(kPollInterval);
        }
        busy = IsBusy();
        GetGlobalCallbacks().didUpdatePreloading.Invoke(busy);
    }
    SetThreadPriority(savedPriority);
}

void PreloadManager::Stop()
{
    m_Thread.SignalQuit();
    m_QueueSemaphore.Signal();
    // Jobs the thread has taken are performed and integrated, whatever their activation setting.
    while (m_Thread.IsRunning() || GetStartedCount() != 0)
    {
        UpdatePreloadingSingleStep(kPreloadStepStopping, INT_MAX);
        Thread::Sleep(kPollInterval);
    }
    m_Thread.WaitForExit(false);
    m_QueueSemaphore.Destroy();
    m_QueueSemaphore.Create();

    Mutex::AutoLock lock(m_QueueMutex);
    for (PreloadManagerOperation* job : m_Pending)
    {
        job->ClearCompletionCallback();
        job->Release();
    }
    m_Pending.clear();
    m_SavedDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = TOVAN_NEW(PreloadManager, kMemSceneManager)();
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerIfExists()
{
    return s_PreloadManager;
}

void StopPreloadManager()
{
    if (s_PreloadManager != nullptr)
        s_PreloadManager->Stop();
}

void DestroyPreloadManager()
{
    if (s_PreloadManager == nullptr)
        return;
    TOVAN_DELETE(s_PreloadManager, kMemSceneManager);
    s_PreloadManager = nullptr;
}
