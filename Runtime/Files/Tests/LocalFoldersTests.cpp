/*
 * Checks which folders the Linux player and the plain POSIX file system report for user data,
 * configuration, cache and application content. Each case states its environment, starts a child
 * that applies it, and runs a body there that returns true when all paths match. The bodies return
 * bool instead of using EXPECT, because a failure recorded in the child would not reach the
 * parent's test result. The parent sees only the exit code and the output.
 */
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

// The per-user folders read the environment and are kept for the life of the process, so every
// case runs in a child process with its own environment.
namespace
{
// A null field means that the variable is removed, not that it is set to nothing. The struct keeps
// bare pointers, so the strings must live until the child has run.
struct Environment
{
    const char* home;
    const char* dataHome;
    const char* configHome;
    const char* cacheHome;
};

void Apply(const Environment& environment)
{
    const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
    // Must stay in the same order as names above, as the loop pairs the two arrays by index.
    const char* values[] = {environment.home, environment.dataHome, environment.configHome, environment.cacheHome};
    for (int i = 0; i < 4; ++i)
    {
        // Removing matters as much as setting: a child inherits its parent's environment, so a
        // variable of the machine running the tests could otherwise change the result.
        if (values[i])
            setenv(names[i], values[i], 1);
        else
            unsetenv(names[i]);
    }
}

// Runs the body in a child with the environment; the child reports mismatches on its output.
void ExpectInChild(const Environment& environment, const std::function<bool()>& body)
{
    ChildResult result = RunInChild([&] {
        Apply(environment);
        // True becomes exit code 0, the value the parent expects; a crash in the child also shows
        // up as a failure there.
        return body() ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Prints the difference before returning false. The callers join calls with &&, so only the first
// mismatch of a chain is printed.
bool Same(const core::string& actual, const char* expected)
{
    if (actual == expected)
        return true;
    fprintf(stderr, "got '%s', expected '%s'\n", actual.c_str(), expected);
    return false;
}
} // namespace

TEST(LinuxPlayerFolders, XdgVariablesWinOverHome)
{
    ExpectInChild({"/home/u", "/xdg/data", "/cfg", "/xdg/cache"}, [] {
        LinuxPlayerFileSystem handler;
        return Same(handler.GetUserConfigFolder(), "/cfg/tovan3d") && Same(handler.GetUserDataFolder(), "/xdg/data/tovan3d")
               && Same(handler.GetUserCacheFolder(), "/xdg/cache/tovan3d");
    });
}

TEST(LinuxPlayerFolders, HomeIsTheFallBack)
{
    ExpectInChild({"/home/u", nullptr, nullptr, nullptr}, [] {
        LinuxPlayerFileSystem handler;
        return Same(handler.GetUserDataFolder(), "/home/u/.local/share/tovan3d") && Same(handler.GetUserConfigFolder(), "/home/u/.config/tovan3d")
               && Same(handler.GetUserCacheFolder(), "/home/u/.cache/tovan3d");
    });
}

TEST(LinuxPlayerFolders, RelativeValuesAreIgnored)
{
    // "relative/data" has no leading slash, so it is passed over as if unset and the folder is
    // built from HOME.
    ExpectInChild({"/home/u", "relative/data", "", nullptr}, [] {
        LinuxPlayerFileSystem handler;
        return Same(handler.GetUserDataFolder(), "/home/u/.local/share/tovan3d") && Same(handler.GetUserConfigFolder(), "/home/u/.config/tovan3d");
    });
}

TEST(LinuxPlayerFolders, WithoutHomeTheFolderIsEmptyAndAskedAgain)
{
    ExpectInChild({nullptr, nullptr, nullptr, nullptr}, [] {
        LinuxPlayerFileSystem handler;
        LogCapture log;
        bool ok = Same(handler.GetUserCacheFolder(), "") && log.Count("Can't get home directory!") == 1;
        // The second call logs again, so the count goes from 1 to 2. A failed lookup is therefore
        // not kept, and the folder is found as soon as HOME is set.
        ok = ok && Same(handler.GetUserCacheFolder(), "") && log.Count("Can't get home directory!") == 2;
        setenv("HOME", "/late", 1);
        return ok && Same(handler.GetUserCacheFolder(), "/late/.cache/tovan3d");
    });
}

TEST(LinuxPlayerFolders, TheFirstAnswerIsKept)
{
    ExpectInChild({"/home/u", nullptr, "/cfg", nullptr}, [] {
        LinuxPlayerFileSystem first;
        bool ok = Same(first.GetUserConfigFolder(), "/cfg/tovan3d");
        setenv("XDG_CONFIG_HOME", "/other", 1);
        // A new object made after the change still gives "/cfg/tovan3d", so the answer is kept for
        // the process and not for each handler.
        LinuxPlayerFileSystem second;
        return ok && Same(first.GetUserConfigFolder(), "/cfg/tovan3d") && Same(second.GetUserConfigFolder(), "/cfg/tovan3d");
    });
}

TEST(LinuxPlayerFolders, ApplicationAndDataFolders)
{
    ExpectInChild({"/home/u", nullptr, nullptr, nullptr}, [] {
        FileSystem::SetApplicationPath("/games/run.x86_64");
        // The player takes its contents path from this getter. The POSIX handler does not: it
        // appends "Data" to the application's folder, which gives "/games/Data" instead of
        // "/games/run_Data".
        SetPlayerDataFolderGetter([] { return core::string("/games/run_Data"); });
        LinuxPlayerFileSystem player;
        PosixFileSystem posix;
        return Same(player.GetApplicationPath(), "/games/run.x86_64") && Same(player.GetApplicationFolder(), "/games")
               && Same(player.GetApplicationLaunchPath(), "/games/run.x86_64")
               && Same(player.GetApplicationContentsPath(), "/games/run_Data") && Same(player.GetManagedFolder(), "/games/run_Data/Managed")
               && Same(GetStreamingAssetsPath(), "/games/run_Data/StreamingAssets")
               && Same(posix.GetApplicationContentsPath(), "/games/Data") && Same(posix.GetManagedFolder(), "/games/Data/Managed");
    });
}

TEST(PosixFolders, ConfigurationFolderIsMadeUnderHome)
{
    TemporaryFolder home;
    // A named copy keeps the characters alive for the pointer stored in the environment below.
    std::string homePath = home.Path();
    ExpectInChild({homePath.c_str(), nullptr, nullptr, nullptr}, [&] {
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        FileSystem* fileSystem = CreateFileSystem();
        PosixFileSystem handler;
        std::string config = homePath + "/.config/tovan3d";
        // Only the last level is made: without ".config" there is nothing yet.
        bool ok = Same(handler.GetUserConfigFolder(), config.c_str());
        struct stat info;
        // The path is returned even though the directory could not be made, so a caller must not
        // take the answer as proof that it exists.
        ok = ok && stat(config.c_str(), &info) != 0;
        mkdir((homePath + "/.config").c_str(), 0755);
        // Once ".config" is there, the next request makes the last level, so the earlier failure
        // did not stop later attempts. Data and configuration share this folder, and 0700 leaves
        // it to the owner alone.
        ok = ok && Same(handler.GetUserDataFolder(), config.c_str()) && stat(config.c_str(), &info) == 0 && (info.st_mode & 0777) == 0700;
        ok = ok && Same(handler.GetUserCacheFolder(), (config + "/Caches").c_str()) && stat((config + "/Caches").c_str(), &info) == 0;
        (void)fileSystem;
        DestroyFileSystem();
        return ok;
    });
}
