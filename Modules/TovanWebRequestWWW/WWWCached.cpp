/*
 * Runs a small state machine that Update advances on each IsDone poll: a cache load first, then a
 * download if the cache has no usable bundle, then a second cache load of what the download
 * stored. m_CacheLoad and m_Download each own one reference, and moving to the next step releases
 * the previous one. A bundle that was not stored is taken straight from the download's web stream
 * instead. m_Done marks an end by error or cancel; success leaves it false and is worked out again
 * from the current step.
 */
#include "Modules/TovanWebRequestWWW/WWWCached.h"
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include "Modules/AssetBundle/Loading/AssetBundleCreateRequests.h"
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/PreloadManager.h"

namespace
{
const char kBytesRefused[] = "WWWCached data can only be accessed using the assetBundle property!";
const double kWaitStepSeconds = 0.05;

AssetBundle* BundleOfInstanceID(InstanceID id)
{
    // Id 0 means no bundle, and the type check guards the cast in case the id names another kind
    // of object.
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->Is<AssetBundle>() ? static_cast<AssetBundle*>(object) : nullptr;
}
}

WWWCached::WWWCached(const char* url, const WWWCacheEntry& cachedBundle, uint32_t crc)
    : WWW(cachedBundle, crc, true)
    , m_Url(url != nullptr ? url : "", kMemString)
{
    StartCacheLoad(false);
}

WWWCached::~WWWCached()
{
    ReleaseCacheLoad();
    ReleaseDownload();
}

void WWWCached::ReleaseDownload()
{
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = nullptr;
}

void WWWCached::ReleaseCacheLoad()
{
    if (m_CacheLoad != nullptr)
        m_CacheLoad->Release();
    m_CacheLoad = nullptr;
}

void WWWCached::StartCacheLoad(bool restart)
{
    ReleaseCacheLoad();
    m_CacheLoad = TOVAN_NEW(AssetBundleLoadFromCacheOperation, kMemDefault)(kMemDefault, m_Url);
    m_CacheLoad->m_Hash = m_CacheEntry.hash;
    m_CacheLoad->m_CacheName = m_CacheEntry.name;
    m_CacheLoad->m_ExpectedCRC = m_ExpectedCRC;
    // A restarted load takes over the priority callers have set since; at construction none can
    // have been set yet.
    if (restart)
        m_CacheLoad->SetPriority(GetPriority());
    // The operation's second reference travels through its job to the preload queue.
    m_CacheLoad->LoadAsync();
}

void WWWCached::StartDownload(bool storeInCache)
{
    ReleaseDownload();
    PrintConsole("starting www download: %s\n", m_Url.c_str());
    m_Download = CreateWWW(m_Url.c_str(), nullptr, -1, WWWHeaders(), storeInCache, m_CacheEntry, m_ExpectedCRC);
    m_Download->SetPriority(GetPriority());
    // Stays set for the rest of the object's life, so Update can tell that the last resort has
    // been used.
    if (!storeInCache)
        m_DownloadedWithoutStoring = true;
}

void WWWCached::Finish(const core::string& error)
{
    SetError(error);
    m_Done = true;
}

// A finished load that met no error still has the pending result, so success is pending, done and
// a non-zero bundle id together.
bool WWWCached::CacheLoadSucceeded() const
{
    return m_CacheLoad != nullptr && m_CacheLoad->IsDone() && m_CacheLoad->GetResult() == kAssetBundleLoadPending &&
           m_CacheLoad->GetAssetBundleInstanceID() != 0;
}

// Answers true once finished. A poll that changes the step or sets m_Done still answers false, and
// a later one answers true. With an empty cache: the load yields no bundle, StartDownload(true)
// runs, the stored download is released, StartCacheLoad(true) runs, and its bundle makes Update
// answer true.
bool WWWCached::Update()
{
    if (m_Done)
        return true;
    if (m_Download != nullptr)
    {
        if (!m_Download->IsDone())
            return false;
        const core::string error = m_Download->GetError();
        // A download that did not store is a last step: without an error the object is finished
        // and keeps m_Download, because GetAssetBundle takes the bundle from it.
        if (!m_Download->IsStoredInCache())
        {
            if (error.empty())
                return true;
            Finish(error);
            ReleaseDownload();
            return false;
        }
        if (!error.empty())
        {
            WebStream* stream = m_Download->GetWebStream();
            // The stored copy failed to load: once more without storing, but never again, so a
            // server answering a bad bundle ends the object instead of looping.
            if (stream != nullptr && stream->HasFailed() && !m_DownloadedWithoutStoring)
            {
                StartDownload(false);
                return false;
            }
            Finish(error);
            ReleaseDownload();
            return false;
        }
        // From here GetProgress answers 1 and GetSecondsLeft 0, although the second cache load has
        // yet to run.
        m_Downloaded = true;
        PrintConsole("loading from cache: %s\n", m_Url.c_str());
        ReleaseDownload();
        StartCacheLoad(true);
        return false;
    }
    if (m_CacheLoad == nullptr || !m_CacheLoad->IsDone())
        return false;
    const int32_t result = m_CacheLoad->GetResult();
    // No bundle came out of the cache. A first miss downloads, storing if caching is ready. If a
    // bundle was downloaded and still cannot be loaded, m_Downloaded turns the argument false and
    // the bytes are fetched once more without storing.
    if (result != kAssetBundleLoadPending || m_CacheLoad->GetAssetBundleInstanceID() == 0)
    {
        // These two results would come back after a download as well, so they end the object at
        // once.
        if (result == kAssetBundleLoadIncompatible || result == kAssetBundleLoadAlreadyLoaded)
            Finish(m_CacheLoad->GetErrorMessage());
        else if (m_Downloaded && m_DownloadedWithoutStoring)
            Finish(core::string("The downloaded AssetBundle could not be loaded from the cache", kMemString));
        else
            StartDownload(!m_Downloaded && GetCachingManager().IsReady());
        ReleaseCacheLoad();
        return false;
    }
    // The id can outlive its bundle: after an unload the lookup answers null, and the object still
    // counts as finished.
    AssetBundle* bundle = BundleOfInstanceID(m_CacheLoad->GetAssetBundleInstanceID());
    if (bundle == nullptr)
        return true;
    core::string error(kMemString);
    if (bundle->CheckRuntimeCompatibility(m_Url, error))
        return true;
    Finish(error);
    return false;
}

