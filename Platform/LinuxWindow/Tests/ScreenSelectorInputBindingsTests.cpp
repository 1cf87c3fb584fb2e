/*
 * Checks how captured events become axis bindings, how bindings appear as rows and how they pass
 * to and from the preferences. The fixture sets up four axes, and row numbers differ from axis
 * indices: Horizontal fills rows 0 and 1, the mouse axis has no row, Fire1 is row 2 and Steer row
 * 3. Events are queued in the fake window system first; CaptureInputBinding then reads them in
 * turn until one fits or ends the capture.
 */
#include "Platform/LinuxWindow/ScreenSelectorInputBindings.h"
#include <gtest/gtest.h>
#include <SDL2/SDL_keycode.h>
#include <string>
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/LinuxWindow/GameControllers.h"
#include "Platform/LinuxWindow/KeyTranslation.h"
#include "Platform/LinuxWindow/Tests/FakeWindowSystem.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Testing/Input/InputTestSupport.h"

namespace
{
const int32_t kRight = 275;
const int32_t kLeft = 276;
const int32_t kMouse0 = 323;

class BindingsTest : public inputtests::InputManagerTest
{
protected:
    void SetUp() override
    {
        inputtests::InputManagerTest::SetUp();
        // Preferences outlive a test, so they are wiped both before and after each one.
        PlayerPrefs::DeleteAll();
        ForgetGameControllers();
        // Removes the axes the manager already has, so that Axis(0) is Horizontal and the row
        // numbers are known.
        input->GetAxes().clear();
        InputAxis horizontal("Horizontal");
        horizontal.MakeAnalogKey(kRight, kLeft, 'd', 'a');
        InputAxis mouseX("Mouse X");
        mouseX.MakeMouse(0);
        InputAxis fire("Fire1");
        fire.MakeButton(kMouse0, 0);
        InputAxis steer("Steer");
        steer.MakeJoystickAxis(3);
        steer.joyNum = 2;
        input->GetAxes().push_back(horizontal);
        input->GetAxes().push_back(mouseX);
        input->GetAxes().push_back(fire);
        input->GetAxes().push_back(steer);
    }
    void TearDown() override
    {
        PlayerPrefs::DeleteAll();
        inputtests::InputManagerTest::TearDown();
    }
    InputAxis& Axis(int index) { return input->GetAxes()[size_t(index)]; }
    // Writes the number into both the mouse button and the controller field, so one helper serves
    // every kind of event used here. Events are read in the order they were pushed.
    void Push(WindowEventKind kind, uint8_t buttonOrAxis = 0, int16_t value = 0, int32_t which = 0, int32_t keySym = 0)
    {
        WindowSystemEvent event;
        event.kind = kind;
        event.button = buttonOrAxis;
        event.controllerAxisOrButton = buttonOrAxis;
        event.controllerAxisValue = value;
        event.which = which;
        event.keySym = keySym;
        scoped.fake.events.push_back(event);
    }
    std::string Pref(const char* key) { return PlayerPrefs::GetString(core::string(key), core::string("<none>")).c_str(); }

