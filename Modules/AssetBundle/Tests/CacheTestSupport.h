#pragma once
// Cache tests run in a child process with XDG_CACHE_HOME at a fresh folder, the player's file
// system and a clock the test sets, so that the cached per-user folder and the handle counter
// start untouched.
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace cachetest
{
const int64_t kNow = 1000000000;

// The cache's index scan reads the clock on its own thread while a test moves it.
inline std::atomic<int64_t>& FakeNow()
{
    static std::atomic<int64_t> now{1000000000};
    return now;
}

inline int64_t FakeClock()
{
    return FakeNow().load();
}

// The body answers whether every check held; failures say why on the child's output.
inline void RunWithCacheHome(const std::function<bool(const std::string& home)>& body)
{
    TemporaryFolder folder;
    std::string home = folder.Path();
    ChildResult result = RunInChild([&] {
        setenv("XDG_CACHE_HOME", home.c_str(), 1);
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        SetCacheClock(&FakeClock);
        bool ok = body(home);
        DestroyFileSystem();
        return ok ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

inline bool Check(bool condition, const char* what)
{
    if (!condition)
        fprintf(stderr, "failed: %s\n", what);
    return condition;
}
} // namespace cachetest

#define CACHE_CHECK(condition) ok = cachetest::Check((condition), #condition) && ok
