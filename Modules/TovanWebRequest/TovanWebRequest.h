#pragma once
// One HTTP, HTTPS or "file://" request: URL, method, headers, limits, handlers, the responses of
// its exchanges and its state. Sending never blocks: the request advances through a stack of
// steps run by background jobs (prepare, perform, finish; a redirect pushes a new perform), with
// short hops to the main thread where managed code runs. A null step on the stack parks the chain
// until whoever pushed it schedules the steps again; only one step runner is ever scheduled.
//
// Threads: setters, Begin and Abort on the main thread (native clients before Begin); the steps
// under m_Mutex on background workers and the transfer thread; state, result and progress may be
// read from any thread.
#include <atomic>
#include <cstdint>
#include "Modules/TovanWebRequest/HttpHeaders.h"
#include "Modules/TovanWebRequest/WebResponse.h"
#include "Modules/TovanWebRequest/WebTransport.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Mutex.h"

class DownloadHandler;
class TovanWebRequestAsyncOperation;
class UploadHandler;

enum WebRequestState : int32_t
{
    kWebRequestCreated = 1,
    kWebRequestInProgress = 2,
    kWebRequestDone = 3,
    kWebRequestNetworkError = 4,
    kWebRequestHttpError = 5,
};

class TovanWebRequest
{
public:
    typedef void (*Step)(TovanWebRequest& request);

    // Made by WebRequestModule::CreateWebRequest; holds one reference for its creator.
    TovanWebRequest();
    TovanWebRequest(const TovanWebRequest&) = delete;
    TovanWebRequest& operator=(const TovanWebRequest&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Adds a reference unless the request is already being destroyed.
    bool TryAddRef();
    // The release that reaches 0 aborts and destroys the request.
    void Release();

    // Settings: meaningful while the state is Created (the bindings refuse them afterwards).
    void SetUrl(const char* url) { m_Url = url; }
    const core::string& GetUrl() const { return m_Url; }
    void SetMethod(int32_t method);
    int32_t GetMethod() const { return m_Method; }
    void SetCustomMethod(const char* verb);
    const core::string& GetCustomMethod() const { return m_CustomMethod; }
    int32_t SetRequestHeader(const char* name, const char* value) { return m_RequestHeaders.SetChecked(name, value, true); }
    const HttpHeaders& GetRequestHeaders() const { return m_RequestHeaders; }
    void SetTimeoutMs(int64_t milliseconds) { m_TimeoutMs = milliseconds; }
    int64_t GetTimeoutMs() const { return m_TimeoutMs; }
    RedirectLimiter& GetRedirectLimiter() { return m_RedirectLimiter; }
    void SetChunkedTransfer(bool chunked) { m_ChunkedTransfer = chunked; }
    bool GetChunkedTransfer() const { return m_ChunkedTransfer; }
    void SetUseHttpContinue(bool use) { m_UseHttpContinue = use; }
    bool GetUseHttpContinue() const { return m_UseHttpContinue; }
    void SetUploadHandler(UploadHandler* handler);
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    void SetDownloadHandler(DownloadHandler* handler);
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    // Takes a reference on the operation whose completion runs when the request ends.
    void SetAsyncOperation(TovanWebRequestAsyncOperation* operation);

    // 35 unless the state is Created; otherwise queues the steps and answers 0.
    int32_t Begin();
    // Ends the request with 17 ("Request aborted"), also when it comes before the transfer exists.
    void Abort();

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    int32_t GetResult() const { return m_Result.load(std::memory_order_acquire); }
    bool IsDone() const { return GetState() >= kWebRequestDone; }
    // Until Begin: the steps read the settings from then on, although the state stays Created
    // until the transfer starts.
    bool IsModifiable() const { return !m_Begun.load(std::memory_order_acquire) && GetState() == kWebRequestCreated; }
    float GetDownloadProgress() const;
    float GetUploadProgress() const;
    uint64_t GetDownloadedBytes() const;
    uint64_t GetUploadedBytes() const;
    // The last response's code, 0 when there is none.
    int64_t GetResponseCode() const;
    // The last response's headers, null when there is none.
    const HttpHeaders* GetResponseHeaders() const;
    size_t GetResponseCount() const { return m_ResponseCount.load(std::memory_order_acquire); }

    // The transfer thread reports the end of an exchange; applies the completion rule and
    // schedules the steps again.
    void CompleteTransfer(int32_t result);

    // Only through Release.
    ~TovanWebRequest();

private:
    friend struct WebRequestSteps;

    WebTransport* CreateTransport();
    void PushStep(Step step) { m_Steps.push_back(step); }
    void ScheduleSteps();
    void ApplyCompletionRule(int32_t result);
    void ScheduleMainThreadStep(void (*step)(void*));

    std::atomic<int32_t> m_RefCount{1};
    std::atomic<WebTransport*> m_Transport{nullptr};
    RedirectLimiter m_RedirectLimiter;
    HttpHeaders m_RequestHeaders;
    dynamic_array<WebResponseInfo> m_Responses;
    std::atomic<size_t> m_ResponseCount{0};
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    core::string m_Url;
    int32_t m_Method = kWebMethodGet;
    core::string m_CustomMethod;
    std::atomic<int32_t> m_Result{0};
    std::atomic<int32_t> m_State{kWebRequestCreated};
    dynamic_array<Step> m_Steps;
    Mutex m_Mutex;
    TovanWebRequestAsyncOperation* m_AsyncOperation = nullptr;
    JobFence m_JobFence;
    int64_t m_TimeoutMs = 0;
    bool m_ChunkedTransfer = true;
    bool m_UseHttpContinue = true;
    // Set by Abort at any time; the transport made later takes it.
    std::atomic<bool> m_Aborted{false};
    // Set by the first Begin, so that a second one is refused before the state has moved.
    std::atomic<bool> m_Begun{false};
};

// How a redirect's "Location" becomes the next URL: the scripting bindings install the managed
// resolver; without one the location is taken as it stands (engine clients send absolute ones).
typedef core::string (*WebRedirectResolver)(const char* base, const char* location);
void SetWebRedirectResolver(WebRedirectResolver resolver);
core::string ResolveRedirectTarget(const char* base, const char* location);