    ScopedFakeWindowSystem scoped;
};

TEST_F(BindingsTest, RowsSkipOtherAxesAndGiveNegativeSidesTheirOwnRow)
{
    // GetInputBindingRow is given no lengths, so the caller must bring buffers that are large
    // enough. The test dialog plug-in uses the same 8192.
    char name[8192], primary[8192], secondary[8192];
    GetInputBindingRow(0, name, primary, secondary);
    EXPECT_EQ(std::string(name), Axis(0).GetDescriptiveName(false).c_str());
    EXPECT_EQ(std::string(primary), GetKeyDisplayName(kRight).c_str());
    EXPECT_EQ(std::string(secondary), GetKeyDisplayName('d').c_str());
    GetInputBindingRow(1, name, primary, secondary);
    EXPECT_EQ(std::string(name), "Horizontal (-)");
    EXPECT_EQ(std::string(primary), GetKeyDisplayName(kLeft).c_str());
    EXPECT_EQ(std::string(secondary), GetKeyDisplayName('a').c_str());
    GetInputBindingRow(2, name, primary, secondary);
    EXPECT_EQ(std::string(name), "Fire1");
    EXPECT_EQ(std::string(primary), GetKeyDisplayName(kMouse0).c_str());
    GetInputBindingRow(3, name, primary, secondary);
    EXPECT_EQ(std::string(name), "Steer");
    EXPECT_EQ(std::string(primary), FormatJoystickAxisName(2, 3).c_str());
    // Row 3 is the last. The buffers still hold its texts when the loop starts, so the check
    // proves that an unknown row empties all three.
    for (int32_t row : {4, -1, 1000})
    {
        GetInputBindingRow(row, name, primary, secondary);
        EXPECT_EQ(std::string(name) + primary + secondary, "") << row;
    }
}

TEST_F(BindingsTest, KeyModeStoresTheCapturedCodeAndWritesAllFourPrefs)
{
    struct Case
    {
        WindowEventKind kind;
        uint8_t button;
        int32_t keySym;
        bool alternate;
        int32_t expected;
    };
    // The window system counts the mouse buttons in another order than the key codes: button 1
    // gives 323, button 3 gives 324 and button 2 gives 325. Controller button 0 gives 330,
    // although the event comes from device 5. Escape is bound like an ordinary key here, while in
    // joystick mode it ends the capture.
    const Case cases[] = {
        {WindowEventKind::kMouseButtonDown, 3, 0, false, 324},
        {WindowEventKind::kMouseButtonDown, 2, 0, false, 325},
        {WindowEventKind::kMouseButtonDown, 1, 0, true, 323},
        {WindowEventKind::kControllerButtonDown, 0, 0, false, 330},
        {WindowEventKind::kKeyDown, 0, SDLK_ESCAPE, false, 27},
    };
    for (const Case& c : cases)
    {
        // Sets the axis back for each case, without an alternate negative key, so that one of the
        // four preferences has an unset key to show.
        Axis(0).MakeAnalogKey(kRight, kLeft, 'd', 0);
        Push(c.kind, c.button, 0, 5, c.keySym);
        ASSERT_TRUE(CaptureInputBinding(0, c.alternate));
        int32_t stored = c.alternate ? Axis(0).altPositiveButton : Axis(0).positiveButton;
        EXPECT_EQ(stored, c.expected);
        // One key was captured, but all four preferences of the axis are written, including the
        // unchanged ones.
        EXPECT_EQ(Pref("__Input Key PosHorizontal"), KeyToString(Axis(0).positiveButton).c_str());
        EXPECT_EQ(Pref("__Input Key NegHorizontal"), "left");
        EXPECT_EQ(Pref("__Input Key Alt PosHorizontal"), KeyToString(Axis(0).altPositiveButton).c_str());
        EXPECT_EQ(Pref("__Input Key Alt NegHorizontal"), "");  // the field holds 0
    }
}

TEST_F(BindingsTest, CaptureWaitsInAPromptWindowAfterDroppingEarlierPresses)
{
    // Queued before the capture starts and still received, so the fake's flush only records the
    // kinds it is asked to drop.
    Push(WindowEventKind::kMouseButtonDown, 3);
    ASSERT_TRUE(CaptureInputBinding(1, false));
    // Row 1 is the negative side of Horizontal, so the code goes to negativeButton.
    EXPECT_EQ(Axis(0).negativeButton, 324);
    FakeWindowSystem& fake = scoped.fake;
    // No polls and a single wait: the capture blocks until an event comes instead of spinning.
    EXPECT_EQ(fake.polls, 0);
    EXPECT_EQ(fake.waits, 1);
    EXPECT_EQ(fake.pumps, 1);
    EXPECT_EQ(fake.flushedKinds, (std::vector<WindowEventKind>{WindowEventKind::kKeyDown, WindowEventKind::kMouseButtonDown,
                                                               WindowEventKind::kControllerButtonDown, WindowEventKind::kControllerAxisMotion}));
    EXPECT_EQ(fake.rendererCalls, (std::vector<std::string>{"create", "clear 255 0 255 255"}));
    EXPECT_EQ(fake.destroyedRenderers, 1);
}

TEST_F(BindingsTest, KeyModeSkipsDPadAndStickEvents)
{
    Push(WindowEventKind::kControllerButtonDown, kControllerButtonDPadLeft);
    Push(WindowEventKind::kControllerAxisMotion, kControllerAxisLeftX, -32768);
    Push(WindowEventKind::kMouseButtonDown, 3);
    ASSERT_TRUE(CaptureInputBinding(2, false));
    EXPECT_EQ(Axis(2).positiveButton, 324);
    // One wait for each event: two are skipped and the third is taken.
    EXPECT_EQ(scoped.fake.waits, 3);
}

TEST_F(BindingsTest, JoystickModeStoresStickOrDPadOnlyPastTheThreshold)
{
    Push(WindowEventKind::kMouseButtonDown, 3);                             // skipped
    Push(WindowEventKind::kKeyDown, 0, 0, 0, 'x');                          // skipped
    Push(WindowEventKind::kControllerButtonDown, kControllerButtonA);       // skipped
    // The threshold applies to both directions. 16000 is ignored either way and 16384 is accepted
    // further down, so the limit lies between them.
    Push(WindowEventKind::kControllerAxisMotion, kControllerAxisLeftX, -16000);  // too small
    Push(WindowEventKind::kControllerAxisMotion, kControllerAxisLeftX, 16000);   // too small
    Push(WindowEventKind::kControllerAxisMotion, kControllerAxisLeftX, -32768, 0);
    ASSERT_TRUE(CaptureInputBinding(3, false));
    EXPECT_EQ(Axis(3).axis, 0);
    // Joystick numbers start at 1 and device numbers at 0: device 0 is stored as 1, device 4 as 5
    // and device 1 as 2.
    EXPECT_EQ(Axis(3).joyNum, 1);
    EXPECT_EQ(Pref("__Input Joystick Number Steer"), "1");
    EXPECT_EQ(Pref("__Input Joystick Axis Steer"), "0");
    EXPECT_EQ(scoped.fake.waits, 6);

    Push(WindowEventKind::kControllerAxisMotion, kControllerAxisRightX, 16384, 4);
    ASSERT_TRUE(CaptureInputBinding(3, false));
    EXPECT_EQ(Axis(3).axis, ControllerAxisToJoystickAxis(kControllerAxisRightX));
    EXPECT_EQ(Axis(3).joyNum, 5);

    // The D-pad arrives as a button event but is stored as a joystick axis, unlike the A button,
    // which was skipped above.
    Push(WindowEventKind::kControllerButtonDown, kControllerButtonDPadUp, 0, 1);
    ASSERT_TRUE(CaptureInputBinding(3, false));
    EXPECT_EQ(Axis(3).axis, ControllerAxisToJoystickAxis(kControllerButtonDPadUp));
    EXPECT_EQ(Axis(3).joyNum, 2);
}

TEST_F(BindingsTest, EscapeInJoystickModeQuitAndUnknownRowsStoreNothing)
{
    // The answer is false when a capture ends without a binding. The checks at the end show that
    // neither the axes nor the preferences were touched.
    Push(WindowEventKind::kKeyDown, 0, 0, 0, SDLK_ESCAPE);
    EXPECT_FALSE(CaptureInputBinding(3, false));
    Push(WindowEventKind::kQuit);
    EXPECT_FALSE(CaptureInputBinding(0, false));
    // Would be a valid key for an existing row. It must still be queued afterwards, since row 4
    // does not exist.
    Push(WindowEventKind::kMouseButtonDown, 3);
    EXPECT_FALSE(CaptureInputBinding(4, false));
    EXPECT_EQ(scoped.fake.events.size(), 1u);  // the unknown row opened no wait
    EXPECT_EQ(Axis(0).positiveButton, kRight);
    EXPECT_EQ(Axis(3).axis, 3);
    EXPECT_FALSE(PlayerPrefs::HasKey(core::string("__Input Key PosHorizontal")));
    EXPECT_FALSE(PlayerPrefs::HasKey(core::string("__Input Joystick Axis Steer")));
}

TEST_F(BindingsTest, SavedPrefsBecomeTheBindingsWhenTheyAreNames)
{
    // Becomes axis 4, with a primary key and no alternate one.
    InputAxis jump("Jump");
    jump.MakeButton('j', 0);
    input->GetAxes().push_back(jump);
    PlayerPrefs::SetString(core::string("__Input Key PosJump"), core::string("space"));
    // "nokey" is no key name, so the binding keeps what it had: 0 for the alternate key of Jump
    // and the left arrow for Horizontal.
    PlayerPrefs::SetString(core::string("__Input Key Alt PosJump"), core::string("nokey"));
    PlayerPrefs::SetString(core::string("__Input Key NegHorizontal"), core::string("nokey"));
    // Number and axis are judged separately: "7" is taken as the joystick number, while "two" is
    // not a number and leaves the axis at 3.
    PlayerPrefs::SetString(core::string("__Input Joystick Number Steer"), core::string("7"));
    PlayerPrefs::SetString(core::string("__Input Joystick Axis Steer"), core::string("two"));
    LoadInputBindingsFromPrefs();
    EXPECT_EQ(Axis(4).positiveButton, 32);
    EXPECT_EQ(Axis(4).altPositiveButton, 0);
    EXPECT_EQ(Axis(0).negativeButton, kLeft);
    EXPECT_EQ(Axis(3).joyNum, 7);
    EXPECT_EQ(Axis(3).axis, 3);
}
} // namespace
