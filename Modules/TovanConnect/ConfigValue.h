#pragma once
// The record that steers the analytics service, read from the "connect" section of the remote
// configuration: whether it is on, where events go, how they are grouped and retried and how
// often the running event is sent. Values a response leaves out keep what the record held.
// Threads: a record has no lock. ConnectConfigHandler reads each response into a fresh copy under
// its own mutex and hands out copies, so the main thread never reads a record the worker writes.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

struct JSONNode;
class RemoteConfigRegistry;

struct GroupingConfig
{
    int32_t maxNumInQueue = 300;
    int32_t maxNumInGroup = 30;
    int32_t minWaitNumInGroup = 1;
    int32_t maxTimeoutInSec = 300;
    int32_t archivedSessionExpiryTimeInSec = 2592000;
    int32_t maxContinuousRequest = 20;
    int32_t maxContinuousRequestTimeoutInSec = 60;

    void Read(const JSONNode* grouping);
};

struct SessionConfig
{
    int32_t resumeTimeoutInSec = 1800;
    dynamic_array<int32_t> dispatchRetryInSec;
    GroupingConfig grouping;

    void Read(const JSONNode* session);
};

struct ConfigValue
{
    ConfigValue() { Reset(); }

    bool enabled = true;
    core::string eventsEndPoint{kMemString};
    core::string eventsNewEndPoint{kMemString};
    // Never read from the remote configuration.
    core::string configEndPoint{kMemString};
    int32_t protocolVersion = -1;
    dynamic_array<int32_t> appRunningTimeoutInSec;
    SessionConfig session;

    void Reset();
    // Reads the keys of the "connect" object; an address that is not accepted (see
    // IsAcceptedEventAddress) is logged and the previous one kept.
    void Read(const JSONNode* connect);
};

// Event and configuration addresses leave the machine with the device and user ids: only https,
// or plain http to the loopback addresses 127.0.0.1 and ::1 (tests).
bool IsAcceptedEventAddress(const core::string& url);

// Receives the "connect" section on the registry's thread.
class ConnectConfigHandler
{
public:
    void Subscribe(RemoteConfigRegistry& registry);
    void Unsubscribe(RemoteConfigRegistry& registry);
    bool IsSubscribed() const { return m_Subscribed; }

    // The record as the last response left it.
    ConfigValue Snapshot();
    static void OnConfigReceived(void* userData, const core::string& section, const JSONNode* root);

private:
    bool m_Subscribed = false;
    Mutex m_Mutex;
    ConfigValue m_Value;
};
