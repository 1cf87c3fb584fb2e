/*
 * Checks key and controller translation, then the display table and what is built on it. The
 * translation tests are plain input and output pairs. The display tests share one process-wide
 * table, so their fixture empties it around each test; inside, a fake window system is given
 * displays, InitDisplayList reads them into the table, and only then are queries, activation or
 * output windows tried. The last two tests also use a recording graphics device or screen fixture
 * to see which calls come out.
 */
#include <gtest/gtest.h>
#include <SDL2/SDL_keycode.h>
#include <string>
#include "Platform/LinuxWindow/DisplayTable.h"
#include "Runtime/Settings/DisplayActivation.h"
#include "Platform/LinuxWindow/GameControllers.h"
#include "Platform/LinuxWindow/KeyTranslation.h"
#include "Platform/LinuxWindow/Tests/WindowTestSupport.h"
#include "Runtime/GfxDeviceShared/RendererType.h"

using namespace windowtests;

TEST(KeyTranslation, CodesAndCharactersOfTheTables)
{
    struct Case
    {
        int32_t sym;
        int32_t keyCode;
        int32_t character;
    };
    // Key code and character mostly agree. They differ on the keypad, where 5 has key code 261 but
    // gives the character '5', and Enter has 271 but gives 10, a line feed. An upper case 65 is
    // folded to 97, the same as SDLK_a.
    const Case cases[] = {
        {SDLK_a, 97, 97},
        {65, 97, 97},
        {SDLK_SPACE, 32, 32},
        {SDLK_DELETE, 127, 127},
        {SDLK_TAB, 9, 9},
        {SDLK_KP_5, 261, '5'},
        {SDLK_KP_PERIOD, 266, '.'},
        {SDLK_KP_ENTER, 271, 10},
        {SDLK_F1, 282, 282},
        {SDLK_F15, 296, 296},
        {SDLK_PRINTSCREEN, 316, 316},
        {SDLK_SCROLLLOCK, 302, 302},
        {SDLK_LGUI, 310, 310},
        {SDLK_MODE, 313, 313},
        {SDLK_UNDO, 322, 322},
        // Below 28 only the four named keys; unlisted keys at 128 and above give nothing.
        {1, 0, 0},
        {SDLK_ESCAPE, 27, 27},
        {128, 0, 0},
        {SDLK_F24, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(TranslateSDLKeyCode(c.sym), c.keyCode) << c.sym;
        EXPECT_EQ(TranslateSDLKeyCharacter(c.sym), c.character) << c.sym;
    }
}

TEST(KeyTranslation, DisplayNamesOfMouseButtonsAndKeys)
{
    EXPECT_EQ(GetKeyDisplayName(323), "Left Mouse");
    EXPECT_EQ(GetKeyDisplayName(324), "Right Mouse");
    EXPECT_EQ(GetKeyDisplayName(325), "Middle Mouse");
    // Buttons after the first three are numbered from zero starting at 323, so 326 - 323 gives
    // "mouse 3".
    EXPECT_EQ(GetKeyDisplayName(326), "mouse 3");
    EXPECT_EQ(GetKeyDisplayName(8), "backspace");
}

TEST(GameControllerMapping, ButtonsAxesAndDPad)
{
    EXPECT_EQ(ControllerButtonToJoystickButton(kControllerButtonA), 0);
    EXPECT_EQ(ControllerButtonToJoystickButton(kControllerButtonLeftShoulder), 4);
    EXPECT_EQ(ControllerButtonToJoystickButton(kControllerButtonRightShoulder), 5);
    EXPECT_EQ(ControllerButtonToJoystickButton(kControllerButtonBack), 6);
    EXPECT_EQ(ControllerButtonToJoystickButton(kControllerButtonStart), 7);
    EXPECT_EQ(ControllerButtonToJoystickButton(kControllerButtonGuide), 8);
    EXPECT_EQ(ControllerButtonToJoystickButton(kControllerButtonRightStick), 10);
    // The D-pad has no button of its own here and answers 0, the same as button A and the unknown
    // 99. Callers have to ask IsDPadButton to tell them apart.
    EXPECT_EQ(ControllerButtonToJoystickButton(kControllerButtonDPadUp), 0);
    EXPECT_EQ(ControllerButtonToJoystickButton(99), 0);
    EXPECT_EQ(ControllerAxisToJoystickAxis(kControllerAxisTriggerLeft), 2);
    EXPECT_EQ(ControllerAxisToJoystickAxis(kControllerAxisRightX), 3);
    // D-pad buttons are passed to the axis function on purpose: left lands on axis 6 and down on
    // axis 7.
    EXPECT_EQ(ControllerAxisToJoystickAxis(kControllerButtonDPadLeft), 6);
    EXPECT_EQ(ControllerAxisToJoystickAxis(kControllerButtonDPadDown), 7);
    EXPECT_TRUE(IsDPadButton(kControllerButtonDPadRight));
    EXPECT_FALSE(IsDPadButton(kControllerButtonA));
    EXPECT_EQ(FormatJoystickAxisName(2, 5), "joystick 2 axis 5");
}

namespace
{
// Resets before each test as well as after, so a table left by a test outside this fixture does
// not leak in.
class DisplayTableTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetDisplayList(); }
    void TearDown() override { ResetDisplayList(); }
};
}

