/*
 * Checks PlayerPrefs from the game's calls down to the file on disk. Each test starts one or more
 * child processes, which set the configuration folder, run the runtime initialisers and then use
 * the store. A second child stands for a restart of the game: it shares nothing with the first but
 * the disk. The company and product names come from FakePlayerSettings, and when these are
 * installed matters, because they choose the prefs folder.
 */
#include "Platform/Linux/PlayerPrefs.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "Platform/Linux/Tests/PlatformTestSupport.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Testing/ChildProcess.h"

// The store, its loaded folder and the cached prefs folder are process-wide: each case runs its
// process-wide steps in child processes.
namespace
{
core::string PrefsText(const char* text) { return core::string(text); }

class PlayerPrefsTest : public PlatformDiskTest
{
protected:
    void SetUp() override
    {
        PlatformDiskTest::SetUp();
        configHome = folder.Join("config");
    }
    // Runs the body in a child with the configuration folder set and the store initialised.
    ChildResult InChild(const std::function<bool()>& body)
    {
        return RunInChild([&] {
            // Set before the initialisers run, so that nothing started by them can see the user's
            // real configuration folder.
            setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
            RegisterRuntimeInitializeAndCleanup::RunInitializers();
            return body() ? 0 : 1;
        });
    }
    // The folder names are cleaned forms of the settings used below: the closing dot of "My Co."
    // and the colon of "Game:1" each become an underscore.
    std::string PrefsFile() const { return configHome + "/tovan3d/My Co_/Game_1/prefs"; }

    std::string configHome;
};
} // namespace

TEST_F(PlayerPrefsTest, SyncWritesTheGamesFileAndANewProcessReadsItBack)
{
    ChildResult writer = InChild([] {
        FakePlayerSettings settings("My Co.", "Game:1");
        PlayerPrefs::Sync(); // loads: there is nothing yet
        PlayerPrefs::SetFloat(PrefsText("a"), 0.5f);
        PlayerPrefs::SetInt(PrefsText("b"), 5);
        // The key holds characters that have a meaning in XML, and a tab. They must be escaped in
        // the file and come back unchanged in the reader. The value "hi" is stored as Base64,
        // "aGk=".
        PlayerPrefs::SetString(PrefsText("k<&\"\t"), PrefsText("hi"));
        PlayerPrefs::Sync();
        return true;
    });
    ASSERT_EQ(writer.exitCode, 0) << writer.output;
    EXPECT_EQ(ReadFileText(PrefsFile()),
              "<tovan_prefs version_major=\"1\" version_minor=\"1\">\n"
              "\t<pref name=\"a\" type=\"float\">0.5</pref>\n"
              "\t<pref name=\"b\" type=\"int\">5</pref>\n"
              "\t<pref name=\"k&lt;&amp;&quot;&#x09;\" type=\"string\">aGk=</pref>\n"
              "</tovan_prefs>");
    ChildResult reader = InChild([] {
        FakePlayerSettings settings("My Co.", "Game:1");
        PlayerPrefs::Sync();
        return PlayerPrefs::GetFloat(PrefsText("a"), 0) == 0.5f && PlayerPrefs::GetInt(PrefsText("b"), 0) == 5
               && PlayerPrefs::GetString(PrefsText("k<&\"\t"), PrefsText("")) == "hi";
    });
    EXPECT_EQ(reader.exitCode, 0) << reader.output;
}

