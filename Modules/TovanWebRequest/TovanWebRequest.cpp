/*
 * Runs a web request as a chain of steps on background jobs. The steps lie on a stack: RunSteps
 * pops and runs them under the request's mutex until the stack is empty or a null entry parks the
 * chain. A parked chain goes on when a finished transfer or a main-thread callback schedules it
 * again, and a redirect pushes another round of steps. The chain holds one reference to the
 * request from Begin to its last step. Steps hand failures on through m_Result, which later steps
 * read to decide what to skip.
 */
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include <algorithm>
#include "Modules/TovanWebRequest/CurlWebTransport.h"
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Modules/TovanWebRequest/TovanWebRequestAsyncOperation.h"
#include "Modules/TovanWebRequest/UploadHandler.h"
#include "Modules/TovanWebRequest/WebRequestError.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Version/BuildInfo.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/Thread.h"

namespace
{
// Shared by all requests; null means a Location is used as it stands.
WebRedirectResolver s_RedirectResolver = nullptr;
}

void SetWebRedirectResolver(WebRedirectResolver resolver) { s_RedirectResolver = resolver; }

// Without a resolver the base is ignored, so a relative Location is not joined to it.
core::string ResolveRedirectTarget(const char* base, const char* location)
{
    if (s_RedirectResolver != nullptr)
        return s_RedirectResolver(base, location);
    return core::string(location, kMemWebRequest);
}

// The steps of a request, in the order they first run: prepare, perform, finish. They run under
// the request's mutex inside RunSteps, or on the main thread where named so.
struct WebRequestSteps
{
    static void RunSteps(void* userData);
    static void PrepareStep(TovanWebRequest& request);
    static void PerformStep(TovanWebRequest& request);
    static void RedirectCheckStep(TovanWebRequest& request);
    static void FinishStep(TovanWebRequest& request);
    static void FinalizeStep(TovanWebRequest& request);
    static void FollowRedirectOnMainThread(void* userData);
    static void CompleteOnMainThread(void* userData);
    static void CompleteOperationOnMainThread(void* userData);
};

TovanWebRequest::TovanWebRequest()
    : m_Responses(kMemWebRequest), m_Url(kMemWebRequest), m_CustomMethod(kMemWebRequest), m_Steps(kMemWebRequest)
{
    GetWebRequestModule().RegisterRequest(this);
}

TovanWebRequest::~TovanWebRequest()
{
    // Unregistered first, so the module does not list a request whose members are already being
    // released.
    GetWebRequestModule().UnregisterRequest(this);
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    if (m_AsyncOperation != nullptr)
        m_AsyncOperation->Release();
    WebTransport* transport = m_Transport.load();
    if (transport != nullptr)
        TOVAN_DELETE(transport, kMemWebRequest);
}

// Takes a reference only while another one still exists, for callers that hold a bare pointer. A
// count of 1 becomes 2 and the call succeeds; a count of 0 means destruction has begun, and the
// call returns false instead of reviving the request. A failed exchange reloads count, so the loop
// tests the fresh value.
bool TovanWebRequest::TryAddRef()
{
    int32_t count = m_RefCount.load(std::memory_order_relaxed);
    while (count > 0)
        if (m_RefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    return false;
}

void TovanWebRequest::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Abort();
    TOVAN_DELETE(this, kMemWebRequest);
}

void TovanWebRequest::SetMethod(int32_t method)
{
    // A verb left from SetCustomMethod would still be passed to the transport beside the new
    // method.
    m_CustomMethod.clear();
    m_Method = method;
}

void TovanWebRequest::SetCustomMethod(const char* verb)
{
    m_CustomMethod = verb;
    m_Method = kWebMethodCustom;
}

// Takes a reference of its own and gives back that of the handler it replaces; the caller keeps
// its own. Null detaches the handler.
void TovanWebRequest::SetUploadHandler(UploadHandler* handler)
{
    if (handler == m_UploadHandler)
        return;
    if (handler != nullptr)
        handler->AddRef();
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
}

void TovanWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (handler == m_DownloadHandler)
        return;
    if (handler != nullptr)
        handler->AddRef();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
}

