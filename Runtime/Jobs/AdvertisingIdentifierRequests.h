#pragma once
// The one process-wide queue of requesters of the device's advertising identifier: managed
// delegates from scripts and native listeners. The last result is kept for 120 seconds and handed
// out at once while fresh; otherwise requesters wait for the platform source's next result.
// Delegates are always invoked on the main thread, listeners on the thread that delivers.
//
// A platform source starts a request (StartRequest), stores the identifier and tracking flag or
// an error (SetIdentifier, SetError) and then runs OnResultReady. The Linux player has no source:
// requests are queued, answered false and never delivered.
//
// Threads: the delegate list belongs to the main thread; the listener list, the start of a
// request and the result fields are guarded by the mutex.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

class AdvertisingIdentifierRequests;

class AdvertisingIdentifierListener
{
public:
    // Reads the identifier from the requests object. Called under its mutex.
    virtual void OnAdvertisingIdentifier(AdvertisingIdentifierRequests& requests, bool trackingEnabled, const core::string& error) = 0;

protected:
    ~AdvertisingIdentifierListener() = default;
};

// What the requests need of the scripting bridge and the platform clock, set at start. Null
// hooks: delegates cannot be held or called, and time stands at 0.
struct AdvertisingIdentifierHooks
{
    // A strong GC handle on the delegate, -1 when none can be taken.
    int32_t (*acquireStrongHandle)(void* delegateObject);
    void (*releaseHandle)(int32_t handle);
    // Calls the delegate's Invoke(identifier, trackingEnabled, error). A managed exception is
    // logged by the hook.
    void (*invokeDelegate)(void* delegateObject, const char* identifier, bool trackingEnabled, const char* error);
    // Seconds since start-up.
    double (*timeSinceStartup)();
};

AdvertisingIdentifierHooks& GetAdvertisingIdentifierHooks();

enum AdvertisingIdentifierStatus : int32_t
{
    kAdvertisingIdentifierIdle = 0,       // initially and after a refused start
    kAdvertisingIdentifierAnswered = 1,   // a request was answered or found no fresh result
    kAdvertisingIdentifierInProgress = 3, // a platform request runs
};

class AdvertisingIdentifierRequests
{
public:
    static constexpr float kResultLifetimeSeconds = 120.0f;

    AdvertisingIdentifierRequests();
    // Frees the queued entries; their GC handles are not released (the runtime is gone by then).
    ~AdvertisingIdentifierRequests();
    AdvertisingIdentifierRequests(const AdvertisingIdentifierRequests&) = delete;
    AdvertisingIdentifierRequests& operator=(const AdvertisingIdentifierRequests&) = delete;

    // Main thread. Queues the delegate; with a fresh result every queued delegate gets it at
    // once and the answer is true. Otherwise false: the delegate waits for the next result.
    bool RequestAsync(void* delegateObject);
    // Any thread. As RequestAsync for a native listener, which stays queued until it is called.
    bool AddListener(AdvertisingIdentifierListener* listener);

    // The platform source's side.
    void StartRequest(bool start);
    void SetIdentifier(const char* identifier, bool trackingEnabled);
    void SetError(const char* error);
    // The completion (a background job): an identifier makes the result fresh and delivers it to
    // every requester; an empty one leaves them queued.
    void OnResultReady();

    // Main thread: every queued delegate gets the result, then the list is emptied.
    void DeliverToDelegates();
    void DeliverToListeners();
    // A stale result is made invalid. False (and status answered) when no fresh result is held.
    bool HasFreshResult();
    // True when no valid result remains after a stale one is made invalid.
    bool IsStale();

    core::string GetIdentifier() const;
    AdvertisingIdentifierStatus GetStatus() const;
    bool IsInProgress() const;

private:
    struct DelegateEntry
    {
        int32_t handle;
        void* delegateObject;   // kept alive by the strong handle
    };

    bool HasFreshResultLocked();
    void InvokeDelegate(const DelegateEntry& entry);
    void DeliverToListenersLocked();
    double Now() const;

    mutable Mutex m_Mutex;
    core::string m_Identifier;
    bool m_TrackingEnabled = false;
    core::string m_Error;
    float m_ResultTime = 0.0f;
    bool m_Valid = false;
    bool m_InProgress = false;
    AdvertisingIdentifierStatus m_Status = kAdvertisingIdentifierIdle;
    dynamic_array<DelegateEntry> m_Delegates;
    dynamic_array<AdvertisingIdentifierListener*> m_Listeners;
};

// Created by a runtime initialiser, destroyed by the matching clean-up; null outside them.
AdvertisingIdentifierRequests* GetAdvertisingIdentifierRequests();