TEST_F(PlayerPrefsTest, AnEarlySetDoesNotWipeTheSavedPrefs)
{
    ASSERT_EQ(InChild([] {
        FakePlayerSettings settings("My Co.", "Game:1");
        PlayerPrefs::SetInt(PrefsText("saved"), 1);
        PlayerPrefs::SetInt(PrefsText("Screenmanager Is Fullscreen mode"), 0);
        PlayerPrefs::Sync();
        return true;
    }).exitCode, 0);
    // Start-up stores the full-screen option before its first Sync: the store is dirty then.
    ChildResult restart = InChild([] {
        // The order matters: the value is set before the settings exist and before any Sync. The
        // file holds saved = 1 and full-screen = 0, so the first Sync has to merge: saved comes
        // from the file, while the value 1 set here wins over the file's 0. Both must then be in
        // the written file.
        PlayerPrefs::SetInt(PrefsText("Screenmanager Is Fullscreen mode"), 1);
        FakePlayerSettings settings("My Co.", "Game:1");
        PlayerPrefs::Sync();
        return PlayerPrefs::GetInt(PrefsText("saved"), 0) == 1 && PlayerPrefs::GetInt(PrefsText("Screenmanager Is Fullscreen mode"), 0) == 1;
    });
    EXPECT_EQ(restart.exitCode, 0) << restart.output;
    EXPECT_NE(ReadFileText(PrefsFile()).find("\"saved\" type=\"int\">1<"), std::string::npos);
    EXPECT_NE(ReadFileText(PrefsFile()).find("\"Screenmanager Is Fullscreen mode\" type=\"int\">1<"), std::string::npos);
}

TEST_F(PlayerPrefsTest, ACleanStoreReadsWhatAnotherProcessWrote)
{
    ChildResult result = InChild([this] {
        FakePlayerSettings settings("My Co.", "Game:1");
        PlayerPrefs::Sync();
        // Plays the other process by changing the file behind the store's back. Nothing was set
        // since the last Sync, so the next one has no changes to write and takes the file's
        // content.
        folder.WriteFile("config/tovan3d/My Co_/Game_1/prefs",
                         "<tovan_prefs version_major=\"1\" version_minor=\"1\"><pref name=\"other\" type=\"int\">4</pref></tovan_prefs>");
        PlayerPrefs::Sync();
        return PlayerPrefs::GetInt(PrefsText("other"), 0) == 4;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(PlayerPrefsTest, WithoutAConfigurationFolderNothingIsSynchronised)
{
    ChildResult result = RunInChild([] {
        // RunInChild is used directly because InChild would set XDG_CONFIG_HOME. HOME has to go
        // too, being the other place a configuration folder can be found from.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("HOME");
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        PlayerPrefs::SetInt(PrefsText("a"), 1);
        PlayerPrefs::Sync();
        // The value set must still be readable from memory although it could not be saved. The
        // conditions are joined first, then turned into an exit code.
        return GetPrefsFolder().empty() && PlayerPrefs::GetInt(PrefsText("a"), 0) == 1 ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Unable to synchronize player prefs\n"), std::string::npos) << result.output;
}

TEST_F(PlayerPrefsTest, TheUnknownFolderIsNeverKept)
{
    ChildResult result = InChild([this] {
        // Asked before any settings are known, this gives unknown/unknown. That answer must not be
        // cached, or the game would stay in the wrong folder once its names are known.
        core::string early = GetPrefsFolder();
        FakePlayerSettings settings("A/B:", "C.");
        core::string loaded = GetPrefsFolder();
        // With the settings gone again, only a cached folder can still give A_B_/C_.
        SetPlayerSettingsNamesFunction(nullptr);
        core::string later = GetPrefsFolder();
        std::string base = configHome + "/tovan3d/";
        return early == (base + "unknown/unknown").c_str() && loaded == (base + "A_B_/C_").c_str() && later == loaded;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("PlayerPrefs - Creating folder: "), std::string::npos);
    struct stat info;
    // The early call also created its folder on disk, which stays visible here after the child has
    // ended.
    EXPECT_EQ(stat((configHome + "/tovan3d/unknown/unknown").c_str(), &info), 0);
}

TEST_F(PlayerPrefsTest, NamesWithNothingValidBecomeUnknown)
{
    ChildResult result = InChild([this] {
        FakePlayerSettings settings("con", "");
        core::string folder = GetPrefsFolder();
        return folder == (configHome + "/tovan3d/unknown/unknown").c_str() ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