void TovanWebRequest::SetAsyncOperation(TovanWebRequestAsyncOperation* operation)
{
    // Retained before the old one is released: setting the same operation again must not drop its
    // count to zero in between.
    if (operation != nullptr)
        operation->Retain();
    if (m_AsyncOperation != nullptr)
        m_AsyncOperation->Release();
    m_AsyncOperation = operation;
}

int32_t TovanWebRequest::Begin()
{
    // The state leaves kWebRequestCreated only once a job runs, so it cannot catch a second call
    // made right after the first. The exchange does: exactly one caller finds false there.
    if (GetState() != kWebRequestCreated || m_Begun.exchange(true))
        return kWebErrorAlreadySent;
    // Held so that the steps, which take the mutex first, start after the fence is stored.
    Mutex::AutoLock lock(m_Mutex);
    // Pushed in reverse because the chain pops from the back: prepare runs first, finish last.
    PushStep(&WebRequestSteps::FinishStep);
    PushStep(&WebRequestSteps::PerformStep);
    PushStep(&WebRequestSteps::PrepareStep);
    // The chain's own reference, taken before the job can run and given back by RunSteps. The
    // caller may release the request while it is in progress.
    AddRef();
    ScheduleSteps();
    return 0;
}

void TovanWebRequest::Abort()
{
    // The flag is set before the transport is read, while CreateTransport stores the transport
    // before it reads the flag. Whichever way the two threads interleave, at least one of them
    // sees the other's write and aborts the transport.
    m_Aborted.store(true);
    WebTransport* transport = m_Transport.load();
    if (transport != nullptr)
        transport->Abort();
}

WebTransport* TovanWebRequest::CreateTransport()
{
    // Chosen once, from the first URL. Later hops reuse this transport, which is why a redirect
    // may not leave HTTP.
    WebTransport* transport = IsFileURL(m_Url.c_str()) ? static_cast<WebTransport*>(TOVAN_NEW(FileWebTransport, kMemWebRequest)())
                                                       : static_cast<WebTransport*>(TOVAN_NEW(CurlWebTransport, kMemWebRequest)());
    m_Transport.store(transport);
    // An Abort that came before the transport existed is not lost.
    if (m_Aborted.load())
        transport->Abort();
    return transport;
}

float TovanWebRequest::GetDownloadProgress() const
{
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
}

float TovanWebRequest::GetUploadProgress() const
{
    if (IsDone())
        return 1.0f;
    return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.0f;
}

uint64_t TovanWebRequest::GetDownloadedBytes() const { return m_DownloadHandler != nullptr ? m_DownloadHandler->GetReceivedBytes() : 0; }
uint64_t TovanWebRequest::GetUploadedBytes() const { return m_UploadHandler != nullptr ? m_UploadHandler->GetUploadedBytes() : 0; }

// The count is published after the response has been appended. Before the first exchange it is 0,
// and so is the code; afterwards the latest hop answers.
int64_t TovanWebRequest::GetResponseCode() const
{
    const size_t count = GetResponseCount();
    return count == 0 ? 0 : m_Responses[count - 1].GetResponseCode();
}

const HttpHeaders* TovanWebRequest::GetResponseHeaders() const
{
    const size_t count = GetResponseCount();
    return count == 0 ? nullptr : &m_Responses[count - 1].GetHeaders();
}

void TovanWebRequest::ScheduleSteps() { m_JobFence = GetBackgroundJobQueue()->ScheduleJob(&WebRequestSteps::RunSteps, this); }

void TovanWebRequest::ScheduleMainThreadStep(void (*step)(void*)) { GetBackgroundJobQueue()->ScheduleMainThreadJob(step, this); }

void TovanWebRequest::CompleteTransfer(int32_t result)
{
    // The perform step that queued this transfer may still be running: its runner holds the
    // mutex until it has parked the chain.
    Mutex::AutoLock lock(m_Mutex);
    // Applied before the chain is scheduled, so the steps find the result and any redirect round
    // already in place.
    ApplyCompletionRule(result);
    ScheduleSteps();
}

