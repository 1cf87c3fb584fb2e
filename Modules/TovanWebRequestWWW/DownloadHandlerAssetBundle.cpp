/*
 * Passes a request's body chunk by chunk into a bundle load operation and hands out the finished
 * bundle on demand. OnStart tries the cache first; failing that, ReceiveData feeds the operation
 * and CompleteContent closes the feed. GetAssetBundle then completes the load once and keeps the
 * bundle. m_BundleState decides which of these steps may still act, and m_OperationReferences
 * records how many references ReleaseOperation has to give back.
 */
#include "Modules/TovanWebRequestWWW/DownloadHandlerAssetBundle.h"
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Modules/AssetBundle/Loading/AssetBundleCreateRequests.h"
#include "Modules/TovanWebRequest/WebRequestError.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const char* url, uint32_t crc)
{
    m_LoadOperation = TOVAN_NEW(AssetBundleStreamedLoadOperation, kMemWebRequest)(kMemWebRequest);
    m_OperationReferences = 2;
    m_LoadOperation->m_BundleName = url;
    m_LoadOperation->m_ExpectedCRC = crc;
    m_LoadOperation->m_ConverterThreaded = true;
}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const char* url, const char* bundleName, const Hash128& version, uint32_t crc)
{
    // The local pointer keeps the derived type while the cache fields are set; the member holds
    // only the base type.
    AssetBundleLoadFromCacheOperation* operation = TOVAN_NEW(AssetBundleLoadFromCacheOperation, kMemWebRequest)(kMemWebRequest, core::string(url));
    operation->m_CacheName = bundleName;
    operation->m_Hash = version;
    // Reads m_CacheName, so it has to follow that assignment.
    operation->m_CacheEntryName = GetVersionFolderName(core::string(url), operation->m_CacheName, version);
    operation->m_ExpectedCRC = crc;
    m_LoadOperation = operation;
    m_OperationReferences = 2;
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle() { ReleaseOperation(); }

void DownloadHandlerAssetBundle::ReleaseOperation()
{
    // Releases exactly what is still held: two references if the load was never completed, one
    // after GetAssetBundle. The member is cleared first and the count ends at 0, so the destructor
    // can follow OnAbort without releasing twice.
    AssetBundleStreamedLoadOperation* operation = m_LoadOperation;
    m_LoadOperation = nullptr;
    for (; operation != nullptr && m_OperationReferences > 0; --m_OperationReferences)
        operation->Release();
    m_OperationReferences = 0;
}

int32_t DownloadHandlerAssetBundle::OnStart()
{
    (void)DownloadHandler::OnStart();
    if (m_LoadOperation != nullptr && m_LoadOperation->TryLoadFromCache())
    {
        // Going straight to complete lets GetAssetBundle work although neither ReceiveData nor
        // CompleteContent has run.
        m_BundleState.store(kDataComplete, std::memory_order_release);
        return 1;
    }
    m_BundleState.store(kReceiving, std::memory_order_release);
    return 0;
}

size_t DownloadHandlerAssetBundle::ReceiveData(const void* data, size_t length, bool)
{
    const int32_t state = m_BundleState.load(std::memory_order_acquire);
    if (m_LoadOperation == nullptr || m_AssetBundle != nullptr || state == kBundleProduced)
        return 0;
    // A body that failed to load is still received to its end: refusing its bytes would make the
    // transport fail the request ("Unable to write data"), where a corrupt bundle ends the request
    // Done with the load's error logged and no bundle.
    if (state == kFailed)
    {
        AddReceivedBytes(length);
        return length;
    }
    // Bytes that arrive before the start or after completion are reported as taken, but neither
    // counted nor fed.
    if (state != kReceiving)
        return length;
    // Counted before the feed, so a load that fails on its first bytes is not mistaken by
    // GetErrorCode for a download without data.
    AddReceivedBytes(length);
    if (!m_LoadOperation->FeedData(data, length))
    {
        ErrorStringFormat("Error while downloading Asset Bundle: %s", m_LoadOperation->GetErrorMessage().c_str());
        m_BundleState.store(kFailed, std::memory_order_release);
    }
    return length;
}

bool DownloadHandlerAssetBundle::CompleteContent()
{
    // An earlier feed failure also returns true: it has been logged already, and the request is
    // meant to end normally.
    if (m_LoadOperation == nullptr || m_AssetBundle != nullptr || m_BundleState.load(std::memory_order_acquire) != kReceiving)
        return true;
    // The failed state together with a count of 0 is what GetErrorCode turns into
    // kWebErrorReceivedNoData.
    if (GetReceivedBytes() == 0)
    {
        m_BundleState.store(kFailed, std::memory_order_release);
        ErrorString("Asset Bundle download is complete, but no data have been received");
        return false;
    }
    if (m_LoadOperation->FinishFeeding())
    {
        m_BundleState.store(kDataComplete, std::memory_order_release);
        return true;
    }
    ErrorStringFormat("Error while downloading Asset Bundle: %s", m_LoadOperation->GetErrorMessage().c_str());
    m_BundleState.store(kFailed, std::memory_order_release);
    return false;
}

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    // Covers the calls with nothing left to do: too early or after a failure this gives null,
    // later the bundle made before.
    if (m_LoadOperation == nullptr || m_AssetBundle != nullptr || m_BundleState.load(std::memory_order_acquire) != kDataComplete)
        return m_AssetBundle;
    // The main-thread completion makes the bundle object (or logs why not) and drops its reference.
    m_LoadOperation->CompleteAndRelease();
    // Accounts for the reference the completion has just dropped, from 2 to 1. The remaining one
    // keeps the operation alive for the reads below.
    --m_OperationReferences;
    const InstanceID id = m_LoadOperation->GetAssetBundleInstanceID();
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    m_AssetBundle = object != nullptr && object->Is<AssetBundle>() ? static_cast<AssetBundle*>(object) : nullptr;
    const int32_t result = m_LoadOperation->GetResult();
    // Success leaves the result at kAssetBundleLoadPending; another value, or no bundle object,
    // counts as failure.
    if (result != kAssetBundleLoadPending || m_AssetBundle == nullptr)
    {
        ErrorStringFormat("Error while getting Asset Bundle: %s", m_LoadOperation->GetErrorMessage().c_str());
        m_AssetBundle = nullptr;
        m_BundleState.store(kFailed, std::memory_order_release);
    }
    else
        m_BundleState.store(kBundleProduced, std::memory_order_release);
    return m_AssetBundle;
}