TEST_F(DisplayTableTest, NamesAreCutAndIndicesOutsideTheTableAnswerNothing)
{
    ScopedFakeWindowSystem windowSystem;
    // A name of 40 characters is longer than the table keeps; the first 31 survive.
    AddDisplay(windowSystem.fake, std::string(40, 'A').c_str(), 0, 0, 1920, 1080);
    AddDisplay(windowSystem.fake, "B", 1920, 0, 1280, 1024);
    ASSERT_TRUE(InitDisplayList(kGfxRendererOpenGLCore));
    EXPECT_EQ(GetDisplayCount(), 2);
    ASSERT_NE(GetDisplayInfo(0), nullptr);
    EXPECT_EQ(std::string(GetDisplayInfo(0)->name), std::string(31, 'A'));
    EXPECT_TRUE(GetDisplayInfo(0)->primary);
    EXPECT_TRUE(GetDisplayInfo(0)->active);
    EXPECT_EQ(GetDisplayInfo(1)->originX, 1920);
    EXPECT_FALSE(GetDisplayInfo(1)->active);
    EXPECT_EQ(GetDisplayInfo(-1), nullptr);
    EXPECT_EQ(GetDisplayInfo(2), nullptr);
    EXPECT_FALSE(IsDisplayActive(-1));
    EXPECT_FALSE(IsDisplayActive(2));
    // -7 is a marker no display size would give. Indices -1 and 5 are outside the table, so the
    // calls must leave the variables as they are.
    int32_t width = -7;
    int32_t height = -7;
    DisplayGetSystemExt(-1, &width, &height);
    DisplayGetRenderingExt(5, &width, &height);
    EXPECT_EQ(width, -7);
    DisplayGetSystemExt(1, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
    // The screen manager's display table answers the base class's display rectangles.
    EXPECT_EQ(GetDisplayInfo(1)->renderingWidth, 1280);
}

// The frame renders the displays of the table; without a table, display 0 alone.
TEST_F(DisplayTableTest, TheFrameRendersTheDisplaysOfTheTable)
{
    ScopedFakeWindowSystem windowSystem;
    AddDisplay(windowSystem.fake, "A", 0, 0, 1920, 1080);
    AddDisplay(windowSystem.fake, "B", 1920, 0, 1280, 1024);
    AddDisplay(windowSystem.fake, "C", 3200, 0, 1280, 1024);
    ASSERT_TRUE(InitDisplayList(kGfxRendererOpenGLCore));
    // The count covers the whole table, active or not, so it is 3 although display 1 is not
    // rendered until activated. Callers need IsDisplayRendered for each index.
    EXPECT_EQ(GetRenderedDisplayCount(), 3);
    EXPECT_TRUE(IsDisplayRendered(0));
    EXPECT_FALSE(IsDisplayRendered(1)) << "not activated";
    ResetDisplayList();
    EXPECT_EQ(GetRenderedDisplayCount(), 1);
}

TEST_F(DisplayTableTest, MoreDisplaysThanTheTableHoldsAreCappedAndTheNullDeviceHasNone)
{
    ScopedFakeWindowSystem windowSystem;
    for (int i = 0; i < 10; ++i)
        AddDisplay(windowSystem.fake, "D", i * 100, 0, 100, 100);
    // The null device is tried first, while the table is still empty, to show that a refused call
    // adds nothing even with ten displays present.
    EXPECT_FALSE(InitDisplayList(kGfxRendererNull));
    EXPECT_EQ(GetDisplayCount(), 0);
    ASSERT_TRUE(InitDisplayList(kGfxRendererOpenGLCore));
    EXPECT_EQ(GetDisplayCount(), kMaxDisplays);
    // Ten displays are offered and eight kept, so index 7 is the last valid one.
    EXPECT_EQ(GetDisplayInfo(8), nullptr);
    EXPECT_NE(GetDisplayInfo(7), nullptr);
}

TEST_F(DisplayTableTest, ActivatingSwitchesTheWindowToFullScreenOnceAndAsksTheDevice)
{
    ScreenFixtureState state;
    // This display lands at index 1, because the fixture already supplies display 0, 1920 wide.
    AddDisplay(state.windowSystem.fake, "B", 1920, 0, 1280, 1024);
    ASSERT_TRUE(InitDisplayList(kGfxRendererOpenGLCore));
    ASSERT_TRUE(state.Screen().Initialize(false, 800, 600, false, 0, -1, false));
    // The device turns the display down. Activation still returns true and the main window still
    // goes full screen, but display 1 must stay inactive.
    state.graphics.device.acceptDisplays = false;

    EXPECT_TRUE(DisplayActivate(1));
    EXPECT_TRUE(state.Screen().IsFullscreen());
    EXPECT_EQ(state.Screen().GetWidth(), 1920);
    EXPECT_FALSE(IsDisplayActive(1));
    EXPECT_EQ(state.graphics.device.calls.back(), "activate display 1");
    // From now on window changes are ignored, and the switch is not repeated.
    EXPECT_TRUE(state.Screen().IgnoresWindowResize());
    // Forgets the calls of the first activation, so the empty list below proves that the second
    // one made none.
    state.windowSystem.fake.windowCalls.clear();
    EXPECT_TRUE(DisplayActivate(0));
    EXPECT_TRUE(state.windowSystem.fake.windowCalls.empty());
    // A resize to 640x480 would normally change the width; here it must stay 1920.
    state.Screen().OnWindowResized(640, 480);
    EXPECT_EQ(state.Screen().GetWidth(), 1920);
    // The table holds indices 0 and 1, so 2 is refused.
    EXPECT_FALSE(DisplayActivate(2));

    int32_t width = 0;
    int32_t height = 0;
    DisplayGetRenderingExt(0, &width, &height);
    EXPECT_EQ(width, 1920);
    DisplayGetRenderingExt(1, &width, &height);
    EXPECT_EQ(width, 1280);
}

TEST_F(DisplayTableTest, OutputWindowsAreMadeOnceAndKeepTheirWindowWhenTheContextGoes)
{
    ScopedFakeWindowSystem windowSystem;
    ScopedRecordingGraphicsDevice graphics;
    AddDisplay(windowSystem.fake, "A", 0, 0, 1920, 1080);
    AddDisplay(windowSystem.fake, "B", 1920, 0, 1280, 1024);
    ASSERT_TRUE(InitDisplayList(kGfxRendererOpenGLCore));
    DisplayOutputWindow output;
    InitDisplayWindow(output);
    // Before creation there is nothing to present, so the call answers false instead of swapping.
    EXPECT_FALSE(PresentDisplayWindow(output));
    ASSERT_TRUE(CreateDisplayWindow(output, *GetDisplayInfo(1), 1));
    FakeWindow& window = windowSystem.fake.Window(output.window);
    EXPECT_EQ(window.width, 1280);
    EXPECT_TRUE(window.fullScreen);
    // The display index is packed into the position value with a bitwise or, so the window is
    // centred on display 1 without using its 1920 origin.
    EXPECT_EQ(window.x, kWindowPositionCenteredOnDisplay | 1);
    WindowSystemWindow* first = output.window;
    // Creating again succeeds without making a second window; the pointer comparison below
    // confirms it.
    EXPECT_TRUE(CreateDisplayWindow(output, *GetDisplayInfo(1), 1));
    EXPECT_EQ(output.window, first);
    EXPECT_TRUE(PresentDisplayWindow(output));
    EXPECT_EQ(windowSystem.fake.swaps, 1);
    // Only the context is dropped. The window pointer stays the same, and exactly one context has
    // been deleted.
    DestroyDisplayWindowContext(output);
    EXPECT_EQ(output.context, nullptr);
    EXPECT_EQ(output.window, first);
    EXPECT_EQ(windowSystem.fake.deletedContexts.size(), 1u);
}
