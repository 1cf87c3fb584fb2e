#pragma once
// The bundle load that runs while a WWW download of an archive arrives: the downloaded bytes are
// fed to a stream-load operation as they come, so the bundle is converted, checked and, when
// asked, stored in the bundle cache during the download. Every live stream is in one list; once a
// frame UpdateWebStreams hands over the finished ones and drops the failed ones.
//
// Threads: Feed on the download thread; UpdateWebStreams, TakeAssetBundle and usually
// WaitUntilDone on the main thread. The list mutex guards the list and every reference count; the
// flags shared with the download thread are atomics.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Threads/Mutex.h"

class AssetBundleStreamedLoadOperation;

class WebStream
{
public:
    // Registers the stream in the list, which holds its first reference. With useCache the bundle
    // is written to the cache under the version folder of (url, cacheName, hash).
    WebStream(const char* url, const core::string& cacheName, const Hash128& hash, uint32_t expectedCRC, bool useCache);
    WebStream(const WebStream&) = delete;
    WebStream& operator=(const WebStream&) = delete;

    void AddRef();
    // The release of the last reference unlinks and destroys the stream.
    void Release();
    // Only through Release.
    ~WebStream();

    // Download thread: the next bytes; lastCall once the download has ended.
    void Feed(const void* data, uint64_t length, bool lastCall);
    // The download ended without its last bytes (an error or a cancel): failed and done.
    void FailDownload(const char* error);

    // Failed, or finished and handed over.
    bool IsDone() const;
    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }
    bool WasStoredInCache() const { return m_StoredInCache.load(std::memory_order_acquire); }
    uint64_t GetExpectedSize() const;
    void SetPriority(int32_t priority);
    core::string GetError() const;
    uint64_t GetBytesFed() const { return m_BytesFed.load(std::memory_order_acquire); }

    // Waits until the last bytes are processed (or until downloadEnded answers true, for a
    // download that ends without them), then hands the stream over. Answers the failed flag, else
    // the done flag.
    bool WaitUntilDone(bool (*downloadEnded)(void*) = nullptr, void* userData = nullptr);
    // Main thread: the loaded bundle's instance id, 0 for a failed stream.
    InstanceID TakeAssetBundle();

private:
    friend void UpdateWebStreams();
    friend void DestroyWebStreamList();
    friend size_t GetWebStreamCount();
    void HandOver();
    void Link();
    void Unlink();
    void SetFailed(const core::string& error);
    void LetGoOfOperation();

    WebStream* m_Next = nullptr;
    WebStream* m_Previous = nullptr;
    bool m_Linked = false;
    int32_t m_RefCount = 0;
    std::atomic<uint64_t> m_BytesFed{0};
    std::atomic<bool> m_HandedOver{false};
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_StoredInCache{false};
    mutable Mutex m_ErrorMutex;
    core::string m_Error;
    AssetBundleStreamedLoadOperation* m_Operation = nullptr;
    // The operation's references the stream still holds (two until TakeAssetBundle).
    int32_t m_OperationReferences = 0;
    InstanceID m_AssetBundle = 0;
};

// Main thread, once a frame: hands over every finished stream and drops the failed ones that are
// done (their WWW keeps its own reference while it lives).
void UpdateWebStreams();
// At module shutdown: drops the list's reference of every stream.
void DestroyWebStreamList();
size_t GetWebStreamCount();