bool DownloadHandlerAssetBundle::IsDone() const
{
    // A failed state alone does not count as done; then the operation's own answer decides.
    const int32_t state = m_BundleState.load(std::memory_order_acquire);
    if (state == kDataComplete || state == kBundleProduced)
        return true;
    return m_LoadOperation != nullptr && m_LoadOperation->IsDone();
}

int32_t DownloadHandlerAssetBundle::GetErrorCode() const
{
    return m_BundleState.load(std::memory_order_acquire) == kFailed && GetReceivedBytes() == 0 ? kWebErrorReceivedNoData : 0;
}

uint64_t DownloadHandlerAssetBundle::GetExpectedLength() const
{
    return m_LoadOperation != nullptr ? m_LoadOperation->GetArchiveSize() : 0;
}

float DownloadHandlerAssetBundle::GetProgress() const
{
    return m_LoadOperation != nullptr ? m_LoadOperation->GetProgress() : 0.0f;
}

// Afterwards the operation is null, so ReceiveData refuses data, GetAssetBundle returns null, and
// length and progress read 0. The state keeps its last value.
void DownloadHandlerAssetBundle::OnAbort()
{
    if (m_AssetBundle != nullptr)
    {
        if (AssetBundleManager* manager = GetAssetBundleManager())
            manager->UnregisterAssetBundle(m_AssetBundle);
        m_AssetBundle = nullptr;
    }
    ReleaseOperation();
}
