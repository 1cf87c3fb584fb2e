/*
 * Queues requesters and hands them the stored result. RequestAsync and AddListener add an entry
 * and, while the result is fresh, deliver at once; otherwise the entry waits for OnResultReady.
 * That call stamps the result time, passes the delegates to a main-thread job and calls the
 * listeners itself. Both deliveries swap the list out before walking it, so each entry is served
 * once. Work that calls out to the bridge goes through s_Hooks, whose null entries are checked
 * before use.
 */
#include "Runtime/Jobs/AdvertisingIdentifierRequests.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
AdvertisingIdentifierHooks s_Hooks = {};
const HookSlotName kAdvertisingIdentifierHooksSlots[] = {
    HOOK_SLOT(AdvertisingIdentifierHooks, acquireStrongHandle),
    HOOK_SLOT(AdvertisingIdentifierHooks, releaseHandle),
    HOOK_SLOT(AdvertisingIdentifierHooks, invokeDelegate),
    HOOK_SLOT(AdvertisingIdentifierHooks, timeSinceStartup),
};
RegisterHookTable s_AdvertisingIdentifierHooksRegistration("AdvertisingIdentifierHooks", s_Hooks, kAdvertisingIdentifierHooksSlots);
AdvertisingIdentifierRequests* s_Requests = nullptr;

// The null check makes a repeated initialisation keep the existing object and its queues.
void CreateAdvertisingIdentifierRequests(void*)
{
    if (s_Requests == nullptr)
        s_Requests = TOVAN_NEW_ALIGNED(AdvertisingIdentifierRequests, kMemManager, 16)();
}

void DestroyAdvertisingIdentifierRequests(void*)
{
    TOVAN_DELETE(s_Requests, kMemManager);
    s_Requests = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_AdvertisingIdentifierRegistration(CreateAdvertisingIdentifierRequests, DestroyAdvertisingIdentifierRequests);

// Adapters for the job queue, which takes a plain function and a pointer. The pointer is raw, so
// the object has to outlive any job scheduled with it.
void RunOnResultReady(void* requests) { static_cast<AdvertisingIdentifierRequests*>(requests)->OnResultReady(); }
void RunDeliverToDelegates(void* requests) { static_cast<AdvertisingIdentifierRequests*>(requests)->DeliverToDelegates(); }
}

AdvertisingIdentifierHooks& GetAdvertisingIdentifierHooks()
{
    return s_Hooks;
}

AdvertisingIdentifierRequests* GetAdvertisingIdentifierRequests()
{
    return s_Requests;
}

AdvertisingIdentifierRequests::AdvertisingIdentifierRequests()
    : m_Identifier(kMemString), m_Error(kMemString), m_Delegates(kMemDefault), m_Listeners(kMemDefault)
{
}

AdvertisingIdentifierRequests::~AdvertisingIdentifierRequests() = default;

// Without a clock hook every time is 0, so a valid result never grows old.
double AdvertisingIdentifierRequests::Now() const
{
    return s_Hooks.timeSinceStartup != nullptr ? s_Hooks.timeSinceStartup() : 0.0;
}

// The caller holds the mutex. More than a query: a miss clears m_Valid and sets the status to
// answered, even while a request runs, whereas m_InProgress stays untouched. A result stamped at
// 10 seconds is still fresh at 130 and stale beyond that.
bool AdvertisingIdentifierRequests::HasFreshResultLocked()
{
    if (m_Valid && Now() - m_ResultTime <= kResultLifetimeSeconds)
        return true;
    m_Valid = false;
    m_Status = kAdvertisingIdentifierAnswered;
    return false;
}

bool AdvertisingIdentifierRequests::HasFreshResult()
{
    Mutex::AutoLock lock(m_Mutex);
    return HasFreshResultLocked();
}

// Unlike HasFreshResult, this leaves the status alone. It is also true when there has never been a
// result.
bool AdvertisingIdentifierRequests::IsStale()
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Valid && Now() - m_ResultTime > kResultLifetimeSeconds)
        m_Valid = false;
    return !m_Valid;
}

bool AdvertisingIdentifierRequests::RequestAsync(void* delegateObject)
{
    if (s_Hooks.acquireStrongHandle == nullptr || delegateObject == nullptr)
        return false;
    int32_t handle = s_Hooks.acquireStrongHandle(delegateObject);
    if (handle == -1)
        return false;
    // Queued before the freshness check so that an immediate delivery includes this delegate. A
    // false answer covers both a delegate that waits here and one refused above, which is not
    // queued.
    m_Delegates.push_back(DelegateEntry{ handle, delegateObject });
    if (!HasFreshResult())
        return false;
    DeliverToDelegates();
    return true;
}

