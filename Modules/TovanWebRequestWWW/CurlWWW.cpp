/*
 * Runs an HTTP transfer on its own thread and collects the body in a growing buffer that other
 * threads can read meanwhile. CreateWWW builds the object, and StartDownload either refuses or
 * launches DownloadThreadEntry, which runs RunTransfer. From there libcurl calls back for headers,
 * post bytes, body bytes and progress. AppendData stores the body, and FeedWebStream passes it on
 * to a WebStream if it proves to be an archive. Cancelling only sets a flag, which the callbacks
 * poll; m_Finished is set last, once result, error and stream are settled.
 */
#include "Modules/TovanWebRequestWWW/CurlWWW.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include "Modules/TovanWebRequest/CurlSetup.h"
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Core/Version/BuildInfo.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/MemoryFileAccessor.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const char kOutOfMemory[] = "WWW: out of memory";
// The maker's web address in the user agent.
const char kMakerAddress[] = "http://tovan3d.example";
// Covers the connection phase only, not the time the whole transfer may take.
const long kConnectTimeoutSeconds = 30;
// libcurl's answer for "fail the transfer" from the header, write and read callbacks.
const size_t kFailTransfer = size_t(-1);
}

WWW* CreateWWW(const char* url, const void* postData, int32_t postLength, const WWWHeaders& headers, bool useCache,
               const WWWCacheEntry& cacheEntry, uint32_t expectedCRC)
{
    WWWHeaders copy = headers;
    // Exact case, as the version header has always been decided.
    if (url != nullptr && strlen(url) > 3 && strncmp(url, "http", 4) == 0)
        copy["X-Tovan-Version"] = kEngineVersionText;
    CurlWWW* www = TOVAN_NEW(CurlWWW, kMemWebRequest)(cacheEntry, expectedCRC, useCache);
    // Must come before StartDownload, whose thread uses libcurl straight away.
    InitializeCurlOnce();
    www->StartDownload(url != nullptr ? url : "", postData, postLength, copy);
    // A refused start also returns an object: it is already finished and carries the reason in
    // GetError.
    return www;
}

CurlWWW::CurlWWW(const WWWCacheEntry& cacheEntry, uint32_t expectedCRC, bool useCache)
    : WWW(cacheEntry, expectedCRC, useCache)
    , m_PostData(kMemWebRequest)
    , m_Url(kMemWebRequest)
    , m_StatusLine(kMemString)
{
    m_Thread.SetName("WWWCurl");
}

// The order matters: the flag makes the callbacks fail the transfer, the wait lets the thread
// leave, and only then may the buffer and header list it uses be freed.
CurlWWW::~CurlWWW()
{
    m_Cancelled.store(true, std::memory_order_release);
    if (m_ThreadStarted)
        m_Thread.WaitForExit(false);
    if (m_Data != nullptr)
        TOVAN_FREE(kMemWebRequest, m_Data);
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
}

// Brings the object to its finished state without a thread. m_Finished is stored last, so whoever
// sees it set also sees the result and error.
void CurlWWW::RefuseStart(const char* error)
{
    m_Result.store(-1, std::memory_order_release);
    SetError(core::string(error, kMemString));
    m_Progress.store(1.0f, std::memory_order_release);
    m_Finished.store(true, std::memory_order_release);
}

void CurlWWW::StartDownload(const char* url, const void* postData, int32_t postLength, const WWWHeaders& headers)
{
    m_Capacity = 0;
    m_Size.store(0);
    m_PostBytesSent = 0;
    m_PostLength = -1;
    m_StartTime = GetTimeSinceStartup();
    // Infinity stands for "not known yet" until ProgressCallback has a total to calculate with.
    m_SecondsLeft.store(INFINITY);
    m_Url = url;
    // Null data with length 0 is a plain GET, and data with length 5 is a POST. Null with length 5
    // is refused here, and data with length 0 is refused below. A negative length passes both
    // tests and sends no body.
    if (postLength >= 1 && postData == nullptr)
    {
        RefuseStart("Internal error when creating request. Post data is NULL but length is larger than 0");
        return;
    }
    if (postData != nullptr && postLength == 0)
    {
        RefuseStart("Error when creating request. POST request with a zero-sized post buffer is not supported.");
        return;
    }
    m_Headers = headers;
    if (postData != nullptr && postLength >= 1)
    {
        // The thread reads the body later, so it gets its own copy and the caller's buffer need
        // not outlive this call.
        m_PostData.assign(static_cast<const uint8_t*>(postData), static_cast<const uint8_t*>(postData) + postLength);
        m_PostLength = postLength;
    }
    // The result is reset before the thread starts, because a store after Run could overwrite the
    // thread's own result. The same holds for the other fields the thread uses.
    m_Result.store(0);
    m_ThreadStarted = m_Thread.Run(&CurlWWW::DownloadThreadEntry, this);
    if (!m_ThreadStarted)
        RefuseStart("WWW: the download thread could not be started");
}

