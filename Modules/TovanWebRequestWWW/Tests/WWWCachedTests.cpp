// The cached legacy download against the loopback server with a temporary bundle cache: a first
// download stored and loaded back from the cache, a second served by the cache alone, and a
// server answering a bad bundle.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include "Modules/TovanWebRequestWWW/WWWCached.h"
#include "Modules/TovanWebRequestWWW/Tests/WWWTestSupport.h"
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Testing/LogCapture.h"

using namespace wwwtests;

namespace
{
std::vector<std::string> s_Console;

bool RecordConsole(int32_t type, const char* format, va_list args)
{
    if (type == kLogOutputConsole)
    {
        char text[1024];
        vsnprintf(text, sizeof(text), format, args);
        s_Console.push_back(text);
    }
    return true;
}

class CachedDownload : public BundleTest
{
protected:
    void SetUp() override
    {
        cacheHome = MakeWebTestFolder();
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        BundleTest::SetUp();
        // The caching manager lives for the process: each test gives it this test's cache folder.
        GetCachingManager().Initialize();
        for (int i = 0; i < 1000 && !GetCachingManager().IsReady(); ++i)
            Thread::Sleep(0.01);
        ASSERT_TRUE(GetCachingManager().IsReady());
        s_Console.clear();
        SetLogOutputHook(&RecordConsole);
    }
    void TearDown() override
    {
        SetLogOutputHook(nullptr);
        UnloadAllAssetBundles(true);
        (void)GetCachingManager().ClearCache();
        GetPreloadManager().Stop();
        // Its records' index threads end with them.
        GetCachingManager().Clear();
        BundleTest::TearDown();
        RemoveWebTestFolder(cacheHome);
    }
    // Polls as a frame would, integrating finished loads; false when not done within the bound.
    static bool WaitDone(WWW& www)
    {
        for (int i = 0; i < 30000; ++i)
        {
            if (www.IsDone())
                return true;
            GetPreloadManager().UpdatePreloading();
            UpdateWebStreams();
            Thread::Sleep(0.001);
        }
        return false;
    }
    WWWCacheEntry Entry(const char* name) const
    {
        WWWCacheEntry entry;
        entry.name = name;
        entry.hash.SetWord64(0, 0x5eedull);
        return entry;
    }
    std::string cacheHome;
};
}

TEST_F(CachedDownload, AMissingVersionIsDownloadedStoredAndThenServedByTheCache)
{
    // A name of its own: the legacy download tests of this program fetch "b.bundle" too.
    WriteServedFile("versioned.bundle", PackBundle(20000));
    // The server counts for the whole program: what earlier runs of this test fetched stays counted.
    const int before = ServedHits("versioned.bundle");
    const std::string url = Url("/versioned.bundle");
    WWWCached* first = CreateWWWCached(url.c_str(), Entry("b"), 0);
    ASSERT_TRUE(WaitDone(*first));
    EXPECT_TRUE(first->GetError().empty()) << first->GetError().c_str();
    EXPECT_EQ(s_Console, (std::vector<std::string>{"starting www download: " + url + "\n", "loading from cache: " + url + "\n"}));
    AssetBundle* bundle = first->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    ExpectAssetsLoad();
    UnloadAssetBundle(*bundle, true);
    first->Release();
    EXPECT_EQ(ServedHits("versioned.bundle") - before, 1);

    s_Console.clear();
    WWWCached* second = CreateWWWCached(url.c_str(), Entry("b"), 0);
    ASSERT_TRUE(WaitDone(*second));
    EXPECT_TRUE(s_Console.empty());
    EXPECT_EQ(second->GetProgress(), 1.0f);
    EXPECT_GT(second->GetSize(), 0u);
    {
        LogCapture log;
        EXPECT_EQ(second->GetData(), nullptr);
        EXPECT_EQ(log.Count("WWWCached data can only be accessed using the assetBundle property!"), 1u) << log.All();
    }
    ASSERT_NE(second->GetAssetBundle(), nullptr);
    EXPECT_EQ(ServedHits("versioned.bundle") - before, 1);
    second->Release();
}

TEST_F(CachedDownload, AServerAnsweringABadBundleEndsTheDownloadWithItsError)
{
    std::string bytes = PackBundle(0);
    for (size_t i = 72; i < 136 && i < bytes.size(); ++i)
        bytes[i] = char(0xFF);
    WriteServedFile("bad.bundle", bytes);
    const int before = ServedHits("bad.bundle");
    LogCapture log;
    WWWCached* www = CreateWWWCached(Url("/bad.bundle").c_str(), Entry("bad"), 0);
    ASSERT_TRUE(WaitDone(*www));
    EXPECT_FALSE(www->GetError().empty());
    EXPECT_LE(ServedHits("bad.bundle") - before, 2);
    EXPECT_EQ(www->GetAssetBundle(), nullptr);
    www->Release();
}
