#pragma once
// The libcurl back end: one easy handle for every exchange of its request (so cookies set by a
// redirect response go out with the next exchange), driven with every other transfer of the
// process by the CurlMultiRunner in its job on the background job queue.
//
// Every handle is limited to http and https, so a redirect or a URL can never make libcurl read a
// local file; certificate and host-name checks stay on, and a test certificate is trusted only
// through the CA file setting.
#include "Modules/TovanWebRequest/WebTransport.h"

typedef void CURL;
struct curl_slist;

class CurlWebTransport final : public WebTransport
{
public:
    CurlWebTransport();
    ~CurlWebTransport() override;

    void ReleaseHandle() override;
    void Finish() override { ReleaseHandle(); }
    int32_t Perform(TransferParameters& parameters) override;
    int32_t GetResult() override;
    int64_t GetResponseCode() override;
    bool CompletesInPerform() const override { return false; }

    // Transfer thread: the runner reports the end of the exchange.
    void OnTransferDone(int32_t result);
    CURL* GetHandle() const { return m_Handle; }
    // Transfer thread: a transfer held by its download handler, and whether to let it go on.
    bool IsPaused() const { return m_Paused; }
    bool ShouldResume() const;
    void ClearPaused() { m_Paused = false; }

private:
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static size_t ReadCallback(char* data, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded);
    int32_t SetMethodOptions(const TransferParameters& parameters);

    CURL* m_Handle = nullptr;
    bool m_ContentLengthReported = false;
    bool m_Paused = false;
    curl_slist* m_HeaderList = nullptr;
    WebResponseInfo* m_Response = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    DownloadHandler* m_DownloadHandler = nullptr;
    TovanWebRequest* m_Request = nullptr;
};

// Tests and custom set-ups: the certificate authorities to trust for HTTPS, added to the system's
// (an empty path restores the default). Peers are always verified.
void SetWebRequestCAFile(const char* path);
core::string GetWebRequestCAFile();

// Waits until the transfer job has no transfer and has ended (tests and shutdown).
void WaitForWebRequestTransfersIdle();
