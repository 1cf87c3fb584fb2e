/*
 * Checks ScreenManager through a fake platform whose size, cursor and lock state are plain fields.
 * A test queues requests, applies them, and then reads which mode switches and cursor calls
 * reached the overrides. Size and full-screen requests wait until ApplyPendingResolution or
 * ApplyRequestedResolution turns them into one SetResolutionImmediate call. The display table and
 * the factory are process-wide, so the tests that install them put empty ones back at the end.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A platform that records every mode switch and cursor call.
class RecordingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    // The rate of 75 differs from the 60 used in the requests, so a test can tell a kept rate from
    // a requested one.
    Resolution GetCurrentResolution() const override { return {width, height, 75}; }
    bool SetResolutionImmediate(int w, int h, bool fullScreen, int refreshRate) override
    {
        // Recorded before the refusal check, so a refused switch still shows up here while width
        // and height keep their old values.
        switches.push_back({w, h, refreshRate});
        switchedFullScreen = fullScreen;
        if (refuse)
            return false;
        width = w;
        height = h;
        // The base class learns the new state here; a refused switch returns earlier and leaves it
        // unchanged.
        SetFullscreenState(fullScreen);
        return true;
    }
    bool GetShowCursor() const override { return shown; }
    void SetShowCursor(bool show) override { calls.push_back(show ? "show" : "hide"); shown = show; }
    int GetLockCursor() const override { return lock; }
    void SetLockCursor(int mode) override { calls.push_back("lock " + std::to_string(mode)); lock = mode; }

    int width = 800;
    int height = 600;
    bool refuse = false;
    bool shown = true;
    int lock = 0;
    bool switchedFullScreen = false;
    std::vector<Resolution> switches;
    std::vector<std::string> calls;
};

dynamic_array<Resolution> Modes()
{
    dynamic_array<Resolution> modes;
    modes.push_back({640, 480, 60});
    modes.push_back({800, 600, 60});
    modes.push_back({1024, 768, 60});
    return modes;
}

TEST(ScreenManagerTest, FindClosestResolution)
{
    EXPECT_EQ(ScreenManager::FindClosestResolution(Modes(), 820, 590), 1);
    // 720 x 540 lies 80 by 60 away from both 640 x 480 and 800 x 600; the earlier entry is
    // expected to win.
    EXPECT_EQ(ScreenManager::FindClosestResolution(Modes(), 720, 540), 0);
    EXPECT_EQ(ScreenManager::FindClosestResolution(Modes(), 5000, 5000), 2);
    // An empty list has no index to return, so callers must be ready for -1.
    EXPECT_EQ(ScreenManager::FindClosestResolution(dynamic_array<Resolution>(), 1, 1), -1);
}

TEST(ScreenManagerTest, FullScreenRequestAloneKeepsSizeAndRefreshRate)
{
    RecordingScreen screen;
    EXPECT_FALSE(screen.ApplyPendingResolution());
    EXPECT_TRUE(screen.switches.empty());

    screen.RequestSetFullscreen(true);
    EXPECT_TRUE(screen.GetRequestedOrCurrentFullscreen());
    // The request is visible as requested, but the actual state changes only once it is applied.
    EXPECT_FALSE(screen.IsFullscreen());
    EXPECT_TRUE(screen.ApplyPendingResolution());
    ASSERT_EQ(screen.switches.size(), 1u);
    EXPECT_EQ(screen.switches[0].width, 800);
    EXPECT_EQ(screen.switches[0].height, 600);
    // The request named no rate, so 75 must come from GetCurrentResolution.
    EXPECT_EQ(screen.switches[0].refreshRate, 75);
    EXPECT_TRUE(screen.IsFullscreen());
    EXPECT_FALSE(screen.HasPendingRequest());
}

TEST(ScreenManagerTest, RequestsOfOneFrameApplyAsOneChange)
{
    RecordingScreen screen;
    screen.RequestResolution(1024, 768, false, 60);
    // This second request changes the full-screen flag and must keep the 1024 x 768 asked for just
    // before.
    screen.RequestSetFullscreen(true);
    EXPECT_TRUE(screen.ApplyPendingResolution());
    ASSERT_EQ(screen.switches.size(), 1u);
    EXPECT_EQ(screen.switches[0].width, 1024);
    EXPECT_TRUE(screen.switchedFullScreen);
    EXPECT_FALSE(screen.ApplyPendingResolution());
}

TEST(ScreenManagerTest, RefusedSwitchIsLoggedAndStillCountsAsApplied)
{
    RecordingScreen screen;
    screen.refuse = true;
    screen.RequestResolution(1024, 768, true, 60);
    LogCapture log;
    // True means that a request was consumed, not that the platform accepted it. The request is
    // gone afterwards, so a refused mode is not tried again on the next apply.
    EXPECT_TRUE(screen.ApplyPendingResolution());
    EXPECT_TRUE(log.Contains("refused the resolution 1024 x 768"));
    EXPECT_FALSE(screen.HasPendingRequest());
}

TEST(ScreenManagerTest, CurrentResolutionRequestIsComplete)
{
    RecordingScreen screen;
    screen.ReapplyResolution();
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    ASSERT_EQ(screen.switches.size(), 1u);
    EXPECT_EQ(screen.switches[0].width, 800);
    EXPECT_EQ(screen.switches[0].refreshRate, 75);
}

TEST(ScreenManagerTest, LosingFocusUnlocksTheCursorUntilTheGameAsksAgain)
{
    RecordingScreen screen;
    screen.SetLockCursor(kCursorLocked);
    screen.SetIsFocused(false);
    EXPECT_EQ(screen.lock, kCursorLockNone);
    EXPECT_FALSE(screen.GetAllowCursorLock());
    screen.SetIsFocused(true);
    // Regaining focus does not bring the old lock back; the game has to ask for it again.
    EXPECT_EQ(screen.lock, kCursorLockNone);
    EXPECT_TRUE(screen.GetIsFocused());
}

TEST(ScreenManagerTest, CursorEnteringTheWindowReshowsAnUnlockedVisibleCursor)
{
    RecordingScreen screen;
    screen.SetCursorInsideWindow(true);
    EXPECT_TRUE(screen.GetCursorInsideWindow());
    EXPECT_EQ(screen.calls, std::vector<std::string>{"show"});
    screen.calls.clear();
    // Set directly rather than through SetLockCursor, which would add an entry to calls.
    screen.lock = kCursorLocked;
    screen.SetCursorInsideWindow(false);
    EXPECT_TRUE(screen.calls.empty());
}

TEST(ScreenManagerTest, OrientationBits)
{
    RecordingScreen screen;
    screen.SetAllowedOrientation(kAutorotateLandscapeLeft, true);
    screen.SetAllowedOrientation(kAutorotatePortrait, true);
    screen.SetAllowedOrientation(kAutorotatePortrait, false);
    EXPECT_TRUE(screen.IsOrientationAllowed(kAutorotateLandscapeLeft));
    EXPECT_FALSE(screen.IsOrientationAllowed(kAutorotatePortrait));
    screen.SetRequestedOrientation(3);
    EXPECT_EQ(screen.GetRequestedOrientation(), 3);
    // The requested orientation is kept apart from the reported one, which stays at 1.
    EXPECT_EQ(screen.GetScreenOrientation(), 1);
}

int TwoDisplays()
{
    return 2;
}

bool DisplaySize(int display, int* width, int* height)
{
    if (display < 0 || display >= 2)
        return false;
    *width = 1920;
    *height = 1080;
    return true;
}

TEST(ScreenManagerTest, DisplayRectOfAMissingDisplayIsEmpty)
{
    RecordingScreen screen;
    SetScreenDisplayTable({&TwoDisplays, &DisplaySize});
    // Display 0 reports the screen's own 800 x 600, although the table would answer 1920 x 1080
    // for it.
    EXPECT_EQ(screen.GetDisplayRect(0), Rectf(0, 0, 800, 600));
    EXPECT_EQ(screen.GetDisplayRect(1), Rectf(0, 0, 1920, 1080));
    EXPECT_EQ(screen.GetDisplayRect(2), Rectf());
    EXPECT_EQ(screen.GetDisplayRect(-1), Rectf());
    SetScreenDisplayTable({});
    // With an empty table, display 1 is missing as well and gives an empty rectangle.
    EXPECT_EQ(screen.GetDisplayRect(1), Rectf());
}

ScreenManager* CreateRecordingScreen()
{
    return new RecordingScreen();
}

void DestroyRecordingScreen(ScreenManager* screen)
{
    delete screen;
}

TEST(ScreenManagerTest, GlobalInstanceComesFromThePlatformFactory)
{
    {
        LogCapture log;
        // An empty factory must make creation fail and leave the global pointer null.
        SetScreenManagerFactory({});
        EXPECT_FALSE(CreateScreenManager());
        EXPECT_EQ(GetScreenManagerPtr(), nullptr);
    }
    SetScreenManagerFactory({&CreateRecordingScreen, &DestroyRecordingScreen});
    ASSERT_TRUE(CreateScreenManager());
    EXPECT_EQ(GetScreenManager().GetWidth(), 800);
    // The instance was made by the factory's create function, so it has to be released while the
    // matching destroy function is still installed.
    ReleaseScreenManager();
    EXPECT_EQ(GetScreenManagerPtr(), nullptr);
    SetScreenManagerFactory({});
}
}