// Decides what follows a finished exchange; the caller holds the mutex. A failed transfer keeps
// its result, an answer that is no redirect takes the transport's verdict, and a redirect within
// the limit queues another round. In the other cases nothing is pushed and FinishStep is next on
// the stack.
void TovanWebRequest::ApplyCompletionRule(int32_t result)
{
    WebTransport* transport = m_Transport.load();
    m_Result.store(result);
    if (m_Responses.empty())
        return;
    WebResponseInfo& response = m_Responses.back();
    const int64_t code = transport->GetResponseCode();
    response.SetResponseCode(code);
    if (!IsWebRequestSuccess(result))
        return;
    if (!IsRedirectResponseCode(code))
    {
        m_Result.store(transport->GetResult());
        return;
    }
    // The limiter belongs to the request and counts across hops: with a limit of 2, the third
    // redirect in a row ends here.
    if (m_RedirectLimiter.OnResponse(code) != 0)
    {
        m_Result.store(kWebErrorTooManyRedirects);
        return;
    }
    if (response.GetHeaders().Find("Location") == nullptr)
    {
        m_Result.store(kWebErrorInvalidRedirect);
        return;
    }
    // Popped in the order null, RedirectCheckStep, PerformStep, with FinishStep still beneath. The
    // null makes the chain wait for the main thread. After an asynchronous transfer,
    // CompleteTransfer and FollowRedirectOnMainThread each schedule a job: one uses up the null,
    // the other runs the rest, in whichever order they come.
    PushStep(&WebRequestSteps::PerformStep);
    PushStep(&WebRequestSteps::RedirectCheckStep);
    PushStep(nullptr);
    ScheduleMainThreadStep(&WebRequestSteps::FollowRedirectOnMainThread);
    // Cleared so that the next round is not skipped. The callback scheduled above needs the mutex
    // held here, so an error it stores cannot be overwritten by this line.
    m_Result.store(0);
}

void WebRequestSteps::RunSteps(void* userData)
{
    TovanWebRequest& request = *static_cast<TovanWebRequest*>(userData);
    request.m_Mutex.Lock();
    while (!request.m_Steps.empty())
    {
        // Taken off before it runs, since the step may push its own successors.
        TovanWebRequest::Step step = request.m_Steps.back();
        request.m_Steps.pop_back();
        if (step == nullptr)
        {
            // Parked, not finished: the chain keeps its reference. Once the mutex is free another
            // thread may resume and even finish the request, so nothing touches it after this.
            request.m_Mutex.Unlock();
            return;
        }
        step(request);
    }
    // Unlocked before the release, which may delete the request and the mutex with it.
    request.m_Mutex.Unlock();
    request.Release();
}

void WebRequestSteps::PrepareStep(TovanWebRequest& request)
{
    if (request.m_UploadHandler != nullptr)
    {
        request.m_UploadHandler->Rewind();
        // A type set by the caller wins; otherwise the handler's own is used, or
        // application/octet-stream if it names none.
        if (request.m_RequestHeaders.Find("Content-Type") == nullptr && request.GetState() == kWebRequestCreated)
        {
            const core::string& type = request.m_UploadHandler->GetContentType();
            request.m_RequestHeaders.SetChecked("Content-Type", type.empty() ? "application/octet-stream" : type.c_str(), true);
        }
    }
    request.m_RequestHeaders.Set("X-Tovan-Version", kEngineVersionText, true);
    if (request.m_DownloadHandler != nullptr)
    {
        const int32_t started = request.m_DownloadHandler->OnStart();
        if (started != 0)
        {
            // The handler refused to start. The non-zero result makes PerformStep return at once,
            // and FinishStep then runs without a transport.
            request.m_Result.store(started);
            return;
        }
    }
    WebTransport* transport = request.m_Transport.load();
    if (transport == nullptr)
        transport = request.CreateTransport();
    // Brings in an abort made before the transport existed, so that nothing is sent.
    request.m_Result.store(transport->CheckAborted());
}

