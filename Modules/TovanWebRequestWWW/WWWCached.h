#pragma once
// The legacy download of a bundle version from the bundle cache, or else from the network: it
// first tries the cache; only when the cache cannot supply the version does it download the URL,
// storing the bundle in the cache as it arrives, and then load it from the cache again. It
// answers the legacy download interface, so it is polled, waited for and asked for its bundle
// like any other; its raw bytes cannot be read.
//
// Threads: main thread. The cache load runs on the loading threads and is polled; the waiting
// loops integrate finished loads themselves.
#include "Modules/TovanWebRequestWWW/WWW.h"

class AssetBundle;
class AssetBundleLoadFromCacheOperation;

class WWWCached final : public WWW
{
public:
    WWWCached(const char* url, const WWWCacheEntry& cachedBundle, uint32_t crc);
    ~WWWCached() override;

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() const override;
    uint64_t GetSize() override { return GetPartialSize(); }
    uint64_t GetPartialSize() const override;
    double GetSecondsLeft() const override;
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override;
    float GetProgress() const override;
    float GetUploadProgress() const override { return 0.0f; }
    core::string GetError() override;
    const char* GetUrl() const override { return m_Url.c_str(); }
    bool CanAccessData() override;
    bool WaitUntilDone() override;
    Kind GetKind() const override { return kKindCached; }
    void SetPriority(int32_t priority) override;
    // The poll behind IsDone: advances from the cache load to a download and back.
    bool IsDownloadFinished() const override { return const_cast<WWWCached*>(this)->Update(); }

    bool Update();
    void BlockUntilDone();
    // Waits, then the bundle (of the cache load, or of a download that did not store); null when
    // there is none.
    AssetBundle* GetAssetBundle();

private:
    void StartCacheLoad(bool restart);
    void StartDownload(bool storeInCache);
    void ReleaseDownload();
    void ReleaseCacheLoad();
    void Finish(const core::string& error);
    bool CacheLoadSucceeded() const;

    core::string m_Url;
    bool m_Downloaded = false;
    bool m_Done = false;
    WWW* m_Download = nullptr;
    AssetBundleLoadFromCacheOperation* m_CacheLoad = nullptr;
    bool m_BundleTaken = false;
    // A download that did not store its bundle: a second one would download the same bytes
    // again, so the object ends instead.
    bool m_DownloadedWithoutStoring = false;
};

// A new cached download with one reference, already looking in the cache.
WWWCached* CreateWWWCached(const char* url, const WWWCacheEntry& cachedBundle, uint32_t crc);

// The bundle of a finished legacy download: a cached download answers itself; any other hands
// out its web stream's bundle. Null when the data may not be read (logged), or there is none.
AssetBundle* GetAssetBundleOfWWW(WWW& www);
