#pragma once
// The one request object of the cloud services, over the engine's web request: it gathers URL,
// headers, body and download target while no transfer exists, and makes a fresh engine request
// for every send, with an upload handler over the caller's body (not copied) and a download
// handler that hands the body to the target. Only http and https URLs are sent (redirects too:
// the engine request follows no other scheme), with TLS verification on.
// Threads: used by its owner's thread only; the transfer calls the handlers on its own thread.
#include <cstdint>
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Modules/TovanWebRequest/HttpHeaders.h"
#include "Modules/TovanWebRequest/UploadHandler.h"
#include "Modules/TovanWebRequest/WebTransport.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

class DownloadTarget;
class TovanWebRequest;

class CloudWebRequestInterface
{
public:
    virtual void SetUrl(const core::string& url) = 0;
    virtual void SetUploadData(const char* data, uint64_t size) = 0;
    virtual void Release() = 0;
    // Get and Post answer true when no transfer was started.
    virtual bool Get() = 0;
    virtual bool Post() = 0;
    virtual bool IsDone() const = 0;
    virtual void Abort() = 0;
    virtual bool NeedsUpdate() const = 0;
    virtual void Update() = 0;
    virtual int32_t GetResponseCode() = 0;
    virtual void SetDownloadTarget(DownloadTarget* target) = 0;
    virtual void SetRequestHeader(const core::string& name, const core::string& value) = 0;
    virtual const core::string* GetRequestHeader(const char* name) = 0;
    virtual const core::string* GetResponseHeader(const char* name) = 0;
    virtual ~CloudWebRequestInterface() = default;
};

class CloudWebRequestBase : public CloudWebRequestInterface
{
public:
    void SetUrl(const core::string& url) override { m_Url = url; }
    void SetUploadData(const char* data, uint64_t size) override
    {
        m_UploadData = data;
        m_UploadSize = size;
    }
    bool NeedsUpdate() const override { return false; }
    void Update() override {}
    void SetDownloadTarget(DownloadTarget* target) override { m_DownloadTarget = target; }
    void SetRequestHeader(const core::string& name, const core::string& value) override;
    const core::string* GetRequestHeader(const char* name) override { return RequestHeaders().Find(name); }
    const core::string* GetResponseHeader(const char* name) override { return ResponseHeaders().Find(name); }

    virtual HttpHeaders& RequestHeaders() = 0;
    virtual HttpHeaders& ResponseHeaders() = 0;

    const core::string& GetUrl() const { return m_Url; }

protected:
    virtual void OnContentType(const core::string& value) {}

    core::string m_Url{kMemString};
    const char* m_UploadData = nullptr;
    uint64_t m_UploadSize = 0;
    DownloadTarget* m_DownloadTarget = nullptr;
};

// Serves the caller's body to the transfer without copying it, until it is detached: a transfer
// still running after its request was released then fails its next read instead of reading a body
// its owner may already have freed. Detach waits for a read in progress.
class CloudUploadHandler final : public UploadHandler
{
public:
    CloudUploadHandler(const char* data, uint64_t size) : m_Data(data), m_Size(size) {}

    void Detach();

    void Rewind() override
    {
        Mutex::AutoLock lock(m_DataMutex);
        m_Position = 0;
    }
    uint32_t Read(void* destination, size_t size, size_t count) override;
    uint64_t GetRemaining() const override;
    const uint8_t* GetData() const override;
    uint64_t GetUploadedBytes() const override;
    float GetProgress() const override;

private:
    mutable Mutex m_DataMutex;
    const char* m_Data;
    uint64_t m_Size;
    uint64_t m_Position = 0;
};

// Forwards every notification of the transfer to its target until it is detached; a chunk the
// target refuses stops the transfer, which then ends in the target's OnFailed. Detach waits for a
// notification in progress, so the target may be destroyed once it returns.
class CloudDownloadHandler final : public DownloadHandler
{
public:
    explicit CloudDownloadHandler(DownloadTarget* target) : m_Target(target) {}

    void Detach();

    size_t ReceiveData(const void* data, size_t length, bool canPause) override;
    void ReceiveContentLength(uint64_t length) override;
    bool CompleteContent() override;
    void OnAbort() override;
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetExpectedLength() const override { return GetReceivedBytes(); }
    uint64_t GetDataLength() const override { return GetReceivedBytes(); }
    float GetProgress() const override;

private:
    std::atomic<bool> m_Complete{false};
    DownloadTarget* m_Target;
    std::atomic<uint64_t> m_ContentLength{0};
    // Held while a notification reaches the target, and by Detach.
    Mutex m_TargetMutex;
    bool m_Detached = false;
};

class CloudWebRequest final : public CloudWebRequestBase
{
public:
    CloudWebRequest() = default;
    ~CloudWebRequest() override;
    CloudWebRequest(const CloudWebRequest&) = delete;
    CloudWebRequest& operator=(const CloudWebRequest&) = delete;

    void Release() override;
    bool Get() override { return Begin(kWebMethodGet); }
    bool Post() override { return Begin(kWebMethodPost); }
    bool IsDone() const override;
    void Abort() override;
    int32_t GetResponseCode() override;
    HttpHeaders& RequestHeaders() override { return m_RequestHeaders; }
    HttpHeaders& ResponseHeaders() override;
    // Hands the buffered headers to the engine request and starts it; true when it refused.
    bool Send();

    TovanWebRequest* GetEngineRequest() const { return m_Request; }
    const core::string& GetContentType() const { return m_ContentType; }

protected:
    void OnContentType(const core::string& value) override { m_ContentType = value; }

private:
    bool CreateTransfer();
    bool Begin(int32_t method);

    TovanWebRequest* m_Request = nullptr;
    CloudUploadHandler* m_UploadHandler = nullptr;
    CloudDownloadHandler* m_DownloadHandler = nullptr;
    int32_t m_ResponseCode = 0;
    HttpHeaders m_RequestHeaders;
    HttpHeaders m_ResponseHeaders;
    core::string m_ContentType{kMemString};
};