void WebRequestSteps::PerformStep(TovanWebRequest& request)
{
    if (request.GetResult() != 0)
        return;
    const WebResponseInfo* last = request.m_Responses.empty() ? nullptr : &request.m_Responses.back();
    if (last != nullptr && last->IsFinal())
        return;
    UploadHandler* upload = request.m_UploadHandler;
    // Each hop starts the body from its first byte; a 307 has to send again what the previous hop
    // consumed.
    if (upload != nullptr)
        upload->Rewind();
    // After a redirect other than 307 the request goes out without its body.
    if (last != nullptr && last->IsRedirect() && last->GetResponseCode() != 307)
        upload = nullptr;
    // Appended before the count is published, so readers never index an entry that does not exist
    // yet.
    request.m_Responses.emplace_back();
    request.m_ResponseCount.store(request.m_Responses.size());
    request.m_State.store(kWebRequestInProgress);

    TransferParameters parameters;
    parameters.url = request.m_Url;
    parameters.verb = request.m_CustomMethod;
    parameters.timeout = request.m_TimeoutMs;
    parameters.method = request.m_Method;
    parameters.chunked = request.m_ChunkedTransfer;
    parameters.useContinue = request.m_UseHttpContinue;
    parameters.headers = &request.m_RequestHeaders;
    parameters.uploadHandler = upload;
    parameters.downloadHandler = request.m_DownloadHandler;
    // Points into the response list. It stays valid during the transfer because the next response
    // is appended only by the next PerformStep.
    parameters.response = &request.m_Responses.back();
    parameters.request = &request;
    WebTransport* transport = request.m_Transport.load();
    const int32_t result = transport->Perform(parameters);
    request.m_Result.store(result);
    // Codes 0 and 1 pass as success throughout this file. Anything higher has failed already, so
    // the chain is not parked and goes straight on to FinishStep.
    if (result > 1)
    {
        request.m_Responses.back().SetResponseCode(transport->GetResponseCode());
        return;
    }
    if (!transport->CompletesInPerform())
    {
        // The transfer goes on elsewhere and CompleteTransfer resumes the chain. Even if it ends
        // at once, CompleteTransfer waits for the mutex, which RunSteps gives up only after
        // popping this null.
        request.PushStep(nullptr);
        return;
    }
    request.ApplyCompletionRule(result);
}

void WebRequestSteps::FollowRedirectOnMainThread(void* userData)
{
    TovanWebRequest& request = *static_cast<TovanWebRequest*>(userData);
    {
        Mutex::AutoLock lock(request.m_Mutex);
        const core::string* location = request.m_Responses.back().GetHeaders().Find("Location");
        core::string target = ResolveRedirectTarget(request.m_Url.c_str(), location != nullptr ? location->c_str() : "");
        // A peer must not turn the request into a read of a local file (or any other scheme): the
        // request ends here, and never switches to the file back end.
        if (!IsHttpURL(target.c_str()))
            request.m_Result.store(kWebErrorUnsupportedProtocol);
        else
            request.m_Url = target;
        // Scheduled in both cases, because the chain still has to finish and return its reference.
        // After a refused target, RedirectCheckStep and PerformStep return early on the stored
        // error.
        request.ScheduleSteps();
    }
}

void WebRequestSteps::RedirectCheckStep(TovanWebRequest& request)
{
    if (request.GetResult() > 1)
        return;
    const int64_t code = request.m_Responses.back().GetResponseCode();
    // Of the codes the tests cover, 302 and 303 turn into a GET here, while 301 and 307 keep the
    // method.
    if (RedirectLimiter::IsRedirectToGet(code))
    {
        request.m_Method = kWebMethodGet;
        request.m_CustomMethod.clear();
        if (request.m_DownloadHandler == nullptr)
            WarningStringFormat("Redirect to %s expects a GET, but DownloadHandler is not set", request.m_Url.c_str());
    }
    // Replaces the cleared result with the transport's own; anything but 0 makes PerformStep skip
    // the next hop.
    request.m_Result.store(request.m_Transport.load()->GetResult());
}