void* CurlWWW::DownloadThreadEntry(void* userData)
{
    CurlWWW& www = *static_cast<CurlWWW*>(userData);
    www.m_Result.store(www.RunTransfer(), std::memory_order_release);
    // m_Finished is still false, so GetError leaves libcurl's buffer out and returns only what
    // SetError has stored.
    const core::string error = www.GetError();
    // WriteCallback has already passed on the body bytes, so this last feed adds none; it is there
    // to tell the stream that the data is complete.
    if (!www.m_Cancelled.load(std::memory_order_acquire) && error.empty())
        www.FeedWebStream(true);
    else if (WebStream* stream = www.GetWebStream())
    {
        // The stream never gets its last bytes: it ends here, failed, so nobody waits for it.
        stream->FailDownload(error.empty() ? "WWW request was cancelled" : error.c_str());
    }
    // Set after the stream has been completed or failed, so a waiter that sees it finds the stream
    // already told of its end.
    www.m_Finished.store(true, std::memory_order_release);
    return nullptr;
}

int32_t CurlWWW::RunTransfer()
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        m_Progress.store(1.0f);
        m_UploadProgress.store(1.0f);
        m_SecondsLeft.store(0.0);
        SetError(core::string(curl_easy_strerror(CURLcode(1)), kMemString));
        return 1;
    }
    // Built once and shared by all transfers; the language makes this initialization safe when
    // several download threads arrive together.
    static const core::string s_UserAgent = FormatString("TovanPlayer/%s (%s)", kEngineVersionText, kMakerAddress);
    curl_easy_setopt(curl, CURLOPT_URL, m_Url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlWWW::WriteCallback);
    // Keeps libcurl from using signals for its timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Asks for an uncompressed body, so the announced length counts the same bytes that
    // WriteCallback stores.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
    WWWHeaders headers = m_Headers;
    if (m_PostLength >= 1)
    {
        m_PostBytesSent = 0;
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // No body pointer is given to libcurl, only the size; it fetches the bytes through
        // ReadCallback.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(m_PostLength));
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &CurlWWW::ReadCallback);
        headers["Content-Length"] = FormatString("%d", m_PostLength);
        // The line becomes "Expect: " with no value, which libcurl takes as an order to leave that
        // header out. Otherwise it may send "Expect: 100-continue" and hold the body back for an
        // answer.
        headers["Expect"] = "";
    }
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
    m_HeaderList = nullptr;
    for (const auto& header : headers)
    {
        const core::string line = header.first + ": " + header.second;
        // On failure the append returns null and the old list stays valid. Keeping the old pointer
        // loses this one header rather than the whole list.
        curl_slist* grown = curl_slist_append(m_HeaderList, line.c_str());
        if (grown != nullptr)
            m_HeaderList = grown;
    }
    // libcurl does not copy the list, so it stays in a member and is freed only by a later run or
    // the destructor.
    if (m_HeaderList != nullptr)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_HeaderList);
    // libcurl calls no progress function by default; without this line ProgressCallback would
    // never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlWWW::ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // A peer must not redirect the download into a local file or another protocol, nor round in
    // circles for ever (libcurl sets no redirect limit of its own).
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_CurlError);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, s_UserAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CurlWWW::HeaderCallback);
    ConfigureProxy(curl, m_Url.c_str());

    const CURLcode result = curl_easy_perform(curl);
    // Stays 0 if no response arrived, so the status check below is skipped. The code has to be
    // fetched before the cleanup destroys the handle.
    long responseCode = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
    curl_easy_cleanup(curl);
    m_Progress.store(1.0f);
    m_UploadProgress.store(1.0f);
    m_SecondsLeft.store(0.0);
    // Tested before the general failure: AppendData's short count makes libcurl report a write
    // error, and this gives the real cause instead.
    if (m_OutOfMemory.load(std::memory_order_acquire))
    {
        SetError(core::string(kOutOfMemory, kMemString));
        return int32_t(CURLE_WRITE_ERROR);
    }
    if (result != CURLE_OK)
    {
        SetError(core::string(curl_easy_strerror(result), kMemString));
        return int32_t(result);
    }
    // The final response decides, not the first: a redirect that ends in an error is an error.
    if (responseCode >= 400 && GetError().empty())
        CheckStatusLine(m_StatusLine);
    // The result describes the transfer, not the HTTP status: a 404 that arrived in full returns 0
    // and shows up through GetError.
    return 0;
}

