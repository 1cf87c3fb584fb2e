/*
 * Runs ScreenManagerLinux against a fake window system and a recording graphics device, and checks
 * the sizes, window calls, surfaces, preferences and log lines that follow. Tests that need a
 * window call Initialize first, then request a resolution or call the window event handlers
 * directly, as no event loop runs here. Resolution notices reach a plain function, so they gather
 * in a file-level list that the fixture empties before each test.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <vector>
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/LinuxWindow/Tests/WindowTestSupport.h"
#include "Platform/LinuxWindow/WindowContexts.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

using namespace windowtests;

namespace
{
struct ResolutionNotice
{
    uint32_t width;
    uint32_t height;
    bool fullScreen;
};
std::vector<ResolutionNotice> s_ScreenNotices;

void RecordResolutionNotice(uint32_t width, uint32_t height, bool fullScreen)
{
    s_ScreenNotices.push_back(ResolutionNotice{width, height, fullScreen});
}

// The notice callback is registered for the length of one test and taken off again in TearDown, so
// a test sees only its own notices.
class ScreenManagerLinuxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_ScreenNotices.clear();
        ASSERT_TRUE(GetGlobalCallbacks().didChangeScreenResolution.Register(&RecordResolutionNotice));
    }
    void TearDown() override { GetGlobalCallbacks().didChangeScreenResolution.Unregister(&RecordResolutionNotice); }

    // Must stay the first member: the two references below bind to parts of it, and members are
    // initialized in the order of their declaration.
    ScreenFixtureState state;
    FakeWindowSystem& fake = state.windowSystem.fake;
    RecordingGraphicsDevice& device = state.graphics.device;
};
}

TEST_F(ScreenManagerLinuxTest, InitialSizesBelowTheMinimumAreForcedTo100)
{
    struct Case
    {
        int width;
        int height;
        bool fullScreen;
        int expectedWidth;
        int expectedHeight;
        const char* message;
    };
    // One side below 100 replaces both: 99 x 600 becomes 100 x 100, not 100 x 600. In full screen,
    // -1 x -1 takes the desktop size of 1920 x 1080 without a warning.
    const Case cases[] = {
        {-1, -1, false, 100, 100, "Invalid initial resolution -1 x -1 - forcing to 100 x 100\n"},
        {99, 600, false, 100, 100, "Invalid initial resolution 99 x 600 - forcing to 100 x 100\n"},
        {-1, -1, true, 1920, 1080, nullptr},
        {800, 600, false, 800, 600, nullptr},
    };
    for (const Case& c : cases)
    {
        // Each case gets a manager of its own instead of the fixture's, so that Initialize always
        // starts from a fresh one.
        ScreenManagerLinux screen;
        ConsoleCapture console;
        EXPECT_TRUE(screen.Initialize(false, c.width, c.height, c.fullScreen, 0, -1, false));
        EXPECT_NE(console.Text().find("Desktop is 1920 x 1080 @ 60 Hz\n"), std::string::npos);
        bool warned = console.Text().find("Invalid initial resolution") != std::string::npos;
        EXPECT_EQ(warned, c.message != nullptr) << c.width << " x " << c.height;
        if (c.message != nullptr)
        {
            EXPECT_NE(console.Text().find(c.message), std::string::npos) << console.Text();
        }
        ASSERT_NE(screen.GetWindow(), nullptr);
        EXPECT_EQ(fake.Window(screen.GetWindow()).width, c.expectedWidth);
        EXPECT_EQ(fake.Window(screen.GetWindow()).height, c.expectedHeight);
    }
}

TEST_F(ScreenManagerLinuxTest, MainWindowIsCentredWithOpenGLFlagsAndNoMinimiseOnFocusLoss)
{
    EXPECT_TRUE(state.Screen().Initialize(false, 800, 600, false, 0, -1, false));
    FakeWindow& window = fake.Window(state.Screen().GetWindow());
    EXPECT_EQ(window.x, kWindowPositionCentered);
    EXPECT_EQ(window.y, kWindowPositionCentered);
    // The comparison is exact, so an additional flag would fail the test as well as a missing one.
    EXPECT_EQ(window.flags, uint32_t(kWindowFlagOpenGL | kWindowFlagShown | kWindowFlagInputFocus | kWindowFlagMouseFocus));
    // The value "0" tells SDL to leave a full screen window open when it loses the focus.
    EXPECT_EQ(fake.hints["SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS"], "0");
    // The default OpenGL attributes are set before the window exists.
    EXPECT_EQ(fake.glAttributes[GLAttribute::kDepthSize], 24);
    // Asks with count because indexing a map adds a missing key with the value 0, which would hide
    // the difference between unset and set to 0.
    EXPECT_EQ(fake.glAttributes.count(GLAttribute::kStereo), 0u);
    EXPECT_EQ(fake.glAttributes[GLAttribute::kFramebufferSRGBCapable], 0);
}

TEST_F(ScreenManagerLinuxTest, LinearColourSpaceAsksForAnSRGBCapableFramebuffer)
{
    // Has to be set before Initialize, which chooses the OpenGL attributes while it creates the
    // window.
    device.linear = true;
    EXPECT_TRUE(state.Screen().Initialize(false, 800, 600, false, 0, -1, false));
    EXPECT_EQ(fake.glAttributes[GLAttribute::kFramebufferSRGBCapable], 1);
}

TEST_F(ScreenManagerLinuxTest, WindowOnAChosenMonitorOpensAtItsCorner)
{
    // The second display begins at x = 1920, directly to the right of the first, so its corner is
    // (1920, 0). The sixth argument of Initialize picks it by index; the other tests pass -1 there
    // and get a centred window.
    AddDisplay(fake, "Fake 1", 1920, 0, 1280, 1024);
    EXPECT_TRUE(state.Screen().Initialize(false, 800, 600, false, 0, 1, false));
    FakeWindow& window = fake.Window(state.Screen().GetWindow());
    EXPECT_EQ(window.x, 1920);
    EXPECT_EQ(window.y, 0);
    dynamic_array<Resolution> list;
    state.Screen().GetResolutions(list);
    ASSERT_FALSE(list.empty());
    // The list ends with the size of the chosen display, 1280 x 1024, and not with the 1920 x 1080
    // of the first one.
    EXPECT_EQ(list[list.size() - 1].width, 1280);
    EXPECT_EQ(list[list.size() - 1].height, 1024);
}

TEST_F(ScreenManagerLinuxTest, RefusedWindowIsReportedAndInitialisationStillSucceeds)
{
    fake.refuseWindows = true;
    ConsoleCapture console;
    LogCapture log;
    // Initialize answers true even though no window was made, so callers have to test GetWindow
    // for null rather than rely on the result.
    EXPECT_TRUE(state.Screen().Initialize(false, 800, 600, false, 0, -1, false));
    EXPECT_EQ(state.Screen().GetWindow(), nullptr);
    EXPECT_TRUE(log.Contains("Unable to create the player window: No available video device"));
    // A request without a window changes the sizes and does not crash.
    EXPECT_TRUE(state.Screen().SetResolutionImmediate(640, 480, false, 60));
    EXPECT_EQ(state.Screen().GetWidth(), 640);
}

TEST_F(ScreenManagerLinuxTest, ResolutionListHoldsTheTableEntriesThatFit)
{
    dynamic_array<Resolution> list;
    ScreenManagerLinux::BuildResolutionList(list, 800, 600);
    std::vector<std::pair<int, int>> sizes;
    for (const Resolution& r : list)
    {
        sizes.push_back({r.width, r.height});
        EXPECT_EQ(r.refreshRate, 60);
    }
    // Both limits are inclusive: 800 x 600 itself is in the list, while entries that exceed either
    // side are left out. The sizes rise by width and then by height, so the last entry is the
    // largest.
    std::vector<std::pair<int, int>> expected = {{640, 480}, {720, 480}, {768, 480}, {800, 480}, {800, 600}};
    EXPECT_EQ(sizes, expected);

    // Emptied first, so that the last entry checked below can come only from the second call.
    list.clear_dealloc();
    ScreenManagerLinux::BuildResolutionList(list, 1366, 768);
    EXPECT_EQ(list[list.size() - 1].width, 1366);
    EXPECT_EQ(list[list.size() - 1].height, 768);
}

// The window covers the whole 1920 x 1080 desktop while the picture is drawn at 1280 x 720.
// GetWidth and GetHeight therefore give the render size, and GetWindowWidth gives the window's
// own.
TEST_F(ScreenManagerLinuxTest, FullScreenBelowTheDesktopRendersOffScreenAndScalesTheMouse)
{
    ScreenManagerLinux& screen = state.Screen();
    EXPECT_TRUE(screen.Initialize(false, 800, 600, false, 0, -1, false));
    ConsoleCapture console;
    EXPECT_TRUE(screen.SetResolutionImmediate(1280, 720, true, 60));
    EXPECT_NE(console.Text().find("requesting fullscreen 1280 x 720 at 60 Hz\n"), std::string::npos) << console.Text();
    EXPECT_NE(console.Text().find("Setting up downscaled viewport at 1280 x 720\n"), std::string::npos) << console.Text();
    std::vector<std::string> expectedSurfaces = {"colour surface (0, 1280, 720, 1, 0, 2, 0, 0x800)", "depth surface (0, 1280, 720, 1, 0, 2, 2, 0x800)"};
    // Compares the whole list, so exactly one colour and one depth surface may be created, in this
    // order.
    EXPECT_EQ(device.surfaces, expectedSurfaces);
    EXPECT_EQ(screen.GetWidth(), 1280);
    EXPECT_EQ(screen.GetHeight(), 720);
    EXPECT_EQ(screen.GetWindowWidth(), 1920);
    EXPECT_TRUE(screen.IsFullscreen());
    EXPECT_TRUE(fake.Window(screen.GetWindow()).fullScreen);
    ASSERT_EQ(s_ScreenNotices.size(), 1u);
    EXPECT_EQ(s_ScreenNotices[0].width, 1280u);
    EXPECT_EQ(s_ScreenNotices[0].height, 720u);
    EXPECT_TRUE(s_ScreenNotices[0].fullScreen);
    // Points are scaled by render size over window size: 960 * 1280 / 1920 = 640 and 540 * 720 /
    // 1080 = 360, so the middle of the window stays the middle of the picture.
    Vector2f point = screen.WindowToRenderPoint(Vector2f(960.0f, 540.0f));
    EXPECT_FLOAT_EQ(point.x, 640.0f);
    EXPECT_FLOAT_EQ(point.y, 360.0f);
    // The switch itself stores the new size and mode in the preferences; no separate save call is
    // needed.
    EXPECT_EQ(PlayerPrefs::GetInt(core::string("Screenmanager Resolution Width"), 0), 1280);
    EXPECT_EQ(PlayerPrefs::GetInt(core::string("Screenmanager Is Fullscreen mode"), 0), 1);

    console.Clear();
    // The event is ignored even though it reports the very size that was requested, and it must
    // not cause a second notice.
    screen.OnWindowResized(1280, 720);
    EXPECT_NE(console.Text().find("Ignoring window size change to 1280x720 : waiting for fullscreen at 1280x720\n"), std::string::npos) << console.Text();
    EXPECT_EQ(s_ScreenNotices.size(), 1u);

    screen.BlitDownscaledViewport();
    EXPECT_EQ(device.calls.back(), "blit 1280x720 to 1280x720");
}

TEST_F(ScreenManagerLinuxTest, FullScreenAtTheDesktopSizeTakesTheNativePath)
{
    ScreenManagerLinux& screen = state.Screen();
    EXPECT_TRUE(screen.Initialize(false, 800, 600, false, 0, -1, false));
    ConsoleCapture console;
    EXPECT_TRUE(screen.SetResolutionImmediate(1920, 1080, true, 60));
    EXPECT_NE(console.Text().find("Using native desktop resolution 1920 x 1080\n"), std::string::npos);
    // The requested size equals the desktop, so the window is drawn to directly and no off-screen
    // surfaces are needed.
    EXPECT_TRUE(device.surfaces.empty());
    EXPECT_FALSE(screen.HasDownscaledViewport());
    EXPECT_EQ(screen.GetWidth(), 1920);

    // Going back to a window leaves full screen before resizing.
    fake.windowCalls.clear();
    EXPECT_TRUE(screen.SetResolutionImmediate(800, 600, false, 60));
    std::vector<std::string> expected = {"fullscreen 0", "size 800x600"};
    // The record was cleared just before the switch, so the order is checked and any further
    // window call would fail the comparison.
    EXPECT_EQ(fake.windowCalls, expected);
    EXPECT_FALSE(screen.IsFullscreen());
}

TEST_F(ScreenManagerLinuxTest, WindowResizesFollowTheWindowButNotItsCollapse)
{
    ScreenManagerLinux& screen = state.Screen();
    EXPECT_TRUE(screen.Initialize(false, 800, 600, false, 0, -1, false));
    // Before the first resize the window has no size: points are kept as they are.
    Vector2f point = screen.WindowToRenderPoint(Vector2f(10.0f, 20.0f));
    EXPECT_FLOAT_EQ(point.x, 10.0f);
    EXPECT_FLOAT_EQ(point.y, 20.0f);

    // The first real size replaces the 800 x 600 given to Initialize and is announced once.
    screen.OnWindowResized(1024, 768);
    EXPECT_EQ(screen.GetWidth(), 1024);
    ASSERT_EQ(s_ScreenNotices.size(), 1u);
    // A minimised window reports no area; the render size stays usable.
    screen.OnWindowResized(0, 0);
    EXPECT_EQ(screen.GetWidth(), 1024);
    EXPECT_EQ(screen.GetHeight(), 768);
    // Still one notice: the collapse to 0 x 0 is not announced either.
    EXPECT_EQ(s_ScreenNotices.size(), 1u);
}

TEST_F(ScreenManagerLinuxTest, ScriptSizesOfZeroKeepTheCurrentWindowSize)
{
    ScreenManagerLinux& screen = state.Screen();
    EXPECT_TRUE(screen.Initialize(false, 800, 600, false, 0, -1, false));
    EXPECT_TRUE(screen.SetResolutionImmediate(800, 600, false, 60));
    // Zero and negative sizes both mean "keep": the width 0 becomes 800 and the height -5 becomes
    // 600.
    EXPECT_TRUE(screen.SetResolutionImmediate(0, -5, false, 60));
    EXPECT_EQ(screen.GetWidth(), 800);
    EXPECT_EQ(screen.GetHeight(), 600);
}

TEST_F(ScreenManagerLinuxTest, CursorVisibilityAndLockFollowFocusAndFullScreen)
{
    ScreenManagerLinux& screen = state.Screen();
    EXPECT_TRUE(screen.Initialize(false, 800, 600, false, 0, -1, false));
    // In a window with the mouse outside the cursor stays shown.
    screen.SetShowCursor(false);
    EXPECT_FALSE(screen.GetShowCursor());
    EXPECT_TRUE(fake.showCursorCalls.empty());
    screen.SetCursorInsideWindow(true);
    // Repeated now that the mouse is inside. The fake has recorded a single call with 0, which
    // hides the cursor.
    screen.SetShowCursor(false);
    EXPECT_EQ(fake.showCursorCalls, std::vector<int32_t>{0});

    // Locking switches the window system to relative mouse mode, whereas confining, further down,
    // uses mouse capture.
    screen.SetLockCursor(kCursorLocked);
    EXPECT_EQ(screen.GetLockCursor(), int(kCursorLocked));
    EXPECT_EQ(fake.mouseModeCalls.back(), "relative 1");
    // Losing the focus drops the lock by itself. A new request is then refused until the focus is
    // back, so a lock has to be asked for again after the window regains it.
    screen.SetIsFocused(false);
    EXPECT_EQ(screen.GetLockCursor(), int(kCursorLockNone));
    screen.SetLockCursor(kCursorLocked);
    EXPECT_EQ(screen.GetLockCursor(), int(kCursorLockNone));
    screen.SetIsFocused(true);
    screen.SetLockCursor(kCursorConfined);
    EXPECT_EQ(fake.mouseModeCalls.back(), "capture 1");
}

TEST_F(ScreenManagerLinuxTest, MovingToAnotherDisplayRereadsItsDesktop)
{
    AddDisplay(fake, "Fake 1", 1920, 0, 1280, 1024);
    ScreenManagerLinux& screen = state.Screen();
    EXPECT_TRUE(screen.Initialize(false, 800, 600, false, 0, 0, false));
    // Calls the handler directly in place of a window event. It has to update the selection, the
    // desktop size and the stored monitor together, or they would name different displays.
    screen.OnWindowDisplayChanged(1);
    EXPECT_EQ(screen.GetSelectedDisplay(), 1);
    EXPECT_EQ(screen.GetCurrentResolution().width, 1280);
    // The default of -1 cannot be mistaken for a stored display index.
    EXPECT_EQ(PlayerPrefs::GetInt(core::string("TovanSelectMonitor"), -1), 1);
}

TEST_F(ScreenManagerLinuxTest, WindowIsRaisedOnActivationOutsideBatchModeOnly)
{
    ScreenManagerLinux& screen = state.Screen();
    screen.ActivateWindow(false);  // no window yet
    EXPECT_TRUE(fake.raisedWindows.empty());
    EXPECT_TRUE(screen.Initialize(false, 800, 600, false, 0, -1, false));
    // The argument says whether the player runs in batch mode: true must leave the window where it
    // is, even though it exists by now.
    screen.ActivateWindow(true);
    EXPECT_TRUE(fake.raisedWindows.empty());
    screen.ActivateWindow(false);
    // Comparing the whole list shows that the window was raised exactly once.
    EXPECT_EQ(fake.raisedWindows, (std::vector<WindowSystemWindow*>{screen.GetWindow()}));
}

TEST_F(ScreenManagerLinuxTest, BatchModeResolutionAnnouncesTheFixedSize)
{
    // Initialize is not called first: the fixed 640 x 480 is passed to the device and announced
    // without a window.
    EXPECT_TRUE(state.Screen().SetupBatchModeResolution());
    EXPECT_EQ(state.Screen().GetWidth(), 640);
    EXPECT_EQ(state.Screen().GetHeight(), 480);
    ASSERT_EQ(s_ScreenNotices.size(), 1u);
    EXPECT_FALSE(s_ScreenNotices[0].fullScreen);
    EXPECT_EQ(device.calls.back(), "screen size 640x480");
}

TEST_F(ScreenManagerLinuxTest, ThreadedDeviceOwnershipBracketsTheSurfaceWork)
{
    ScreenManagerLinux& screen = state.Screen();
    EXPECT_TRUE(screen.Initialize(false, 800, 600, false, 0, -1, false));
    device.threaded = true;
    EXPECT_TRUE(screen.SetResolutionImmediate(1280, 720, true, 60));
    // A reference to the live record, not a copy. The iterators below point into it, so no device
    // call may be made before their last use, as a growing vector would invalidate them.
    std::vector<std::string>& calls = device.calls;
    auto colour = std::find(calls.begin(), calls.end(), "colour surface (0, 1280, 720, 1, 0, 2, 0, 0x800)");
    ASSERT_NE(colour, calls.end());
    // A reverse iterator made from an iterator refers to the element before it. This search
    // therefore walks back from the surface and stops at the nearest "acquire" ahead of it.
    auto acquired = std::find(std::make_reverse_iterator(colour), calls.rend(), "acquire");
    auto released = std::find(colour, calls.end(), "release");
    ASSERT_NE(acquired, calls.rend());
    ASSERT_NE(released, calls.end());
    // Nothing released the ownership between the acquisition and the surface.
    EXPECT_EQ(std::find(std::make_reverse_iterator(colour), acquired, "release"), acquired);
    // Equal counts show that the ownership is given back as often as it is taken.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "acquire"), std::count(calls.begin(), calls.end(), "release"));

    // A linear colour space asks for sRGB surfaces.
    device.linear = true;
    device.surfaces.clear();
    EXPECT_TRUE(screen.SetResolutionImmediate(1024, 576, true, 60));
    ASSERT_FALSE(device.surfaces.empty());
    // Only the last number tells the colour spaces apart: 0x800 in the first switch has become
    // 0x804.
    EXPECT_EQ(device.surfaces[0], "colour surface (0, 1024, 576, 1, 0, 2, 0, 0x804)");
}
