/*
 * Runs a web request's exchanges on one libcurl easy handle. Perform sets the options, builds the
 * header list and queues the transport with the multi runner, so its 0 means "queued", not
 * "finished". While the transfer runs, libcurl calls the static callbacks with the transport as
 * their user data: headers go to the response, body bytes to the download handler, and upload
 * bytes come from the upload handler. OnTransferDone then reports the result to the request. The
 * response, request and handlers are held as plain pointers, so they must stay alive until that
 * call.
 */
#include "Modules/TovanWebRequest/CurlWebTransport.h"
#include <curl/curl.h>
#include "Modules/TovanWebRequest/CurlMultiRunner.h"
#include "Modules/TovanWebRequest/CurlSetup.h"
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/UploadHandler.h"
#include "Modules/TovanWebRequest/WebRequestError.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Modules/TovanWebRequest/WebResponse.h"
#include "Runtime/Core/Version/BuildInfo.h"
#include "Runtime/Threads/Mutex.h"

// WriteCallback hands the handler's answer to libcurl unchanged. If the two values differed,
// libcurl would read a pause as a wrong byte count and fail the transfer.
static_assert(DownloadHandler::kReceivePause == CURL_WRITEFUNC_PAUSE, "the handlers answer libcurl's pause value");

namespace
{
// Guards CAFile(). Both are function-local statics, built on first use, so code that runs during
// static initialisation can already call the setter.
Mutex& CAFileMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}
core::string& CAFile()
{
    static core::string s_Path(kMemWebRequest);
    return s_Path;
}
const char kWebRequestProtocols[] = "http,https";
}

// Affects only exchanges set up afterwards: Perform takes its own copy of the path each time. A
// null path is accepted, since a string must not be assigned from a null pointer.
void SetWebRequestCAFile(const char* path)
{
    Mutex::AutoLock lock(CAFileMutex());
    CAFile() = path != nullptr ? path : "";
}

core::string GetWebRequestCAFile()
{
    // The returned copy is made while the lock is held, so a concurrent SetWebRequestCAFile cannot
    // change the string under the caller.
    Mutex::AutoLock lock(CAFileMutex());
    return CAFile();
}

// The module's hold on libcurl is taken before the handle is created and given back in the
// destructor after the handle is gone. A failed curl_easy_init leaves m_Handle null, which Perform
// answers with kWebErrorSDKError.
CurlWebTransport::CurlWebTransport()
{
    GetWebRequestModule().AcquireCurl();
    m_Handle = curl_easy_init();
}

CurlWebTransport::~CurlWebTransport()
{
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
    ReleaseHandle();
    GetWebRequestModule().ReleaseCurl();
}

// Can be called repeatedly: Finish and the destructor both end here, and the null pointer turns
// the second call into a no-op. Afterwards GetResponseCode answers 0 and Perform refuses to start,
// so the status has to be read before the release.
void CurlWebTransport::ReleaseHandle()
{
    if (m_Handle == nullptr)
        return;
    curl_easy_cleanup(m_Handle);
    m_Handle = nullptr;
}

