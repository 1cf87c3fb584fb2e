#pragma once
// A download handler that streams the body into a bundle load as it arrives; the bundle object
// is made on the main thread when a script first asks for it. The caching form answers at start
// when that version is already in the bundle cache, and the request then transfers nothing.
//
// States: 0 created → 1 receiving (or 2 at once from the cache) → 2 data complete → 3 bundle
// produced; any feed or completion failure, or completion without data, gives -1. 3 and -1 are
// final. ReceiveData and CompleteContent run on the transfer's thread, GetAssetBundle on the main
// thread; the state is an atomic.
#include <atomic>
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Runtime/Core/Hash/Hash128.h"

class AssetBundle;
class AssetBundleStreamedLoadOperation;

class DownloadHandlerAssetBundle final : public DownloadHandler
{
public:
    enum State : int32_t
    {
        kFailed = -1,
        kCreated = 0,
        kReceiving = 1,
        kDataComplete = 2,
        kBundleProduced = 3,
    };

    DownloadHandlerAssetBundle(const char* url, uint32_t crc);
    DownloadHandlerAssetBundle(const char* url, const char* bundleName, const Hash128& version, uint32_t crc);
    ~DownloadHandlerAssetBundle() override;

    int32_t OnStart() override;
    size_t ReceiveData(const void* data, size_t length, bool canPause) override;
    void ReceiveContentLength(uint64_t) override {}
    bool CompleteContent() override;
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetExpectedLength() const override;
    uint64_t GetDataLength() const override { return GetExpectedLength(); }
    float GetProgress() const override;
    void OnAbort() override;
    bool IsDone() const override;
    int32_t GetErrorCode() const override;

    // Main thread: the bundle, made on the first call after the data is complete; null before
    // that and after a failure.
    AssetBundle* GetAssetBundle();
    State GetState() const { return State(m_BundleState.load(std::memory_order_acquire)); }

private:
    void ReleaseOperation();

    AssetBundleStreamedLoadOperation* m_LoadOperation = nullptr;
    // The operation's references the handler holds: two until the main-thread completion.
    int32_t m_OperationReferences = 0;
    AssetBundle* m_AssetBundle = nullptr;
    std::atomic<int32_t> m_BundleState{kCreated};
};