// Finished loads are integrated on this same thread, so the loop must run the preload queue
// itself; sleeping alone would never see a cache load end.
void WWWCached::BlockUntilDone()
{
    while (!IsDone())
    {
        if (m_Download != nullptr)
            (void)m_Download->WaitUntilDone();
        if (m_CacheLoad != nullptr)
            GetPreloadManager().UpdatePreloading();
        Thread::Sleep(kWaitStepSeconds);
    }
}

// True even after a failure, which callers learn of through GetError.
bool WWWCached::WaitUntilDone()
{
    BlockUntilDone();
    return true;
}

AssetBundle* WWWCached::GetAssetBundle()
{
    BlockUntilDone();
    if (m_Download != nullptr)
        return GetAssetBundleOfWWW(*m_Download);
    if (m_CacheLoad == nullptr)
        return nullptr;
    // The bundle now belongs to the caller, and Cancel no longer unloads it.
    m_BundleTaken = true;
    return BundleOfInstanceID(m_CacheLoad->GetAssetBundleInstanceID());
}

void WWWCached::Cancel()
{
    if (m_Download != nullptr)
        m_Download->Cancel();
    // A running cache load is waited for, not stopped, so that a bundle it produces is unloaded
    // instead of staying loaded with no owner.
    if (m_CacheLoad != nullptr && !m_BundleTaken)
    {
        while (!m_CacheLoad->IsDone())
        {
            GetPreloadManager().UpdatePreloading();
            Thread::Sleep(kWaitStepSeconds);
        }
        if (CacheLoadSucceeded())
        {
            BlockUntilDone();
            AssetBundle* bundle = m_Download != nullptr ? GetAssetBundleOfWWW(*m_Download) : GetAssetBundle();
            if (bundle != nullptr)
                UnloadAssetBundle(*bundle, true);
        }
    }
    m_Done = true;
}

const uint8_t* WWWCached::GetData()
{
    ErrorString(kBytesRefused);
    return nullptr;
}

const uint8_t* WWWCached::GetPartialData() const
{
    ErrorString(kBytesRefused);
    return nullptr;
}

// The size known to the cache load, so 0 while a download runs.
uint64_t WWWCached::GetPartialSize() const { return m_CacheLoad != nullptr ? m_CacheLoad->GetDataSize() : 0; }

double WWWCached::GetSecondsLeft() const
{
    if (m_Downloaded || CacheLoadSucceeded())
        return 0.0;
    return m_Download != nullptr ? m_Download->GetSecondsLeft() : 0.0;
}

float WWWCached::GetProgress() const
{
    if (m_Downloaded || CacheLoadSucceeded())
        return 1.0f;
    return m_Download != nullptr ? m_Download->GetProgress() : 0.0f;
}

// The object's own error comes first; a download's error shows through even before Update has
// taken it over.
core::string WWWCached::GetError()
{
    core::string error(kMemString);
    if (GetBaseError(error))
        return error;
    return m_Download != nullptr ? m_Download->GetError() : error;
}

bool WWWCached::CanAccessData()
{
    const core::string error = GetError();
    if (error.empty())
        return m_Download != nullptr ? m_Download->CanAccessData() : true;
    ErrorStringFormat("You are trying to load data from a www stream which had the following error when downloading.\n%s", error.c_str());
    return false;
}

// Reaches the step that runs now; later steps read the stored value when they start.
void WWWCached::SetPriority(int32_t priority)
{
    WWW::SetPriority(priority);
    if (m_CacheLoad != nullptr)
        m_CacheLoad->SetPriority(priority);
    if (m_Download != nullptr)
        m_Download->SetPriority(priority);
}

WWWCached* CreateWWWCached(const char* url, const WWWCacheEntry& cachedBundle, uint32_t crc)
{
    return TOVAN_NEW(WWWCached, kMemWebRequest)(url, cachedBundle, crc);
}

AssetBundle* GetAssetBundleOfWWW(WWW& www)
{
    if (!www.CanAccessData())
        return nullptr;
    (void)www.WaitUntilDone();
    if (www.GetKind() == WWW::kKindCached)
        return static_cast<WWWCached&>(www).GetAssetBundle();
    WebStream* stream = www.GetWebStream();
    return stream != nullptr ? BundleOfInstanceID(stream->TakeAssetBundle()) : nullptr;
}
