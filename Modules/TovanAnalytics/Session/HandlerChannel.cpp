/*
 * Forwards a connect session's cloud calls to a reference-counted cloud service handler, so that
 * the session depends on the channel interface alone. The factory wraps a non-null handler, and
 * the channel holds one reference on it from construction until Release. Calls pass through with
 * the handler's own result, except that ReadFile first checks the size on disk. Release must be
 * the last call, since it detaches the listener, drops the reference and frees the channel.
 */
#include <sys/stat.h>
#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Modules/TovanAnalytics/Session/SessionCloudChannel.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
class HandlerChannel final : public SessionCloudChannel
{
public:
    explicit HandlerChannel(CloudServiceHandler* handler) : m_Handler(handler) { m_Handler->AddRef(); }

    bool Init(const core::string& owner, uint32_t deleteFlags) override { return m_Handler->Init(owner, deleteFlags); }
    void SetListener(CloudServiceListener* listener) override { m_Handler->SetListener(listener); }
    bool SetDispatchConfig(const DispatchConfig& config, const dynamic_array<CloudRequestHeader>& headers) override
    {
        return m_Handler->SetDispatchConfig(config, headers);
    }
    bool StartSessionQueue(const core::string& header, int32_t maximumEvents, int32_t flushIntervalSeconds) override
    {
        return m_Handler->StartSessionQueue(header, maximumEvents, flushIntervalSeconds);
    }
    bool QueueEvent(QueuedEvent* event) override { return m_Handler->QueueEvent(event); }
    bool Flush() override { return m_Handler->Flush(); }
    bool PauseSessionQueue(bool flushNow) override { return m_Handler->PauseSessionQueue(flushNow); }
    bool StopSessionQueue() override { return m_Handler->StopSessionQueue(); }
    bool StopDispatcher() override { return m_Handler->StopDispatcher(); }
    bool ReadFile(const core::string& name, size_t maximumBytes, core::string& out) override
    {
        // stat needs the full path, while the handler's own read below still takes the bare name.
        const core::string path = m_Handler->GetServiceFolder() + "/" + name;
        struct stat info;
        // A file of exactly maximumBytes passes. When stat fails, for instance because the file
        // does not exist, the check is skipped and the handler's read decides the result.
        if (stat(path.c_str(), &info) == 0 && uint64_t(info.st_size) > maximumBytes)
        {
            ErrorStringFormat("The analytics file '%s' is larger than %u bytes; it is ignored.", name.c_str(), unsigned(maximumBytes));
            return false;
        }
        return m_Handler->ReadFile(name, out);
    }
    bool ReadFileAsync(const core::string& name) override { return m_Handler->ReadFileAsync(name); }
    bool WriteFile(const core::string& name, const core::string& text) override { return m_Handler->WriteFile(name, text); }
    bool DownloadFile(const core::string& name, const core::string& url, const dynamic_array<CloudRequestHeader>& headers,
                      const core::string& body) override
    {
        return m_Handler->DownloadFile(name, url, headers, body);
    }
    void Release() override
    {
        // Returns once no worker call into the session's listener is still running.
        m_Handler->SetListener(nullptr);
        // Comes after the listener is cleared, because the handler may not outlive this reference.
        m_Handler->Release();
        TOVAN_DELETE(this, kMemCloudService);
    }

private:
    CloudServiceHandler* m_Handler;
};
} // namespace

SessionCloudChannel* CreateHandlerChannel(CloudServiceHandler* handler)
{
    // A null handler gives a null channel, which lets the constructor call AddRef unchecked.
    return handler != nullptr ? TOVAN_NEW(HandlerChannel, kMemCloudService)(handler) : nullptr;
}
