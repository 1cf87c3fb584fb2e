/*
 * Feeds downloaded archive bytes into a load operation and carries the result from the download
 * thread to the main thread. Feed sets the done flag on its last call, FailDownload when no such
 * call comes. UpdateWebStreams or WaitUntilDone then takes the stream off the list and marks a
 * good one handed over, after which TakeAssetBundle completes the operation. The error text is
 * written before the failed flag, and the outcome before the done flag, so a thread that sees a
 * flag also sees what it stands for.
 */
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Modules/AssetBundle/Loading/AssetBundleStreamedLoadOperation.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// The live streams, newest first, as a doubly linked list through the streams themselves.
struct WebStreamList
{
    Mutex mutex;
    WebStream* head = nullptr;
};

WebStreamList& GetList()
{
    static WebStreamList s_List;
    return s_List;
}
}

WebStream::WebStream(const char* url, const core::string& cacheName, const Hash128& hash, uint32_t expectedCRC, bool useCache)
    : m_Error(kMemString)
{
    m_Operation = TOVAN_NEW(AssetBundleStreamedLoadOperation, kMemDefault)(kMemDefault);
    // TakeAssetBundle's completion drops one of the two and LetGoOfOperation the other; a stream
    // never taken drops both in LetGoOfOperation.
    m_OperationReferences = 2;
    m_Operation->m_BundleName = url;
    // The name stays empty when nothing is to be stored, and Feed tests for that at the end.
    if (useCache)
        m_Operation->m_CacheEntryName = GetVersionFolderName(core::string(url), cacheName, hash);
    m_Operation->m_ExpectedCRC = expectedCRC;
    // The bytes arrive on the download thread; the conversion runs on its own worker.
    m_Operation->m_ConverterThreaded = true;

    // Linking comes last, because from then on the main thread's list walk can reach the stream.
    WebStreamList& list = GetList();
    Mutex::AutoLock lock(list.mutex);
    m_RefCount = 1;
    Link();
}

WebStream::~WebStream()
{
    LetGoOfOperation();
}

void WebStream::LetGoOfOperation()
{
    // Clearing m_Operation makes later Feed and SetPriority calls do nothing. The loop releases
    // two references if the bundle was never taken, one after TakeAssetBundle.
    AssetBundleStreamedLoadOperation* operation = m_Operation;
    m_Operation = nullptr;
    for (; operation != nullptr && m_OperationReferences > 0; --m_OperationReferences)
        operation->Release();
    m_OperationReferences = 0;
}

void WebStream::AddRef()
{
    Mutex::AutoLock lock(GetList().mutex);
    ++m_RefCount;
}

// Both under the list mutex.
void WebStream::Link()
{
    WebStreamList& list = GetList();
    m_Previous = nullptr;
    m_Next = list.head;
    if (list.head != nullptr)
        list.head->m_Previous = this;
    list.head = this;
    m_Linked = true;
}

void WebStream::Unlink()
{
    // Release unlinks again after UpdateWebStreams or HandOver has already done so; the flag gives
    // that second call no effect.
    if (!m_Linked)
        return;
    WebStreamList& list = GetList();
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        list.head = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Next = m_Previous = nullptr;
    m_Linked = false;
}

void WebStream::Release()
{
    WebStreamList& list = GetList();
    list.mutex.Lock();
    // The count falls and the stream leaves the list under one lock, so a list walk cannot meet a
    // stream whose count is 0.
    if (--m_RefCount > 0)
    {
        list.mutex.Unlock();
        return;
    }
    Unlink();
    list.mutex.Unlock();
    TOVAN_DELETE(this, kMemFile);
}

void WebStream::SetFailed(const core::string& error)
{
    {
        Mutex::AutoLock lock(m_ErrorMutex);
        m_Error = error;
    }
    m_Failed.store(true, std::memory_order_release);
}

core::string WebStream::GetError() const
{
    Mutex::AutoLock lock(m_ErrorMutex);
    return m_Error;
}

void WebStream::Feed(const void* data, uint64_t length, bool lastCall)
{
    if (m_Operation == nullptr)
        return;
    // Counts bytes received, including those that arrive after a failure and are not passed on.
    m_BytesFed.fetch_add(length, std::memory_order_acq_rel);
    if (!HasFailed() && length != 0 && !m_Operation->FeedData(data, length))
        SetFailed(m_Operation->GetErrorMessage());
    // A failed stream is done only at the last call, since more Feed calls may come until then and
    // UpdateWebStreams drops failed streams once they are done.
    if (HasFailed())
    {
        if (lastCall)
            m_Done.store(true, std::memory_order_release);
        return;
    }
    if (!lastCall)
        return;
    // Stored is claimed only after a successful finish with a cache name. Otherwise it stays
    // false, and WWWCached ends with the error instead of trying the cache again.
    if (m_Operation->FinishFeeding())
        m_StoredInCache.store(!m_Operation->m_CacheEntryName.empty(), std::memory_order_release);
    else
        SetFailed(m_Operation->GetErrorMessage());
    m_Done.store(true, std::memory_order_release);
}

