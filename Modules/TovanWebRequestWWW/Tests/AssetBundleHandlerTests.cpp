// The bundle download handler driven by real requests against the loopback server: an empty and a
// corrupt body, a bundle produced on the main thread, and the cached form that transfers nothing.
#include <gtest/gtest.h>
#include <cstdlib>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include "Modules/TovanWebRequest/Tests/WebRequestSession.h"
#include "Modules/TovanWebRequest/WebRequestError.h"
#include "Modules/TovanWebRequestWWW/DownloadHandlerAssetBundle.h"
#include "Modules/TovanWebRequestWWW/Tests/WWWTestSupport.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"

using namespace wwwtests;

namespace
{
class BundleHandler : public BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        webtests::StartWebRequests();
    }
    void TearDown() override
    {
        for (TovanWebRequest* request : requests)
            request->Release();
        webtests::StopWebRequests();
        BundleTest::TearDown();
    }
    // Runs a GET of the served file into the handler until it is done.
    TovanWebRequest& Download(const std::string& path, DownloadHandlerAssetBundle* handler)
    {
        requests.push_back(webtests::SendGet(Url(path).c_str(), handler));
        EXPECT_TRUE(webtests::WaitForRequest(*requests.back()));
        return *requests.back();
    }
    std::vector<TovanWebRequest*> requests;
};

DownloadHandlerAssetBundle* NewHandler(const std::string& path)
{
    return TOVAN_NEW(DownloadHandlerAssetBundle, kMemWebRequest)(Url(path).c_str(), 0);
}
}

TEST_F(BundleHandler, AnEmptyBodyEndsTheRequestWithNoDataReceived)
{
    WriteServedFile("empty.bundle", "");
    LogCapture log;
    DownloadHandlerAssetBundle* handler = NewHandler("/empty.bundle");
    TovanWebRequest& request = Download("/empty.bundle", handler);
    EXPECT_EQ(request.GetState(), kWebRequestNetworkError);
    EXPECT_EQ(request.GetResult(), kWebErrorReceivedNoData);
    EXPECT_STREQ(GetWebRequestErrorText(request.GetResult()), "Received no data in response");
    EXPECT_EQ(log.Count("Asset Bundle download is complete, but no data have been received"), 1u) << log.All();
    EXPECT_EQ(handler->GetAssetBundle(), nullptr);
}

// The load's error is logged once and the request still ends Done, the body in one piece or in
// many.
TEST_F(BundleHandler, ACorruptBodyIsLoggedEndsDoneAndGivesNoBundle)
{
    WriteServedFile("garbage.bundle", PatternBytes(5000));
    for (const char* path : {"/garbage.bundle", "/garbage.bundle?chunk=1024"})
    {
        LogCapture log;
        DownloadHandlerAssetBundle* handler = NewHandler(path);
        TovanWebRequest& request = Download(path, handler);
        EXPECT_EQ(request.GetState(), kWebRequestDone) << path << ": " << GetWebRequestErrorText(request.GetResult());
        EXPECT_EQ(request.GetResult(), 0) << path;
        EXPECT_EQ(log.Count("Error while downloading Asset Bundle: "), 1u) << path << log.All();
        EXPECT_EQ(handler->GetState(), DownloadHandlerAssetBundle::kFailed) << path;
        EXPECT_EQ(handler->GetAssetBundle(), nullptr) << path;
    }
}

// The load reports a broken body while its bytes still arrive (it converts them on a thread of its
// own): the piece that meets the failure and every later one are taken, never refused, so the
// transport does not end the request with a write error, and the bytes count as received.
TEST_F(BundleHandler, BytesOfABodyThatFailedToLoadAreStillTaken)
{
    LogCapture log;
    DownloadHandlerAssetBundle* handler = NewHandler("/direct.bundle");
    ASSERT_EQ(handler->OnStart(), 0);
    const std::string garbage = PatternBytes(1024);
    bool failed = false;
    for (int piece = 0; piece < 20000 && !failed; ++piece)
    {
        ASSERT_EQ(handler->ReceiveData(garbage.data(), garbage.size(), false), garbage.size()) << "piece " << piece;
        failed = handler->GetState() == DownloadHandlerAssetBundle::kFailed;
        if (!failed)
            Thread::Sleep(0.001);
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(handler->ReceiveData(garbage.data(), garbage.size(), false), garbage.size());
    EXPECT_EQ(handler->GetErrorCode(), 0);
    EXPECT_EQ(log.Count("Error while downloading Asset Bundle: "), 1u) << log.All();
    EXPECT_EQ(handler->GetAssetBundle(), nullptr);
    handler->Release();
}

TEST_F(BundleHandler, TheBundleIsProducedOnTheFirstMainThreadRequestForIt)
{
    WriteServedFile("h.bundle", PackBundle(50000));
    DownloadHandlerAssetBundle* handler = NewHandler("/h.bundle?chunk=4096");
    TovanWebRequest& request = Download("/h.bundle?chunk=4096", handler);
    EXPECT_EQ(request.GetState(), kWebRequestDone);
    EXPECT_EQ(handler->GetState(), DownloadHandlerAssetBundle::kDataComplete);
    EXPECT_TRUE(handler->IsDone());
    AssetBundle* bundle = handler->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(handler->GetState(), DownloadHandlerAssetBundle::kBundleProduced);
    EXPECT_EQ(handler->GetAssetBundle(), bundle);
    ExpectAssetsLoad();
}

TEST_F(BundleHandler, ACachedVersionIsServedWithoutARequestToTheServer)
{
    const std::string cacheHome = MakeWebTestFolder();
    setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    // The caching manager lives for the process: an earlier test may have started it on its own
    // folder, so it is given this one.
    GetCachingManager().Initialize();
    for (int i = 0; i < 1000 && !GetCachingManager().IsReady(); ++i)
        Thread::Sleep(0.01);
    ASSERT_TRUE(GetCachingManager().IsReady());
    WriteServedFile("cached.bundle", PackBundle(20000));
    // The server counts for the whole program: what earlier runs of this test fetched stays counted.
    const int before = ServedHits("cached.bundle");
    Hash128 version;
    version.SetWord64(0, 0x0123456789abcdefull);
    const std::string url = Url("/cached.bundle");
    auto cachedHandler = [&] { return TOVAN_NEW(DownloadHandlerAssetBundle, kMemWebRequest)(url.c_str(), "cached", version, 0); };

    DownloadHandlerAssetBundle* first = cachedHandler();
    EXPECT_EQ(Download("/cached.bundle", first).GetState(), kWebRequestDone);
    AssetBundle* stored = first->GetAssetBundle();
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(GetCachingManager().IsVersionCached(core::string(url.c_str()), core::string("cached"), version));
    UnloadAssetBundle(*stored, true);
    const int hits = ServedHits("cached.bundle");
    EXPECT_EQ(hits - before, 1);

    DownloadHandlerAssetBundle* second = cachedHandler();
    EXPECT_EQ(Download("/cached.bundle", second).GetState(), kWebRequestDone);
    EXPECT_EQ(ServedHits("cached.bundle"), hits);
    ASSERT_NE(second->GetAssetBundle(), nullptr);
    ExpectAssetsLoad();
    UnloadAllAssetBundles(true);
    (void)GetCachingManager().ClearCache();
    GetCachingManager().Clear();
    unsetenv("XDG_CACHE_HOME");
    RemoveWebTestFolder(cacheHome);
}
