/*
 * Holds what the downloads have in common, however they fetch: the reference count, the error
 * text, the priority and an optional web stream. Once a stream exists it answers for completion,
 * failure and caching, because received bytes alone are not yet a loadable bundle. The stream
 * pointer and priority are atomics, and the error text has its own mutex.
 */
#include "Modules/TovanWebRequestWWW/WWW.h"
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Memory/MemoryMacros.h"

WWW::WWW(const WWWCacheEntry& cacheEntry, uint32_t expectedCRC, bool useCache)
    : m_Error(kMemString)
    , m_UseCache(useCache)
    , m_CacheEntry(cacheEntry)
    , m_ExpectedCRC(expectedCRC)
    , m_ResponseHeaders(kMemString)
{
}

WWW::~WWW()
{
    // The stream can outlive this object, as its list may still hold a reference of its own.
    if (WebStream* stream = GetWebStream())
        stream->Release();
}

void WWW::Release()
{
    // fetch_sub answers the count before the subtraction, so 1 means the last reference went.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(this, kMemWebRequest);
}

bool WWW::IsDone() const
{
    WebStream* stream = GetWebStream();
    return stream != nullptr ? stream->IsDone() : IsDownloadFinished();
}

bool WWW::GetBaseError(core::string& error)
{
    Mutex::AutoLock lock(m_ErrorMutex);
    WebStream* stream = GetWebStream();
    // The stream's failure is copied in only while no error is set, so an earlier error wins and
    // the URL is appended once.
    if (m_Error.empty() && stream != nullptr && stream->HasFailed())
        m_Error = stream->GetError() + " URL: " + GetUrl();
    error = m_Error;
    return !error.empty();
}

core::string WWW::GetError()
{
    core::string error(kMemString);
    (void)GetBaseError(error);
    return error;
}

void WWW::SetError(const core::string& error)
{
    Mutex::AutoLock lock(m_ErrorMutex);
    m_Error = error;
}

core::string WWW::GetResponseHeaders()
{
    return m_ResponseHeaders;
}

bool WWW::CanAccessData()
{
    const core::string error = GetError();
    if (!error.empty())
    {
        ErrorStringFormat("You are trying to load data from a www stream which had the following error when downloading.\n%s", error.c_str());
        return false;
    }
    if (IsDone() || StartsWithIgnoreCase(GetUrl(), "file://"))
        return true;
    ErrorString("You are trying to load data from a www stream which has not completed the download yet.\n"
                "You need to yield the download or wait until isDone returns true.");
    return false;
}

bool WWW::IsStoredInCache() const
{
    WebStream* stream = GetWebStream();
    return stream != nullptr ? stream->WasStoredInCache() : m_UseCache;
}

void WWW::SetPriority(int32_t priority)
{
    m_Priority.store(priority, std::memory_order_relaxed);
    if (WebStream* stream = GetWebStream())
        stream->SetPriority(priority);
}