void WebStream::FailDownload(const char* error)
{
    // An earlier error is kept, as it is nearer to the cause.
    if (!HasFailed())
        SetFailed(core::string(error != nullptr ? error : "", kMemString));
    m_Done.store(true, std::memory_order_release);
}

bool WebStream::IsDone() const
{
    // A failure ends the wait at once, without the last bytes or a hand-over.
    if (HasFailed())
        return true;
    return m_Done.load(std::memory_order_acquire) && m_HandedOver.load(std::memory_order_acquire);
}

uint64_t WebStream::GetExpectedSize() const
{
    return m_Operation != nullptr ? m_Operation->GetArchiveSize() : 0;
}

void WebStream::SetPriority(int32_t priority)
{
    if (m_Operation != nullptr)
        m_Operation->SetPriority(priority);
}

void WebStream::HandOver()
{
    // The exchange stops a second hand-over, and the linked flag, read under the lock, tells
    // whether the list's reference is still there to drop. The caller needs its own reference, or
    // that release could destroy the stream under it.
    if (m_HandedOver.exchange(true, std::memory_order_acq_rel))
        return;
    WebStreamList& list = GetList();
    list.mutex.Lock();
    const bool linked = m_Linked;
    Unlink();
    list.mutex.Unlock();
    // The list's reference.
    if (linked)
        Release();
}

bool WebStream::WaitUntilDone(bool (*downloadEnded)(void*), void* userData)
{
    // m_Done is read again after downloadEnded answers, because the last Feed may have set it in
    // between; without that, a complete download could be marked as failed.
    while (!m_Done.load(std::memory_order_acquire))
    {
        // A download that ended without feeding its last bytes never sets done by itself.
        if (downloadEnded != nullptr && downloadEnded(userData) && !m_Done.load(std::memory_order_acquire))
        {
            FailDownload("The download ended before its data was complete");
            break;
        }
        Thread::Sleep(0.001);
    }
    if (!HasFailed() && m_Operation != nullptr)
        HandOver();
    return HasFailed() ? true : m_Done.load(std::memory_order_acquire);
}

InstanceID WebStream::TakeAssetBundle()
{
    // A repeated call answers the id kept by the first, as the operation is gone by then.
    if (m_AssetBundle != 0)
        return m_AssetBundle;
    if (HasFailed() || m_Operation == nullptr || !m_Done.load(std::memory_order_acquire))
        return 0;
    // The main-thread completion builds the bundle and drops one of the two references.
    m_Operation->CompleteAndRelease();
    --m_OperationReferences;
    const InstanceID id = m_Operation->GetAssetBundleInstanceID();
    if (id != 0 && DereferenceInstanceID(id) != nullptr)
        m_AssetBundle = id;
    LetGoOfOperation();
    return m_AssetBundle;
}

void UpdateWebStreams()
{
    WebStreamList& list = GetList();
    Mutex::AutoLock lock(list.mutex);
    for (WebStream* stream = list.head; stream != nullptr;)
    {
        // Read first, because the release below may free the stream.
        WebStream* next = stream->m_Next;
        const bool done = stream->m_Done.load(std::memory_order_acquire);
        // A failed stream that is done has nothing more to hand over; its WWW keeps its own
        // reference while the script reads the error.
        if (done && (stream->HasFailed() || stream->m_Operation != nullptr))
        {
            if (!stream->HasFailed())
                stream->m_HandedOver.store(true, std::memory_order_release);
            stream->Unlink();
            // The mutex is recursive: the last release frees the stream here.
            stream->Release();
        }
        stream = next;
    }
}

void DestroyWebStreamList()
{
    WebStreamList& list = GetList();
    Mutex::AutoLock lock(list.mutex);
    // The head is read anew each round, since the round removes it. A stream whose WWW still holds
    // a reference lives on unlinked.
    while (list.head != nullptr)
    {
        WebStream* stream = list.head;
        stream->Unlink();
        stream->Release();
    }
}

size_t GetWebStreamCount()
{
    WebStreamList& list = GetList();
    Mutex::AutoLock lock(list.mutex);
    size_t count = 0;
    for (WebStream* stream = list.head; stream != nullptr; stream = stream->m_Next)
        ++count;
    return count;
}
