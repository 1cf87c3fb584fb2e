#pragma once
// The calls a connect session makes on its cloud service: the handler of the cloud web services
// in the player, a recording fake in tests. One counted reference per channel; Release drops it.
#include <cstdint>
#include "Modules/CloudWebServices/DispatchConfig.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class CloudServiceHandler;
class CloudServiceListener;
struct QueuedEvent;

class SessionCloudChannel
{
public:
    virtual ~SessionCloudChannel() = default;

    virtual bool Init(const core::string& owner, uint32_t deleteFlags) = 0;
    virtual void SetListener(CloudServiceListener* listener) = 0;
    virtual bool SetDispatchConfig(const DispatchConfig& config, const dynamic_array<CloudRequestHeader>& headers) = 0;
    virtual bool StartSessionQueue(const core::string& header, int32_t maximumEvents, int32_t flushIntervalSeconds) = 0;
    // The queue takes a reference of its own.
    virtual bool QueueEvent(QueuedEvent* event) = 0;
    virtual bool Flush() = 0;
    virtual bool PauseSessionQueue(bool flushNow) = 0;
    virtual bool StopSessionQueue() = 0;
    virtual bool StopDispatcher() = 0;
    // Refuses a file larger than maximumBytes before reading it.
    virtual bool ReadFile(const core::string& name, size_t maximumBytes, core::string& out) = 0;
    virtual bool ReadFileAsync(const core::string& name) = 0;
    virtual bool WriteFile(const core::string& name, const core::string& text) = 0;
    virtual bool DownloadFile(const core::string& name, const core::string& url, const dynamic_array<CloudRequestHeader>& headers,
                              const core::string& body) = 0;
    virtual void Release() = 0;
};

// The channel over a cloud service handler; takes one reference on it.
SessionCloudChannel* CreateHandlerChannel(CloudServiceHandler* handler);
