#pragma once
// The engine's older download object: one URL fetched into memory on a thread of its own, with an
// optional POST body and extra request headers. When the first bytes show an archive, they are
// also streamed into a WebStream that loads the bundle during the download (and may store it in
// the bundle cache). The asset-bundle cache's load-or-download path creates and polls these
// objects from the main thread; scripts reach downloads through TovanWebRequest instead.
//
// Lifetime: counted; CreateWWW answers the first reference and Release drops it. Destruction
// cancels and joins the download thread.
#include <atomic>
#include <cstdint>
#include <map>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Threads/Mutex.h"

class WebStream;

typedef std::map<core::string, core::string> WWWHeaders;

// What a download caches a detected bundle under.
struct WWWCacheEntry
{
    core::string name;
    Hash128 hash;
};

class WWW
{
public:
    enum Kind : int32_t
    {
        kKindCurl = 0,
        kKindCached = 2,
    };

    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() const = 0;
    virtual uint64_t GetSize() = 0;
    virtual uint64_t GetPartialSize() const = 0;
    virtual double GetSecondsLeft() const = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    virtual bool IsDone() const;
    virtual float GetProgress() const = 0;
    virtual float GetUploadProgress() const = 0;
    // The error text, empty when there is none.
    virtual core::string GetError();
    virtual void SetError(const core::string& error);
    virtual const char* GetUrl() const = 0;
    virtual core::string GetResponseHeaders();
    virtual bool CanAccessData();
    virtual bool WaitUntilDone() = 0;
    virtual Kind GetKind() const = 0;
    WebStream* GetWebStream() const { return m_WebStream.load(std::memory_order_acquire); }
    virtual bool IsStoredInCache() const;
    int32_t GetPriority() const { return m_Priority.load(std::memory_order_relaxed); }
    virtual void SetPriority(int32_t priority);
    void* GetUserValue() const { return m_UserValue; }
    void SetUserValue(void* value) { m_UserValue = value; }
    virtual bool IsDownloadFinished() const = 0;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // Only through Release.
    virtual ~WWW();

protected:
    WWW(const WWWCacheEntry& cacheEntry, uint32_t expectedCRC, bool useCache);
    // The base's error: the error text, else a failed stream's error with the URL.
    bool GetBaseError(core::string& error);

    // Set once on the download thread when the archive check finds an archive.
    std::atomic<WebStream*> m_WebStream{nullptr};
    bool m_ArchiveCheckDone = false;
    uint64_t m_BytesFed = 0;
    void* m_UserValue = nullptr;
    core::string m_Error;
    Mutex m_ErrorMutex;
    bool m_UseCache;
    WWWCacheEntry m_CacheEntry;
    uint32_t m_ExpectedCRC;
    // Set by scripts on the main thread, read by the download thread when it makes a stream.
    std::atomic<int32_t> m_Priority{2};
    core::string m_ResponseHeaders;
    std::atomic<int32_t> m_RefCount{1};
};

// A new download, already running (or already failed: a POST with a null or empty body). An
// "http…" URL (lower case) gets the "X-Tovan-Version" header.
WWW* CreateWWW(const char* url, const void* postData, int32_t postLength, const WWWHeaders& headers, bool useCache,
               const WWWCacheEntry& cacheEntry, uint32_t expectedCRC);