// The list holds a raw pointer and the class offers no removal, so a listener has to stay alive
// until it has been called.
bool AdvertisingIdentifierRequests::AddListener(AdvertisingIdentifierListener* listener)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Listeners.push_back(listener);
    if (!HasFreshResultLocked())
        return false;
    DeliverToListenersLocked();
    return true;
}

void AdvertisingIdentifierRequests::StartRequest(bool start)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!start)
    {
        m_Status = kAdvertisingIdentifierIdle;
        return;
    }
    // Both fields are set under the mutex before the job is scheduled. OnResultReady takes the
    // same mutex, so its answered status cannot be overwritten by this one. Without a queue
    // nothing is scheduled, and the request stays in progress until OnResultReady is called
    // directly.
    m_Status = kAdvertisingIdentifierInProgress;
    m_InProgress = true;
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->ScheduleJob(&RunOnResultReady, this);
}

// Stores the values without making them a fresh result; OnResultReady does that and sets the time.
void AdvertisingIdentifierRequests::SetIdentifier(const char* identifier, bool trackingEnabled)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Identifier = identifier;
    m_TrackingEnabled = trackingEnabled;
}

// The error text travels with a delivery but does not cause one: OnResultReady looks at the
// identifier alone. It is also OnResultReady that ends the in-progress state.
void AdvertisingIdentifierRequests::SetError(const char* error)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Error = error;
    m_Status = kAdvertisingIdentifierAnswered;
}

void AdvertisingIdentifierRequests::OnResultReady()
{
    Mutex::AutoLock lock(m_Mutex);
    m_InProgress = false;
    m_Status = kAdvertisingIdentifierAnswered;
    // Requesters stay queued here, and a result that was still fresh is given up.
    if (m_Identifier.empty())
    {
        m_Valid = false;
        return;
    }
    m_Valid = true;
    m_ResultTime = float(Now());
    // Delegates belong to the main thread; without a job system (tests, teardown) this thread is it.
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->ScheduleMainThreadJob(&RunDeliverToDelegates, this);
    else
        DeliverToDelegates();
    DeliverToListenersLocked();
}

// Copies the result under the mutex and calls out with the copies, so the character pointers stay
// valid even if another thread stores a new identifier meanwhile. When OnResultReady delivers
// directly, its thread already holds the mutex, so this lock relies on the owner being able to
// take it again.
void AdvertisingIdentifierRequests::InvokeDelegate(const DelegateEntry& entry)
{
    if (s_Hooks.invokeDelegate == nullptr || entry.handle == -1 || entry.delegateObject == nullptr)
        return;
    core::string identifier, error;
    bool tracking;
    {
        Mutex::AutoLock lock(m_Mutex);
        identifier = m_Identifier;
        error = m_Error;
        tracking = m_TrackingEnabled;
    }
    s_Hooks.invokeDelegate(entry.delegateObject, identifier.c_str(), tracking, error.c_str());
}

void AdvertisingIdentifierRequests::DeliverToDelegates()
{
    // Take the list first: a delegate may request again while it runs, and that request belongs
    // to the next delivery.
    dynamic_array<DelegateEntry> delegates(kMemDefault);
    delegates.swap(m_Delegates);
    for (const DelegateEntry& entry : delegates)
    {
        InvokeDelegate(entry);
        // Released after the call, because the handle is what keeps the delegate alive during it.
        // This happens even if InvokeDelegate returned without calling.
        if (s_Hooks.releaseHandle != nullptr)
            s_Hooks.releaseHandle(entry.handle);
    }
}

void AdvertisingIdentifierRequests::DeliverToListeners()
{
    Mutex::AutoLock lock(m_Mutex);
    DeliverToListenersLocked();
}

// The caller holds the mutex throughout the callbacks. Swapping first means that a listener added
// during a callback does not change the array being walked.
void AdvertisingIdentifierRequests::DeliverToListenersLocked()
{
    dynamic_array<AdvertisingIdentifierListener*> listeners(kMemDefault);
    listeners.swap(m_Listeners);
    for (AdvertisingIdentifierListener* listener : listeners)
        listener->OnAdvertisingIdentifier(*this, m_TrackingEnabled, m_Error);
}

// Returns a copy made under the mutex, so a later SetIdentifier does not affect it.
core::string AdvertisingIdentifierRequests::GetIdentifier() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Identifier;
}

AdvertisingIdentifierStatus AdvertisingIdentifierRequests::GetStatus() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Status;
}

bool AdvertisingIdentifierRequests::IsInProgress() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_InProgress;
}
