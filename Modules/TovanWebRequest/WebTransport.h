#pragma once
// The back ends that carry out one exchange of a request: libcurl for HTTP and HTTPS, the local
// file system for "file://" URLs. The request fills a TransferParameters per exchange and calls
// Perform; the file back end completes inside it, the libcurl one later, from the transfer
// thread, through the request's completion rule.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

class DownloadHandler;
class HttpHeaders;
class TovanWebRequest;
class UploadHandler;
class WebResponseInfo;

enum WebRequestMethod : int32_t
{
    kWebMethodGet = 0,
    kWebMethodPost = 1,
    kWebMethodPut = 2,
    kWebMethodHead = 3,
    kWebMethodCustom = 4,
};

struct TransferParameters
{
    core::string url{kMemWebRequest};
    // Milliseconds; 0 means none.
    int64_t timeout = 0;
    int32_t method = kWebMethodGet;
    core::string verb{kMemWebRequest};
    bool chunked = true;
    bool useContinue = true;
    const HttpHeaders* headers = nullptr;
    UploadHandler* uploadHandler = nullptr;
    DownloadHandler* downloadHandler = nullptr;
    WebResponseInfo* response = nullptr;
    TovanWebRequest* request = nullptr;
};

class WebTransport
{
public:
    virtual ~WebTransport() = default;
    // Any thread; the transfer notices at its next callback.
    virtual void Abort() { m_Aborted.store(true, std::memory_order_release); }
    virtual void ReleaseHandle() {}
    virtual void Finish() {}
    int32_t CheckAborted() const { return IsAborted() ? 17 : 0; }
    virtual int32_t Perform(TransferParameters& parameters) = 0;
    // 10 for a response code of 400 or more, else 0.
    virtual int32_t GetResult() = 0;
    virtual int64_t GetResponseCode() = 0;
    virtual bool CompletesInPerform() const { return true; }
    bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_Aborted{false};
};

class FileWebTransport final : public WebTransport
{
public:
    int32_t Perform(TransferParameters& parameters) override;
    int32_t GetResult() override { return 0; }
    int64_t GetResponseCode() override { return m_ResponseCode; }

private:
    int64_t m_ResponseCode = 0;
};

bool IsFileURL(const char* url);
// The local path of a "file://" URL, percent-decoded; other URLs come back unchanged.
core::string FileURLToPath(const char* url);
// Whether a URL names a scheme the libcurl back end may fetch (http or https).
bool IsHttpURL(const char* url);
// The request error code of a libcurl result.
int32_t MapCurlResult(int32_t curlCode);
