/*
 * Checks the global preference functions against a real file. The tests prepare or inspect
 * global.prefs through a PrefsStore in the test process, and call the functions under test in a
 * child process whose XDG_CONFIG_HOME points into the temporary folder. What one side sees of the
 * other has therefore gone through the disk.
 */
#include "Platform/Linux/GlobalPrefs.h"
#include "Platform/Linux/PrefsStore.h"
#include "Platform/Linux/Tests/PlatformTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class GlobalPrefsTest : public PlatformDiskTest
{
protected:
    void SetUp() override
    {
        PlatformDiskTest::SetUp();
        mkdir(folder.Join("config").c_str(), 0700);
        mkdir(folder.Join("config/tovan3d").c_str(), 0700);
    }
    // Runs the body in a child whose configuration folder lies in the temporary folder.
    void ExpectInChild(const std::function<bool()>& body)
    {
        // The variable changes in the child alone, so the test process keeps its own configuration
        // folder. A true body becomes exit code 0.
        ChildResult result = RunInChild([&] {
            setenv("XDG_CONFIG_HOME", folder.Join("config").c_str(), 1);
            return body() ? 0 : 1;
        });
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
    std::string PrefsPath() const { return folder.Join("config/tovan3d/global.prefs"); }
};
}

TEST_F(GlobalPrefsTest, BooleansAreExactlyYesOrNo)
{
    PrefsStore store;
    store.SetString("capital", "Yes");
    store.SetString("lower", "yes");
    store.SetString("off", "no");
    ASSERT_EQ(store.WriteToFile(PrefsPath().c_str()), kPrefsWritten);
    ExpectInChild([] {
        // "Yes" gives back whichever default is passed, so it counts as neither value, while "yes"
        // beats the default false and "no" beats the default true.
        return !GetGlobalPrefsBool("capital", false) && GetGlobalPrefsBool("capital", true)
            && GetGlobalPrefsBool("lower", false) && !GetGlobalPrefsBool("off", true)
            && GetGlobalPrefsBool("missing", true) && GetGlobalPrefsValue("lower") == "yes";
    });
}

TEST_F(GlobalPrefsTest, SettingKeepsTheOtherKeysAndAMissingFileReadsEmpty)
{
    ExpectInChild([] {
        bool emptyAtFirst = GetGlobalPrefsValue("a").empty();
        SetGlobalPrefsValue("a", "1");
        SetGlobalPrefsBool("b", true);
        SetGlobalPrefsBool("a", false);
        return emptyAtFirst && GetGlobalPrefsValue("a") == "no" && GetGlobalPrefsBool("b", false);
    });
    PrefsStore store;
    ASSERT_TRUE(store.LoadFromFile(PrefsPath().c_str()));
    EXPECT_EQ(store.GetString("b", ""), "yes");
}

TEST_F(GlobalPrefsTest, AFailedWriteKeepsTheOldFile)
{
    PrefsStore store;
    store.SetString("kept", "yes");
    ASSERT_EQ(store.WriteToFile(PrefsPath().c_str()), kPrefsWritten);
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind this user";
    // Without write permission no new file can be made in the folder. The mode is put back after
    // the child, because the folder could not be emptied otherwise.
    chmod(folder.Join("config/tovan3d").c_str(), 0500);
    ExpectInChild([] {
        SetGlobalPrefsValue("new", "yes");
        return GetGlobalPrefsBool("kept", false) && GetGlobalPrefsValue("new").empty();
    });
    chmod(folder.Join("config/tovan3d").c_str(), 0700);
}
