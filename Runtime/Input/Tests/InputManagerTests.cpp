/*
 * Checks the mapping between key names and key codes, and the manager's state as frames go by. Key
 * tests set raw state, step the frame through the fixture's helpers and read back the held state
 * and the down and up edges. Edges last until the frame ends, while a held key carries on into the
 * next. Further tests cover joystick axes, resets, quit flags and the defaults a new manager
 * starts with, which other tests count on.
 */
#include <gtest/gtest.h>
#include "Runtime/Testing/Input/InputTestSupport.h"

using namespace inputtests;

namespace
{
TEST(KeyCodes, NamesAndLookups)
{
    EnsureInputObjectModel();
    EXPECT_EQ(StringToKey("space"), 32);
    // Names are case-sensitive, and an unknown or empty name gives 0, the same value as no key.
    EXPECT_EQ(StringToKey("Space"), 0);
    EXPECT_EQ(StringToKey(""), 0);
    EXPECT_EQ(StringToKey("a"), 97);
    EXPECT_EQ(StringToKey("0"), 48);
    EXPECT_EQ(StringToKey("world 95"), 255);
    EXPECT_EQ(StringToKey("[9]"), 265);
    EXPECT_EQ(StringToKey("equals"), 272);
    EXPECT_EQ(StringToKey("f15"), 296);
    EXPECT_EQ(StringToKey("undo"), 322);
    EXPECT_EQ(StringToKey("mouse 6"), 329);
    EXPECT_EQ(StringToKey("joystick 11 button 19"), 569);
    // 570 and -1 lie outside the code range, while 37 and 65 lie inside it but have no name. Both
    // cases give an empty string.
    EXPECT_EQ(KeyToString(570), "");
    EXPECT_EQ(KeyToString(-1), "");
    EXPECT_EQ(KeyToString(37), "");
    EXPECT_EQ(KeyToString(65), "");
    EXPECT_EQ(KeyToString(127), "delete");
    EXPECT_EQ(KeyToString(350), "joystick 1 button 0");
}

TEST(KeyCodes, JoystickButtons)
{
    EnsureInputObjectModel();
    struct Case { int32_t joystick, button, key; };
    // A code is 330 + joystick * 20 + button, so joystick 11 with button 19 gives 330 + 220 + 19 =
    // 569, the last code. Without the range checks, joystick 1 with button 20 would give 370,
    // which belongs to joystick 2.
    for (Case c : {Case{0, 0, 330}, Case{1, 0, 350}, Case{11, 19, 569}, Case{12, 0, 0}, Case{1, 20, 0}, Case{-1, 0, 0}, Case{0, -1, 0}})
        EXPECT_EQ(JoystickButtonToKey(c.joystick, c.button), c.key) << c.joystick << " " << c.button;
}

TEST(KeyCodes, EveryNamedCodeRoundTrips)
{
    EnsureInputObjectModel();
    // Starts at 1 because 0 means no key, and skips codes without a name. Two codes sharing one
    // name would fail here, since a name leads back to a single code.
    for (int32_t code = 1; code < kKeyCodeCount; ++code)
    {
        core::string name = KeyToString(code);
        if (!name.empty())
        {
            EXPECT_EQ(StringToKey(name), code) << name.c_str();
        }
    }
}

using InputManagerKeys = InputManagerTest;

TEST_F(InputManagerKeys, PressAndReleaseBetweenFramesCountsOnce)
{
    // Both changes arrive before the frame is processed. The key still reads as held for that
    // frame, so a quick tap is not lost to code that polls once per frame.
    input->SetKeyState(32, true);
    input->SetKeyState(32, false);
    ProcessFrame();
    EXPECT_TRUE(input->GetKey(32));
    EXPECT_TRUE(input->GetKeyDown(32));
    EXPECT_TRUE(input->GetKeyUp(32));
    EndFrame();
    ProcessFrame();
    EXPECT_FALSE(input->GetKey(32));
    EXPECT_FALSE(input->GetKeyDown(32));
    EXPECT_FALSE(input->GetKeyUp(32));
}

TEST_F(InputManagerKeys, RepeatAndStrayReleaseSetNoEdges)
{
    input->SetKeyState(97, true);
    EndFrame();
    // The key is still held from the earlier frame, so this second press is a repeat and must not
    // raise a new down edge.
    input->SetKeyState(97, true);
    EXPECT_FALSE(input->GetKeyDown(97));
    EXPECT_TRUE(input->GetKey(97));
    // Key 98 was never pressed, so its release has no up edge to report. The held key is still 97,
    // which is why any key reads true but any key down does not.
    input->SetKeyState(98, false);
    EXPECT_FALSE(input->GetKeyUp(98));
    EXPECT_TRUE(input->GetAnyKey());
    EXPECT_FALSE(input->GetAnyKeyDown());
}

TEST_F(InputManagerKeys, NoKeyAndOutOfRangeCodesAreIgnored)
{
    for (int32_t code : {0, -1, 570, 100000})
        input->SetKeyState(code, true);
    EXPECT_FALSE(input->GetKey(0));
    EXPECT_FALSE(input->GetKey(-1));
    EXPECT_FALSE(input->GetKeyDown(570));
    // The button number is added to the first mouse key, so a large one runs past the end of the
    // codes and has to read as not pressed.
    EXPECT_FALSE(input->GetMouseButton(300));
    EXPECT_FALSE(input->GetAnyKey());
    // Unbound axis buttons are code 0: a controller button without a name must not press them.
    ProcessFrame();
    EXPECT_FALSE(input->GetButton(core::string("Jump")));
    EXPECT_EQ(Axis("Fire1"), 0.0f);
}

TEST_F(InputManagerKeys, MouseButtonsAreKeys)
{
    input->SetKeyState(kFirstMouseButtonKey + 1, true);
    EXPECT_TRUE(input->GetMouseButton(1));
    EXPECT_TRUE(input->GetMouseButtonDown(1));
    EXPECT_FALSE(input->GetMouseButtonUp(1));
    EXPECT_TRUE(input->GetButton(core::string("Fire2")));
}

TEST_F(InputManagerKeys, JoystickTableCombinesByLargestMagnitude)
{
    // Joystick 0 holds the combined value and is brought up to date by ProcessInput, so it is read
    // after that call. Of -0.8 and 0.5 the larger magnitude wins with its sign kept; when -0.8
    // meets 0.8, the result is 0.8.
    input->SetJoystickAxis(2, 0, -0.8f);
    input->SetJoystickAxis(1, 0, 0.5f);
    input->ProcessInput(FrameClock::s_DeltaTime);
    EXPECT_EQ(input->GetJoystickAxis(0, 0), -0.8f);
    input->SetJoystickAxis(1, 0, 0.8f);
    input->ProcessInput(FrameClock::s_DeltaTime);
    EXPECT_EQ(input->GetJoystickAxis(0, 0), 0.8f);
    // Joysticks run from 0 to 11 and axes from 0 to 27, so both writes fall just outside the table
    // and are dropped.
    input->SetJoystickAxis(12, 0, 1.0f);
    input->SetJoystickAxis(1, 28, 1.0f);
    EXPECT_EQ(input->GetJoystickAxis(-1, 0), 0.0f);
    EXPECT_EQ(input->GetJoystickAxis(1, 28), 0.0f);
}

TEST_F(InputManagerKeys, EndFrameAndResetKeepWhatTheyShould)
{
    input->SetKeyState(32, true);
    input->SetMouseDelta(Vector2f(3, 4));
    input->SetMouseScrollDelta(Vector2f(1, 2));
    input->SetMousePosition(Vector2f(10, 20));
    input->AppendInputString(core::string("ab"));
    input->SetJoystickAxis(3, 2, 0.7f);
    // A reset clears keys, deltas and joystick axes but leaves the pointer position and the typed
    // text alone.
    input->ResetInputAxes();
    EXPECT_FALSE(input->GetKey(32));
    EXPECT_EQ(input->GetMouseDelta(), Vector2f());
    EXPECT_EQ(input->GetMouseScrollDelta(), Vector2f());
    EXPECT_EQ(input->GetMousePosition(), Vector2f(10, 20));
    EXPECT_EQ(input->GetInputString(), "ab");
    EXPECT_EQ(input->GetJoystickAxis(3, 2), 0.0f);
    input->SetKeyState(33, true);
    // Ending a frame clears the edges and the typed text, but the key stays held.
    input->InputEndFrame();
    EXPECT_TRUE(input->GetKey(33));
    EXPECT_FALSE(input->GetKeyDown(33));
    EXPECT_EQ(input->GetInputString(), "");
    EXPECT_EQ(input->GetMousePosition(), Vector2f(10, 20));
}

TEST_F(InputManagerKeys, QuitFlagsMoveTogether)
{
    EXPECT_FALSE(input->GetShouldQuit());
    input->RequestQuit();
    EXPECT_TRUE(input->GetShouldQuit());
    EXPECT_TRUE(input->GetQuitPending());
    input->CancelQuit();
    EXPECT_FALSE(input->GetShouldQuit());
    EXPECT_FALSE(input->GetQuitPending());
}

TEST_F(InputManagerKeys, InputStageRunsOnlyWhileTheWorldPlays)
{
    input->SetKeyState(StringToKey("right"), true);
    FrameClock::s_WorldPlaying = false;
    ProcessFrame();
    EXPECT_EQ(Axis("Horizontal"), 0.0f);
    FrameClock::s_WorldPlaying = true;
    ProcessFrame();
    // 0.06 is the step of a single frame. The key was held through the stopped frame too, yet that
    // frame added nothing.
    EXPECT_FLOAT_EQ(Axis("Horizontal"), 0.06f);
}

TEST_F(InputManagerKeys, ConstructedDefaults)
{
    // The settings tests rely on this count: upgrading stored data that has no axes must give 18 +
    // 3.
    EXPECT_EQ(input->GetAxes().size(), 18u);
    EXPECT_TRUE(input->GetEatKeyPressOnTextFieldFocus());
    EXPECT_TRUE(input->GetSimulateMouseWithTouches());
    EXPECT_FALSE(input->GetTextFieldInput());
    EXPECT_EQ(GetInputManager(), input);
}
}