// A status line of 400 or more becomes the error: the text after its first space, CR included.
void CurlWWW::CheckStatusLine(const core::string& line)
{
    // For "HTTP/1.1 404 Not Found" the space is at 8, the status text is "404 Not Found" and the
    // code 404, so that text becomes the error. With "HTTP/1.1 200 OK" the code is 200 and nothing
    // is set.
    const size_t space = line.find(' ');
    if (space == core::string::npos)
        return;
    const core::string status = line.substr(space + 1);
    int code = 0;
    if (sscanf(status.c_str(), "%d", &code) == 1 && code >= 400)
        SetError(status);
}

size_t CurlWWW::HeaderCallback(char* line, size_t size, size_t count, void* userData)
{
    CurlWWW& www = *static_cast<CurlWWW*>(userData);
    const size_t length = size * count;
    if (www.m_Cancelled.load(std::memory_order_acquire))
        return kFailTransfer;
    // libcurl's line has no terminating zero, but sscanf below needs one, hence the bounded copy.
    core::string text(line, strnlen(line, length), kMemString);
    unsigned long announced = 0;
    // "Content-Length: 1048576" reserves 1 MiB at once, while an announced 200 MiB reserves only
    // 64 MiB. Other spellings do not match; the total then comes from ProgressCallback.
    if (sscanf(text.c_str(), "Content-Length:%lu", &announced) == 1 && announced > www.m_Capacity)
    {
        Mutex::AutoLock lock(www.m_DataMutex);
        www.m_ExpectedTotal.store(announced, std::memory_order_release);
        // A failed reservation leaves the buffer as it was; the append reports it.
        (void)www.Reserve(std::min<uint64_t>(announced, kMaxReserveForContentLength));
    }
    {
        // GetResponseHeaders may copy the text from another thread at this moment. Lines of every
        // response in a redirect chain are added, not just those of the last.
        Mutex::AutoLock lock(www.m_DataMutex);
        www.m_ResponseHeaders += text;
        www.m_ResponseHeaders += "\r\n";
    }
    if (strncmp(text.c_str(), "HTTP", 4) == 0)
    {
        // Each response of a redirect chain starts with its status line; the latest one counts.
        const size_t end = text.find('\n');
        www.m_StatusLine = end == core::string::npos ? text : text.substr(0, end);
        www.CheckStatusLine(www.m_StatusLine);
    }
    // Must be the full length even if the copy stopped at a zero byte, since libcurl treats a
    // different count as failure.
    return length;
}

// Under the data mutex. Only the allocator's may-fail form: a peer's length must not end the
// process.
bool CurlWWW::Reserve(uint64_t capacity)
{
    // The buffer only grows. Growing may move it, so a pointer from GetPartialData holds only
    // while the caller has the partial data locked.
    if (capacity <= m_Capacity)
        return true;
    void* grown = ReallocateMemory(m_Data, size_t(capacity), kDefaultMemoryAlignment, kMemWebRequest, kAllocateOptionReturnNullIfOutOfMemory,
                                   __FILE__, __LINE__);
    if (grown == nullptr)
        return false;
    m_Data = static_cast<uint8_t*>(grown);
    m_Capacity = capacity;
    ++m_Reservations;
    return true;
}

