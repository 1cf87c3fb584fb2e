/*
 * Checks how native plug-ins are preloaded from the player's Plugins folder and how a plug-in name
 * becomes a path. The fixture points the data folder getter at a folder on disk, and the tests
 * fill it with built plug-ins or dummy files. Preloading runs in child processes, so the libraries
 * it loads never enter the test process and the printed report can be compared whole.
 */
#include "Platform/Linux/NativePlugins.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Platform/Linux/Tests/PlatformTestSupport.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The getter is a plain function without user data, so the fixture hands it the folder through
// this variable.
std::string s_DataFolder;
core::string DataFolder() { return core::string(s_DataFolder.c_str()); }

class NativePluginsTest : public PlatformDiskTest
{
protected:
    void SetUp() override
    {
        PlatformDiskTest::SetUp();
        // A data folder whose own name looks like a versioned library.
        s_DataFolder = folder.Join("Game.so.1_Data");
        SetPlayerDataFolderGetter(&DataFolder);
    }
    void TearDown() override
    {
        SetPlayerDataFolderGetter(nullptr);
        PlatformDiskTest::TearDown();
    }
    std::string Plugins(const std::string& relative) const { return "Game.so.1_Data/Plugins/" + relative; }
    void CopyPlugin(const char* built, const std::string& relative) const
    {
        // The built library may be stored under another name or subfolder, so one plug-in can play
        // several parts.
        folder.WriteFile(Plugins(relative), ReadFileText(std::string(TOVAN_TEST_PLUGIN_FOLDER) + "/" + built));
    }
    std::string Absolute(const std::string& relative) const { return folder.Join(Plugins(relative)); }
};
} // namespace

TEST_F(NativePluginsTest, PreloadsInDependencyOrderAndListsWhatNeverLoads)
{
    // libfoo.so is plug-in B under another name. Plug-in A calls a function of B, so it can load
    // only after a copy of B has.
    CopyPlugin("libB.so", "x86_64/libfoo.so");
    CopyPlugin("libA.so", "libA.so");
    CopyPlugin("libB.so", "libB.so");
    // Only the file name decides what is a candidate. This one contains ".so." and is tried, fails
    // and is reported; the two meta files, the upper-case ending, the plain text file and the
    // folder d.so leave no line in the report. One failed plug-in still lets the call return true.
    folder.WriteFile(Plugins("notes.so.txt"), "not a library");
    folder.WriteFile(Plugins("libfoo.so.meta"), "meta");
    folder.WriteFile(Plugins("libfoo.so.1.META"), "meta");
    folder.WriteFile(Plugins("libfoo.SO"), "wrong case");
    folder.WriteFile(Plugins("readme.txt"), "no candidate, though the data folder's name holds .so.");
    ASSERT_EQ(mkdir(Absolute("d.so").c_str(), 0755), 0);
    ChildResult result = RunInChild([] { return PreloadNativePlugins() ? 0 : 1; });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output,
              "Preloaded 'libB.so'\n"
              "Preloaded 'libfoo.so'\n"
              "Preloaded 'libA.so'\n"
              "Unable to preload the following plugins:\n"
              "\tnotes.so.txt\n");
}

TEST_F(NativePluginsTest, MissingOrEmptyFoldersLoadNothing)
{
    // The exit codes are turned round here: 0 means that the call returned false, as it does when
    // nothing was loaded.
    ChildResult missing = RunInChild([] { return PreloadNativePlugins() ? 1 : 0; });
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(missing.output, "");
    ASSERT_EQ(mkdir(folder.Join("Game.so.1_Data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.Join("Game.so.1_Data/Plugins").c_str(), 0755), 0);
    ChildResult empty = RunInChild([] { return PreloadNativePlugins() ? 1 : 0; });
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.output, "");
}

TEST_F(NativePluginsTest, FindsPluginsByNameInsideThePluginsFolderOnly)
{
    folder.WriteFile(Plugins("x86_64/libfoo.so"), "");
    folder.WriteFile(Plugins("libbar.so"), "");
    folder.WriteFile(Plugins("sub/libbaz.so"), "");
    folder.WriteFile("outside/libevil.so", "");
    // The target library exists, so "linked/evil" can only be refused for where it really lies.
    ASSERT_EQ(symlink(folder.Join("outside").c_str(), Absolute("linked").c_str()), 0);
    LogCapture log;
    EXPECT_STREQ(FindNativePluginPath("foo").c_str(), Absolute("x86_64/libfoo.so").c_str());
    EXPECT_STREQ(FindNativePluginPath("bar").c_str(), Absolute("libbar.so").c_str());
    EXPECT_STREQ(FindNativePluginPath("sub/baz").c_str(), Absolute("sub/libbaz.so").c_str());
    // Nothing is stripped from the name; a bare name goes to the system's search path.
    EXPECT_STREQ(FindNativePluginPath("libfoo.so").c_str(), "libfoo.so");
    EXPECT_STREQ(FindNativePluginPath("m").c_str(), "m");
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u);
    // A name with a folder part must resolve to a file inside Plugins. These five do not, so each
    // gives an empty path and one error, hence the count of 5 below.
    for (const char* hostile : {"../x", "sub/../../x", "/tmp/x", "linked/evil", "missing/x"})
        EXPECT_STREQ(FindNativePluginPath(hostile).c_str(), "") << hostile;
    EXPECT_EQ(log.CountOfType(kLogTypeError), 5u);
}

TEST(NativePlugins, BuildPluginLibraryPath)
{
    struct Case { const char* name; const char* folder; const char* expected; };
    // "lib" goes before the last part of the name and ".so" after it, even when the name has them
    // already. A closing slash on the folder is not doubled, and an empty folder adds no slash.
    const Case cases[] = {
        {"foo", "/p", "/p/libfoo.so"},
        {"sub/foo", "/p", "/p/sub/libfoo.so"},
        {"libfoo.so", "/p/", "/p/liblibfoo.so.so"},
        {"foo", "", "libfoo.so"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(BuildPluginLibraryPath(core::string(c.name), core::string(c.folder)).c_str(), c.expected) << c.name;
}