// Every non-zero return happens before Queue, so no OnTransferDone follows it; after a 0 the
// result arrives through OnTransferDone.
int32_t CurlWebTransport::Perform(TransferParameters& p)
{
    if (IsAborted())
        return kWebErrorAborted;
    if (m_Handle == nullptr)
        return kWebErrorSDKError;
    // The transport is reused for later exchanges, so the per-exchange state starts afresh; a flag
    // left set would keep the next body's length from being announced.
    m_ContentLengthReported = false;
    m_Paused = false;
    m_UploadHandler = p.uploadHandler;
    m_DownloadHandler = p.downloadHandler;

    static const core::string s_UserAgent = core::string("TovanPlayer/") + kEngineVersionText + " (TovanWebRequest/1.0, libcurl/7.51.0-DEV)";
    // libcurl copies string options such as the URL, the user agent and the CA path, so those
    // strings need not outlive this call. The header list is the exception and is kept in
    // m_HeaderList.
    curl_easy_setopt(m_Handle, CURLOPT_URL, p.url.c_str());
    curl_easy_setopt(m_Handle, CURLOPT_PROTOCOLS_STR, kWebRequestProtocols);
    curl_easy_setopt(m_Handle, CURLOPT_REDIR_PROTOCOLS_STR, kWebRequestProtocols);
    // libcurl leaves the progress callback uncalled by default. Without this option an abort would
    // go unnoticed while no data moves, and the body length would never be announced.
    curl_easy_setopt(m_Handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_Handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_Handle, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(m_Handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_Handle, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(m_Handle, CURLOPT_ACCEPT_ENCODING, "");
    // A redirect response ends its exchange like any other instead of being followed inside
    // libcurl; WriteCallback discards its body.
    curl_easy_setopt(m_Handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_Handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_Handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const core::string caFile = GetWebRequestCAFile();
    curl_easy_setopt(m_Handle, CURLOPT_CAINFO, caFile.empty() ? nullptr : caFile.c_str());
    // Keeps libcurl from using signals for its timeouts, which is not sound in a process with
    // several threads.
    curl_easy_setopt(m_Handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_Handle, CURLOPT_USERAGENT, s_UserAgent.c_str());
    curl_easy_setopt(m_Handle, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(m_Handle, CURLOPT_HEADERDATA, this);
    // The same limit applies to connecting and to the whole exchange, connecting included: with
    // 5000, a connection that took 2 seconds leaves 3 for the rest. With 0 neither option is
    // touched.
    if (p.timeout != 0)
    {
        curl_easy_setopt(m_Handle, CURLOPT_CONNECTTIMEOUT_MS, long(p.timeout));
        curl_easy_setopt(m_Handle, CURLOPT_TIMEOUT_MS, long(p.timeout));
    }
    ConfigureProxy(m_Handle, p.url.c_str());

    // libcurl keeps only a pointer to the list, so the list of the previous exchange could not be
    // freed before now. The null pointer makes the first append start a new list.
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
    m_HeaderList = nullptr;
    // Must run after m_UploadHandler is set and the old list is dropped, because it reads the one
    // and appends to the other. The method's own headers therefore precede the request's.
    const int32_t methodResult = SetMethodOptions(p);
    if (methodResult != 0)
        return methodResult;
    if (p.headers != nullptr)
    {
        for (size_t i = 0; i < p.headers->Count(); ++i)
        {
            const HttpHeaders::Pair& pair = p.headers->At(i);
            // The name "Accept" with the value "text/html" becomes "Accept: text/html". The append
            // copies the line, so this local string may go.
            const core::string line = pair.name + ": " + pair.value;
            m_HeaderList = curl_slist_append(m_HeaderList, line.c_str());
        }
    }
    // Set only now, when the list is complete, and also when it is null, so that the handle lets
    // go of the list freed above.
    curl_easy_setopt(m_Handle, CURLOPT_HTTPHEADER, m_HeaderList);
    // Catches an abort that came during the set-up; a later one is noticed by the callbacks.
    if (IsAborted())
        return kWebErrorAborted;
    // The callbacks and OnTransferDone need both pointers, so they are set before Queue. From
    // Queue on the transfer thread may be using this object, so nothing here touches it
    // afterwards.
    m_Response = p.response;
    m_Request = p.request;
    GetCurlMultiRunner().Queue(this);
    return 0;
}

int32_t CurlWebTransport::SetMethodOptions(const TransferParameters& p)
{
    // Stays 0 for GET, HEAD and a POST without an upload handler, which the Expect rule at the end
    // relies on.
    curl_off_t bodySize = 0;
    // Options of an earlier exchange on this handle must not leak into this one.
    curl_easy_setopt(m_Handle, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(m_Handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(m_Handle, CURLOPT_UPLOAD, 0L);
    switch (p.method)
    {
        case kWebMethodGet:
            curl_easy_setopt(m_Handle, CURLOPT_HTTPGET, 1L);
            break;
        case kWebMethodPost:
            curl_easy_setopt(m_Handle, CURLOPT_POST, 1L);
            // libcurl decides from this header whether to send the body in chunks.
            m_HeaderList = curl_slist_append(m_HeaderList, p.chunked ? "Transfer-Encoding: chunked" : "Transfer-Encoding: identity");
            curl_easy_setopt(m_Handle, CURLOPT_READFUNCTION, &ReadCallback);
            curl_easy_setopt(m_Handle, CURLOPT_READDATA, this);
            if (m_UploadHandler != nullptr)
            {
                // The body comes from the read callback.
                curl_easy_setopt(m_Handle, CURLOPT_POSTFIELDS, nullptr);
                bodySize = curl_off_t(m_UploadHandler->GetRemaining());
                // A chunked body of size 0 would go out as the headers alone: libcurl never asks
                // the read callback, so the closing chunk is never sent and peer and transfer wait
                // for each other for ever. An unknown size makes libcurl ask it, and its answer
                // ends the body (or aborts the exchange, for a handler without payload).
                curl_easy_setopt(m_Handle, CURLOPT_POSTFIELDSIZE_LARGE, p.chunked && bodySize == 0 ? curl_off_t(-1) : bodySize);
            }
            else
            {
                // An empty body of its own, so that libcurl never asks the read callback (and,
                // after a redirect dropped the body, never meets its abort answer).
                curl_easy_setopt(m_Handle, CURLOPT_POSTFIELDS, "");
                curl_easy_setopt(m_Handle, CURLOPT_POSTFIELDSIZE_LARGE, bodySize);
            }
            break;
        case kWebMethodHead:
            curl_easy_setopt(m_Handle, CURLOPT_NOBODY, 1L);
            break;
        // CURLOPT_UPLOAD sends a PUT; a custom verb replaces only the method name, so "PATCH" goes
        // out with its body handled just like a PUT's. An empty verb is refused before anything is
        // queued.
        case kWebMethodCustom:
        case kWebMethodPut:
            if (p.method == kWebMethodCustom)
            {
                if (p.verb.empty())
                    return kWebErrorInvalidMethod;
                curl_easy_setopt(m_Handle, CURLOPT_CUSTOMREQUEST, p.verb.c_str());
            }
            curl_easy_setopt(m_Handle, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(m_Handle, CURLOPT_READFUNCTION, &ReadCallback);
            curl_easy_setopt(m_Handle, CURLOPT_READDATA, this);
            // The body goes out with a stated size, 0 without an upload handler; p.chunked is
            // consulted for POST only.
            bodySize = m_UploadHandler != nullptr ? curl_off_t(m_UploadHandler->GetRemaining()) : 0;
            curl_easy_setopt(m_Handle, CURLOPT_INFILESIZE_LARGE, bodySize);
            break;
        default:
            return kWebErrorInvalidMethod;
    }
    curl_easy_setopt(m_Handle, CURLOPT_COOKIEFILE, "");
    // libcurl may add "Expect: 100-continue" by itself, and a header with nothing after the colon
    // removes it. It is left to libcurl only if the request wants it and there is a body to hold
    // back.
    if (!p.useContinue || bodySize == 0)
        m_HeaderList = curl_slist_append(m_HeaderList, "Expect:");
    return 0;
}

// 399 gives 0, 404 gives the generic HTTP error. A missing response has code 0 and also gives 0,
// so failures of the transfer itself show only in the result passed to OnTransferDone.
int32_t CurlWebTransport::GetResult() { return GetResponseCode() >= 400 ? kWebErrorGenericHttpError : 0; }

int64_t CurlWebTransport::GetResponseCode()
{
    if (m_Handle == nullptr)
        return 0;
    // libcurl writes this value through a pointer to long, so the variable must be a long and is
    // widened on return.
    long code = 0;
    if (curl_easy_getinfo(m_Handle, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK)
        return 0;
    return code;
}

// An aborted transfer counts as ready, so that it runs on into a callback that ends it instead of
// staying held by a handler that may never have room.
bool CurlWebTransport::ShouldResume() const
{
    return IsAborted() || m_DownloadHandler == nullptr || m_DownloadHandler->IsReadyToResume();
}

// Expects a kWebError value, not a raw libcurl code. A write error gives way to the handler's own
// code if that is above 1, such as the memory buffer's 13. Both pointers are cleared before
// CompleteTransfer and nothing is touched after it, so a new Perform started from there would keep
// the values it sets.
void CurlWebTransport::OnTransferDone(int32_t result)
{
    m_Response = nullptr;
    // A handler that refused bytes for want of memory says so, rather than "Unable to write data".
    if (result == kWebErrorWriteError && m_DownloadHandler != nullptr && m_DownloadHandler->GetErrorCode() > 1)
        result = m_DownloadHandler->GetErrorCode();
    TovanWebRequest* request = m_Request;
    m_Request = nullptr;
    request->CompleteTransfer(result);
}

// Any count other than the offered length, except the pause value, makes libcurl fail the transfer
// with a write error; the 0 for an aborted request uses that.
size_t CurlWebTransport::WriteCallback(char* data, size_t size, size_t count, void* self)
{
    CurlWebTransport& transport = *static_cast<CurlWebTransport*>(self);
    if (transport.IsAborted())
        return 0;
    const size_t length = size * count;
    // Bytes nobody wants are reported as taken, so the exchange still ends normally. Otherwise a
    // redirect's page would land in the handler ahead of the real content.
    if (IsRedirectResponseCode(transport.GetResponseCode()) || transport.m_DownloadHandler == nullptr)
        return length;
    DownloadHandler& handler = *transport.m_DownloadHandler;
    handler.SetReceivingData();
    if (transport.m_Response != nullptr)
        handler.UpdateContentType(transport.m_Response->GetHeaders());
    const size_t taken = handler.ReceiveData(data, length, true);
    // libcurl keeps the refused chunk and offers it again once the transfer goes on; the flag
    // marks the transport as held until ClearPaused.
    if (taken == DownloadHandler::kReceivePause)
        transport.m_Paused = true;
    return taken;
}

// The data has no terminating zero, so the length goes along with it. All bytes are always
// reported as taken: a header that cannot be parsed does not stop the transfer.
size_t CurlWebTransport::HeaderCallback(char* data, size_t size, size_t count, void* self)
{
    CurlWebTransport& transport = *static_cast<CurlWebTransport*>(self);
    const size_t length = size * count;
    if (length > 0 && transport.m_Response != nullptr)
        transport.m_Response->GetHeaders().ParseBlock(data, length);
    return length;
}

// A 0 tells libcurl that the body is complete, so a missing handler or a read error must answer
// with the abort value instead, or a cut-off body would pass for a whole one.
size_t CurlWebTransport::ReadCallback(char* data, size_t size, size_t count, void* self)
{
    CurlWebTransport& transport = *static_cast<CurlWebTransport*>(self);
    if (transport.IsAborted() || transport.m_UploadHandler == nullptr)
        return CURL_READFUNC_ABORT;
    const uint32_t n = transport.m_UploadHandler->Read(data, size, count);
    return n == UploadHandler::kReadError ? CURL_READFUNC_ABORT : size_t(n);
}

// A non-zero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK, which MapCurlResult turns
// into kWebErrorAborted. libcurl calls this many times per exchange and passes a total of 0 while
// the length is unknown, hence the flag and the test for a positive total.
int CurlWebTransport::ProgressCallback(void* self, int64_t downloadTotal, int64_t, int64_t, int64_t)
{
    CurlWebTransport& transport = *static_cast<CurlWebTransport*>(self);
    if (transport.IsAborted())
        return 1;
    if (!transport.m_ContentLengthReported && downloadTotal > 0 && transport.m_DownloadHandler != nullptr)
    {
        transport.m_DownloadHandler->AnnounceContentLength(uint64_t(downloadTotal));
        transport.m_ContentLengthReported = true;
    }
    return 0;
}

// Several libcurl codes may share one result, as the SSL engine failures do, and unlisted ones
// become kWebErrorUnknown. Perform does not ask libcurl to fail on HTTP errors, so a 404 arrives
// here as CURLE_OK and is judged by GetResult.
int32_t MapCurlResult(int32_t code)
{
    switch (code)
    {
        case CURLE_OK: return kWebErrorOK;
        case CURLE_FAILED_INIT: return kWebErrorSDKError;
        case CURLE_URL_MALFORMAT: return kWebErrorMalformedUrl;
        case CURLE_COULDNT_RESOLVE_PROXY: return kWebErrorCannotResolveProxy;
        case CURLE_COULDNT_RESOLVE_HOST: return kWebErrorCannotResolveHost;
        case CURLE_COULDNT_CONNECT: return kWebErrorCannotConnectToHost;
        case CURLE_REMOTE_ACCESS_DENIED: return kWebErrorAccessDenied;
        case CURLE_HTTP_RETURNED_ERROR: return kWebErrorGenericHttpError;
        case CURLE_WRITE_ERROR: return kWebErrorWriteError;
        case CURLE_READ_ERROR: return kWebErrorReadError;
        case CURLE_OUT_OF_MEMORY: return kWebErrorOutOfMemory;
        case CURLE_OPERATION_TIMEDOUT: return kWebErrorTimeout;
        case CURLE_HTTP_POST_ERROR: return kWebErrorHttpPostError;
        case CURLE_SSL_CONNECT_ERROR: return kWebErrorSSLCannotConnect;
        case CURLE_ABORTED_BY_CALLBACK: return kWebErrorAborted;
        case CURLE_TOO_MANY_REDIRECTS: return kWebErrorTooManyRedirects;
        case CURLE_GOT_NOTHING: return kWebErrorReceivedNoData;
        case CURLE_SSL_ENGINE_NOTFOUND: return kWebErrorSSLNotSupported;
        case CURLE_SSL_ENGINE_SETFAILED: return kWebErrorSSLNotSupported;
        case CURLE_SEND_ERROR: return kWebErrorFailedToSendData;
        case CURLE_RECV_ERROR: return kWebErrorFailedToReceiveData;
        case CURLE_SSL_CERTPROBLEM: return kWebErrorSSLCertificateError;
        case CURLE_SSL_CIPHER: return kWebErrorSSLCipherNotAvailable;
        case CURLE_PEER_FAILED_VERIFICATION: return kWebErrorSSLCACertError;
        case CURLE_BAD_CONTENT_ENCODING: return kWebErrorUnrecognizedContentEncoding;
        case CURLE_USE_SSL_FAILED: return kWebErrorSSLNotSupported;
        case CURLE_SSL_ENGINE_INITFAILED: return kWebErrorSSLNotSupported;
        case CURLE_LOGIN_DENIED: return kWebErrorLoginFailed;
        case CURLE_SSL_SHUTDOWN_FAILED: return kWebErrorSSLShutdownFailed;
        default: return kWebErrorUnknown;
    }
}

// Blocks the caller, so it must not be called from the transfer job, which would wait for its own
// end.
void WaitForWebRequestTransfersIdle() { GetCurlMultiRunner().WaitUntilIdle(); }