// Called on the download thread, the only one that changes size and capacity during the transfer,
// so both can be read here without the lock.
size_t CurlWWW::AppendData(const void* data, size_t length)
{
    const uint64_t size = m_Size.load(std::memory_order_relaxed);
    if (size + length > m_Capacity)
    {
        Mutex::AutoLock lock(m_DataMutex);
        uint64_t total = m_ExpectedTotal.load(std::memory_order_acquire);
        WebStream* stream = GetWebStream();
        if (total == 0 && stream != nullptr)
            total = stream->GetExpectedSize();
        // Limits a single step to 64 MiB beyond the present capacity. An announced 200 MiB is
        // reached as 64, 128, 192 and 200 MiB, each step taken only when the data has filled the
        // one before.
        total = std::min(total, m_Capacity + kMaxReserveForContentLength);
        // Without a usable total the buffer grows by half plus the new chunk. With chunks of 16384
        // bytes the capacity goes 16384, 40960, 77824. Adding the length guarantees that the chunk
        // fits.
        const uint64_t wanted = size + length <= total ? total : m_Capacity + m_Capacity / 2 + length;
        if (!Reserve(wanted))
        {
            ErrorString(kOutOfMemory);
            m_OutOfMemory.store(true, std::memory_order_release);
            return 0;
        }
    }
    // Needs no lock: the bytes land beyond m_Size, where readers do not look yet. The size is
    // published only after the copy.
    memcpy(m_Data + size, data, length);
    {
        Mutex::AutoLock lock(m_DataMutex);
        m_Size.store(size + length, std::memory_order_release);
    }
    return length;
}

size_t CurlWWW::WriteCallback(char* data, size_t size, size_t count, void* userData)
{
    CurlWWW& www = *static_cast<CurlWWW*>(userData);
    const size_t length = size * count;
    // One more than was offered can never equal the count libcurl expects, so even an empty chunk
    // stops the transfer.
    if (www.m_Cancelled.load(std::memory_order_acquire))
        return length + 1;
    const size_t appended = www.AppendData(data, length);
    if (appended == length)
        www.FeedWebStream(false);
    return appended;
}

size_t CurlWWW::ReadCallback(char* buffer, size_t size, size_t count, void* userData)
{
    CurlWWW& www = *static_cast<CurlWWW*>(userData);
    if (www.m_Cancelled.load(std::memory_order_acquire))
        return CURL_READFUNC_ABORT;
    // Hands out the body in pieces: 40000 bytes through a 16384-byte buffer go as 16384, 16384 and
    // 7232. A further call returns 0, which means the end of the body to libcurl.
    const size_t left = size_t(www.m_PostLength - www.m_PostBytesSent);
    const size_t n = std::min(size * count, left);
    memcpy(buffer, www.m_PostData.data() + www.m_PostBytesSent, n);
    www.m_PostBytesSent += int32_t(n);
    return n;
}

int CurlWWW::ProgressCallback(void* userData, int64_t downloadTotalBytes, int64_t downloadedBytes, int64_t uploadTotalBytes, int64_t uploadedBytes)
{
    const double downloadTotal = double(downloadTotalBytes), downloaded = double(downloadedBytes);
    const double uploadTotal = double(uploadTotalBytes), uploaded = double(uploadedBytes);
    CurlWWW& www = *static_cast<CurlWWW*>(userData);
    // A nonzero return aborts the transfer. libcurl also calls this while no data moves, so a
    // cancelled request stops even when the peer is silent.
    if (www.m_Cancelled.load(std::memory_order_acquire))
        return 1;
    // Once a download total is known the upload counts as complete. Before that, only the upload
    // figure moves.
    if (downloadTotal > 0.0)
    {
        www.m_ExpectedTotal.store(uint64_t(downloadTotal), std::memory_order_release);
        www.m_Progress.store(float(downloaded / downloadTotal), std::memory_order_release);
        www.m_UploadProgress.store(1.0f, std::memory_order_release);
        // The lower limit avoids a division by zero and absurd rates in the first moments.
        const double elapsed = std::max(0.1, GetTimeSinceStartup() - www.m_StartTime);
        const double d = std::round(downloaded);
        const double t = std::round(downloadTotal);
        // Remaining bytes divided by the average rate since the start: 1 MiB of 4 MiB after 2
        // seconds is 0.5 MiB per second, which leaves 6 seconds.
        www.m_SecondsLeft.store(d > 0.0 ? std::max(0.0, t - d) / (d / elapsed) : INFINITY, std::memory_order_release);
    }
    else if (uploadTotal > 0.0)
        www.m_UploadProgress.store(float(uploaded / uploadTotal), std::memory_order_release);
    return 0;
}

