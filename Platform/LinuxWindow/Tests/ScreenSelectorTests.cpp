#include "Platform/LinuxWindow/ScreenSelector.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/LinuxWindow/Tests/WindowTestSupport.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Testing/Input/InputTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

using namespace windowtests;

namespace
{
std::string s_SelectorDataFolder;
core::string SelectorDataFolder()
{
    return core::string(s_SelectorDataFolder.c_str());
}

const char* const kNoOption[] = {"player"};
const char* const kShowOption[] = {"player", "-show-screen-selector"};

// The data folder is a temporary one whose "Plugins" is the built plug-in folder of a variant.
class SelectorTest : public inputtests::InputManagerTest
{
protected:
    void SetUp() override
    {
        inputtests::InputManagerTest::SetUp();
        PlayerPrefs::DeleteAll();
        AddDisplay(scoped.fake, "Fake 0", 0, 0, 1920, 1080);
        settings = NewObject<PlayerSettings>();
        settings->Reset();
        settings->productName = "Game";
        settings->defaultScreenWidth = 1024;
        settings->defaultScreenHeight = 768;
        settings->defaultIsFullScreen = false;
        settings->displayResolutionDialog = 1;
        SetManagerInContext(kPlayerSettingsSlot, settings);
        quality = NewObject<QualitySettings>();
        quality->Reset();
        SetManagerInContext(kQualitySettingsSlot, quality);
        s_SelectorDataFolder = folder.Path();
        SetPlayerDataFolderGetter(&SelectorDataFolder);
        ParseCommandLine(1, kNoOption);
        input->GetAxes().clear();
        InputAxis jump("Jump");
        jump.MakeButton('j', 0);
        input->GetAxes().push_back(jump);
    }
    void TearDown() override
    {
        ReleaseScreenSelectorLists();
        ParseCommandLine(1, kNoOption);
        SetPlayerDataFolderGetter(nullptr);
        SetManagerInContext(kQualitySettingsSlot, nullptr);
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        DestroySingleObject(quality);
        DestroySingleObject(settings);
        PlayerPrefs::DeleteAll();
        inputtests::InputManagerTest::TearDown();
    }
    void UsePlugin(const char* variant, const char* script)
    {
        std::string plugins = std::string(SELECTOR_PLUGIN_DATA) + variant + "/Plugins";
        ASSERT_EQ(symlink(plugins.c_str(), folder.Join("Plugins").c_str()), 0);
        std::ofstream(folder.Join("selector-script.txt")) << script;
    }
    std::string Log()
    {
        std::ifstream in(folder.Join("selector-log.txt"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TemporaryFolder folder;
    ScopedFakeWindowSystem scoped;
    PlayerSettings* settings = nullptr;
    QualitySettings* quality = nullptr;
};

TEST_F(SelectorTest, DialogReadsAndWritesThePrefsThroughItsCallbacks)
{
    UsePlugin("Complete",
              "saved-resolution\n"
              "saved-display\n"
              "display-resolutions -1\n"
              "display-resolutions 1\n"
              "save-resolution 1000 700 1\n"
              "saved-resolution\n"
              "save-resolution 1280 720 1\n"
              "quality-names\n"
              "save-quality 2\n"
              "saved-quality\n"
              "row 0\n"
              "row 1\n");
    EXPECT_TRUE(ShowScreenSelector());
    std::string log = Log();
    std::string data = folder.Path();
    EXPECT_NE(log.find("title [Game Configuration]\n"), std::string::npos) << log;
    EXPECT_NE(log.find("icon [" + data + "/Resources/TovanPlayer.png]\n"), std::string::npos) << log;
    EXPECT_NE(log.find("banner [" + data + "/ScreenSelector.png]\n"), std::string::npos) << log;
    EXPECT_NE(log.find("saved-resolution 1024 768 1\nsaved-display 0\n"), std::string::npos) << log;
    // Indices the player does not list answer empty lists.
    EXPECT_NE(log.find("display-resolutions -1:\ndisplay-resolutions 1:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("saved-resolution 960 720 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("saved-quality 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("row 0 [Jump]"), std::string::npos) << log;
    EXPECT_NE(log.find("row 1 [] [] []"), std::string::npos) << log;
    EXPECT_EQ(PlayerPrefs::GetInt(core::string("Screenmanager Resolution Width"), 0), 1280);
    EXPECT_EQ(PlayerPrefs::GetInt(core::string("Screenmanager Resolution Height"), 0), 720);
    EXPECT_EQ(PlayerPrefs::GetInt(core::string("Screenmanager Is Fullscreen mode"), -1), 0);

    ScreenSelectorSequence<ScreenSelectorResolution>* list = GetDisplayResolutions(0);
    ASSERT_NE(list->first, list->last);
    for (ScreenSelectorResolution* r = list->first; r != list->last; ++r)
        EXPECT_TRUE(r->width <= 1920 && r->height <= 1080);
}

TEST_F(SelectorTest, QualityNamesAreCopiesOfTheLevels)
{
    ScreenSelectorSequence<char*>* names = GetQualityLevelNames();
    ASSERT_EQ(names->last - names->first, quality->GetLevelCount());
    for (int32_t i = 0; i < quality->GetLevelCount(); ++i)
        EXPECT_STREQ(names->first[i], quality->GetLevel(i).name.c_str());
    SaveQualityLevel(1);
    EXPECT_EQ(names->first, names->last);
}

TEST_F(SelectorTest, SavedPrefsBindTheAxesOnlyWhenTheDialogIsShown)
{
    PlayerPrefs::SetString(core::string("__Input Key PosJump"), core::string("space"));
    struct Case
    {
        int32_t mode;
        bool option;
        bool shown;
    };
    const Case cases[] = {{0, false, false}, {0, true, false}, {2, false, false}, {3, true, false}, {2, true, true}};
    UsePlugin("Complete", "");
    for (const Case& c : cases)
    {
        unlink(folder.Join("selector-log.txt").c_str());
        settings->displayResolutionDialog = c.mode;
        ParseCommandLine(c.option ? 2 : 1, c.option ? kShowOption : kNoOption);
        EXPECT_TRUE(ShowScreenSelector());
        EXPECT_EQ(access(folder.Join("selector-log.txt").c_str(), F_OK) == 0, c.shown) << c.mode << c.option;
        EXPECT_EQ(input->GetAxes()[0].positiveButton, c.shown ? 32 : 'j') << c.mode << c.option;
    }
}

TEST_F(SelectorTest, MissingPluginOrEntryPointIsReportedAndStartUpGoesOn)
{
    ConsoleCapture console;
    EXPECT_TRUE(ShowScreenSelector());
    std::string path = folder.Join("Plugins/x86_64/ScreenSelector.so");
    EXPECT_EQ(console.Text().rfind("Error loading " + path + ": ", 0), 0u) << console.Text();
    EXPECT_NE(console.Text().find("No such file"), std::string::npos) << console.Text();

    console.Clear();
    UsePlugin("NoWindow", "");
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(console.Text().rfind("Error looking up LoadScreenSelectorWindow: ", 0), 0u) << console.Text();
    EXPECT_EQ(PlayerPrefs::HasKey(core::string("Screenmanager Resolution Width")), false);
}
} // namespace