void WebRequestSteps::FinishStep(TovanWebRequest& request)
{
    // Null when the download handler refused to start in PrepareStep.
    WebTransport* transport = request.m_Transport.load();
    const int32_t result = request.GetResult();
    if (transport != nullptr)
    {
        // Finish is for successful exchanges, whereas the handle is released after failures too.
        if (result <= 1)
            transport->Finish();
        transport->ReleaseHandle();
    }
    DownloadHandler* handler = request.m_DownloadHandler;
    if (handler != nullptr)
    {
        // Data still waiting in the handler has to be consumed before the content is completed or
        // aborted; checked every 10 milliseconds.
        while (handler->HasPendingData())
            Thread::Sleep(0.01);
        if (result <= 1)
        {
            handler->OnTransferFinished();
            if (handler->NeedsMainThreadCompletion())
            {
                // The null parks the chain and FinalizeStep waits beneath it. CompleteOnMainThread
                // cannot take the mutex before the chain is parked, and its job then runs
                // FinalizeStep once the content is complete.
                request.PushStep(&WebRequestSteps::FinalizeStep);
                request.PushStep(nullptr);
                request.ScheduleMainThreadStep(&WebRequestSteps::CompleteOnMainThread);
                return;
            }
            handler->CompleteContent();
        }
        else
            handler->OnAbort();
    }
    FinalizeStep(request);
}

void WebRequestSteps::CompleteOnMainThread(void* userData)
{
    TovanWebRequest& request = *static_cast<TovanWebRequest*>(userData);
    Mutex::AutoLock lock(request.m_Mutex);
    request.m_DownloadHandler->CompleteContent();
    request.ScheduleSteps();
}

void WebRequestSteps::FinalizeStep(TovanWebRequest& request)
{
    int32_t result = request.GetResult();
    // An exchange that went well can still fail in the handler, whose code then decides the final
    // state. This is why the content is completed before this step.
    if (request.m_DownloadHandler != nullptr && result <= 1)
        result = request.m_DownloadHandler->GetErrorCode();
    request.m_Result.store(result);
    TovanWebRequestAsyncOperation* operation = request.m_AsyncOperation;
    // The request's reference passes to the callback scheduled below, which releases it. Cleared
    // here so that the destructor does not release it a second time.
    request.m_AsyncOperation = nullptr;
    // Stored after the result, so whoever sees the final state also reads the final result. 0 and
    // 1 give done, the generic HTTP error (a 404, say) gives the HTTP error state, and any other
    // code a network error.
    request.m_State.store(result <= 1 ? kWebRequestDone : result == kWebErrorGenericHttpError ? kWebRequestHttpError : kWebRequestNetworkError);
    if (operation != nullptr)
        GetBackgroundJobQueue()->ScheduleMainThreadJob(&WebRequestSteps::CompleteOperationOnMainThread, operation);
}

void WebRequestSteps::CompleteOperationOnMainThread(void* userData)
{
    TovanWebRequestAsyncOperation* operation = static_cast<TovanWebRequestAsyncOperation*>(userData);
    // Invoked before the release, which may destroy the operation and with it its hold on the
    // request.
    operation->InvokeCompletion();
    operation->Release();
}

TovanWebRequestAsyncOperation::TovanWebRequestAsyncOperation(TovanWebRequest* request) : AsyncOperation(kMemWebRequest), m_Request(request)
{
    // The request holds the operation as well, so the two keep each other alive until FinalizeStep
    // clears the request's side.
    m_Request->AddRef();
}

TovanWebRequestAsyncOperation::~TovanWebRequestAsyncOperation() { m_Request->Release(); }

bool TovanWebRequestAsyncOperation::IsDone() const { return m_Request->IsDone(); }

float TovanWebRequestAsyncOperation::GetProgress() const
{
    if (m_Request->IsDone())
        return 1.0f;
    const int handlers = (m_Request->GetDownloadHandler() != nullptr ? 1 : 0) + (m_Request->GetUploadHandler() != nullptr ? 1 : 0);
    if (handlers == 0)
        return 0.0f;
    // The average over the handlers present, since a missing one adds 0. An upload at 1.0 and a
    // download at 0.5 give 0.75; a lone download at 0.5 gives 0.5. The clamp covers a request that
    // finishes between the reads: both parts then read 1.0, which would make 2.0 with a single
    // handler.
    return std::clamp((m_Request->GetUploadProgress() + m_Request->GetDownloadProgress()) / float(handlers), 0.0f, 1.0f);
}