void CurlWWW::FeedWebStream(bool lastCall)
{
    // The archive test is made once, on the bytes present at the first call. It opens the buffer
    // itself as a file, so the lock is held meanwhile.
    if (!m_ArchiveCheckDone)
    {
        m_ArchiveCheckDone = true;
        Mutex::AutoLock lock(m_DataMutex);
        FileEntryData entry;
        CreateMemoryFileAccessorWithData(entry, kMemFile, kFileOpenRead, m_Data, m_Size.load(std::memory_order_relaxed), false);
        File file;
        bool archive = false;
        if (file.OpenEntry(entry, kFileOpenRead))
        {
            archive = IsArchiveFile(file);
            (void)file.Close();
        }
        if (archive)
        {
            WebStream* stream = TOVAN_NEW(WebStream, kMemFile)(m_Url.c_str(), m_CacheEntry.name, m_CacheEntry.hash, m_ExpectedCRC, m_UseCache);
            stream->SetPriority(GetPriority());
            stream->AddRef();
            // Published only after its setup, as other threads may pick the stream up through
            // GetWebStream at once.
            m_WebStream.store(stream, std::memory_order_release);
        }
    }
    WebStream* stream = GetWebStream();
    if (stream == nullptr)
        return;
    // The lock taken for the archive test ended with its block, so the two never nest. m_BytesFed
    // marks what the stream already has, and only the bytes after it are passed.
    Mutex::AutoLock lock(m_DataMutex);
    const uint64_t size = m_Size.load(std::memory_order_relaxed);
    stream->Feed(m_Data + m_BytesFed, size - m_BytesFed, lastCall);
    m_BytesFed = size;
}

// Blocks until the transfer is over, unlike GetPartialData. The pointer is null if no buffer was
// ever reserved.
const uint8_t* CurlWWW::GetData()
{
    WaitUntilDone();
    return m_Data;
}

uint64_t CurlWWW::GetSize()
{
    WaitUntilDone();
    return GetPartialSize();
}

double CurlWWW::GetSecondsLeft() const
{
    return IsDone() ? 0.0 : m_SecondsLeft.load(std::memory_order_acquire);
}

void CurlWWW::Cancel()
{
    // The error is stored before the flag, so a thread that notices the cancellation finds the
    // reason in place. This call does not wait for the thread; after the download has finished it
    // only records the error.
    SetError(core::string("WWW request was cancelled", kMemString));
    if (!IsDownloadFinished())
        m_Cancelled.store(true, std::memory_order_release);
}

core::string CurlWWW::GetError()
{
    core::string error(kMemString);
    if (GetBaseError(error))
        return error;
    // libcurl writes its buffer on the download thread; it is read only once that has ended.
    if (IsDownloadFinished() && m_CurlError[0] != '\0')
        return core::string(m_CurlError, strnlen(m_CurlError, sizeof(m_CurlError)), kMemString);
    return error;
}

core::string CurlWWW::GetResponseHeaders()
{
    Mutex::AutoLock lock(m_DataMutex);
    return m_ResponseHeaders;
}

// Gives the stream's wait a plain function to ask whether more data can still come.
static bool HasDownloadFinished(void* www) { return static_cast<CurlWWW*>(www)->IsDownloadFinished(); }

// The download thread is joined first and the stream, which it feeds, is waited for second.
// Calling this on the download thread would make it wait for itself. Without a stream, true means
// that the transfer is over, not that it succeeded.
bool CurlWWW::WaitUntilDone()
{
    if (m_ThreadStarted)
        m_Thread.WaitForExit(false);
    if (WebStream* stream = GetWebStream())
        return stream->WaitUntilDone(&HasDownloadFinished, this);
    return true;
}

// The number is cast directly, so it must be a ThreadPriority value. A stream created later takes
// its priority from GetPriority.
void CurlWWW::SetPriority(int32_t priority)
{
    WWW::SetPriority(priority);
    m_Thread.SetPriority(ThreadPriority(priority));
}
