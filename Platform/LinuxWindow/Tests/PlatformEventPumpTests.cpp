/*
 * Feeds made-up window system events through the platform event pump and checks where they end up:
 * in the input manager, in the queue of input events, on the screen or in calls to the player
 * focus hooks. The helpers only append to the fake's event list; nothing happens until
 * PumpPlatformEvents drains it. Two tests hand events straight to ProcessSDLEvent, which leaves
 * out the work the pump does at the end of a pass. Much of the state lives outside the fixture, so
 * SetUp resets it before each test.
 */
#include <gtest/gtest.h>
#include <SDL2/SDL_keycode.h>
#include <cstring>
#include "Platform/LinuxWindow/GameControllers.h"
#include "Platform/LinuxWindow/JoystickNameRegistry.h"
#include "Platform/LinuxWindow/PlatformEventPump.h"
#include "Platform/LinuxWindow/PlayerFocusHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Platform/LinuxWindow/Tests/WindowTestSupport.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/PlatformInputState.h"
#include "Runtime/Testing/Input/InputTestSupport.h"

using namespace windowtests;

namespace
{
// Namespace-level, so that the hook lambdas can reach it without captures.
PlayerPauseState s_PumpPauseState = kPlayerRunning;
std::vector<std::string> s_PumpPlayerCalls;

class PumpTest : public inputtests::InputManagerTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it provides the input manager that the tests reach through
        // input.
        inputtests::InputManagerTest::SetUp();
        state = new ScreenFixtureState;
        // The 600 pixel height matters later: mouse positions are flipped against it.
        ASSERT_TRUE(state->Screen().Initialize(false, 800, 600, false, 0, -1, false));
        state->Screen().OnWindowResized(800, 600);
        // Tests compare absolute event counts, so the queue has to start empty.
        GetInputEventQueue()->Clear();
        InitPlatformInput();
        // Shared between tests; a fresh value keeps one test's clicks, motion and buttons out of
        // the next.
        GetPlatformInputState() = PlatformInputState();
        ForgetGameControllers();
        s_PumpPauseState = kPlayerRunning;
        s_PumpPlayerCalls.clear();
        PlayerFocusHooks hooks;
        hooks.getPlayerPauseState = [] { return s_PumpPauseState; };
        // Records the request without changing s_PumpPauseState, so the pump keeps seeing whatever
        // state the test chose.
        hooks.setPlayerPause = [](PlayerPauseState pause, bool notify) { s_PumpPlayerCalls.push_back("pause " + std::to_string(int(pause)) + (notify ? " notify" : "")); };
        hooks.setPlayerFocus = [](bool focused) { s_PumpPlayerCalls.push_back(focused ? "focus 1" : "focus 0"); };
        // With running in the background refused, losing focus leads to a pause, which the focus
        // test expects.
        hooks.shouldRunInBackground = [] { return false; };
        InstallHooks(GetPlayerFocusHooks(), hooks);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: hooks and controllers go first, then the screen state, and the
        // base's input manager last.
        ClearHooks(GetPlayerFocusHooks());
        ForgetGameControllers();
        delete state;
        inputtests::InputManagerTest::TearDown();
    }

    FakeWindowSystem& Fake() { return state->windowSystem.fake; }
    void Push(const WindowSystemEvent& event) { Fake().events.push_back(event); }
    // Queues a key event and, when text is given, a text event right behind it, the order in which
    // SDL reports a typed key. The pump is expected to join the two into a single input event.
    void Key(int32_t sym, bool down, const char* text = nullptr, uint32_t modifiers = 0)
    {
        WindowSystemEvent event;
        event.kind = down ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp;
        event.keySym = sym;
        event.keyModifiers = modifiers;
        Push(event);
        if (text != nullptr)
        {
            WindowSystemEvent typed;
            typed.kind = WindowEventKind::kTextInput;
            // strncpy fills the rest of a short text with zeros and leaves the last byte alone.
            strncpy(typed.text, text, sizeof(typed.text) - 1);
            Push(typed);
        }
    }
    // x and y are the position from the window's top left, xrel and yrel the movement, and buttons
    // a mask of those held down.
    void Motion(int32_t x, int32_t y, int32_t xrel, int32_t yrel, uint32_t buttons = 0)
    {
        WindowSystemEvent event;
        event.kind = WindowEventKind::kMouseMotion;
        event.x = x;
        event.y = y;
        event.xrel = xrel;
        event.yrel = yrel;
        event.motionState = buttons;
        Push(event);
    }
    // Uses SDL's button numbers: 1 left, 2 middle, 3 right. The timestamp decides whether a press
    // counts as a double click.
    void Button(uint8_t button, bool down, uint32_t timestamp)
    {
        WindowSystemEvent event;
        event.kind = down ? WindowEventKind::kMouseButtonDown : WindowEventKind::kMouseButtonUp;
        event.button = button;
        event.timestamp = timestamp;
        Push(event);
    }
    void Wheel(int32_t x, int32_t y)
    {
        WindowSystemEvent event;
        event.kind = WindowEventKind::kMouseWheel;
        event.wheelX = x;
        event.wheelY = y;
        Push(event);
    }
    void Window(WindowEventId id, int32_t data1 = 0, int32_t data2 = 0)
    {
        WindowSystemEvent event;
        event.kind = WindowEventKind::kWindow;
        event.windowEvent = id;
        event.data1 = data1;
        event.data2 = data2;
        Push(event);
    }
    // which means two things, as in SDL: the device index for an added event, and the instance id
    // for all later events of that controller.
    void Controller(WindowEventKind kind, int32_t which, uint8_t axisOrButton = 0, int16_t value = 0)
    {
        WindowSystemEvent event;
        event.kind = kind;
        event.which = which;
        event.controllerAxisOrButton = axisOrButton;
        event.controllerAxisValue = value;
        Push(event);
    }
    void Quit()
    {
        WindowSystemEvent event;
        event.kind = WindowEventKind::kQuit;
        Push(event);
    }
    // Plugs in a controller as device index `device` with the given instance id.
    void Plug(int32_t device, int32_t instanceId, const char* name)
    {
        // Filled in before the event is pumped, since the pump opens the device when it handles
        // the event. The last value is the closed flag.
        Fake().devices[device] = FakeController{instanceId, name, false};
        Controller(WindowEventKind::kControllerDeviceAdded, device);
    }
    uint64_t EventCount() { return GetInputEventQueue()->GetEventCount(); }
    InputEvent& Event(int32_t index) { return GetInputEventQueue()->GetEvent(index); }

    ScreenFixtureState* state = nullptr;
};
}

TEST_F(PumpTest, KeysSetStateTypeTextAndQueueEvents)
{
    // One key press: the symbol and text sent, then the key code, typed text, character and
    // modifiers expected. A keyCode of 0 means the symbol has no key, so the key state checks are
    // skipped.
    struct Case
    {
        int32_t sym;
        const char* text;
        int32_t keyCode;
        const char* typed;
        uint16_t character;
        int32_t modifiers;
    };
    // Text and event character can differ: Return types a carriage return (13) while its event
    // carries a line feed (10), and Backspace types \b with character 0. In the last row the UTF-8
    // bytes C3 A9 decode to (3 << 6) + 0x29 = 0xE9.
    const Case cases[] = {
        {SDLK_a, "a", 97, "a", 97, 0},
        {SDLK_F1, nullptr, 282, "", 0, InputEventModifiers::FunctionKey},
        {SDLK_RETURN, nullptr, 13, "\r", 10, 0},
        {SDLK_BACKSPACE, nullptr, 8, "\b", 0, InputEventModifiers::FunctionKey},
        {SDLK_LSHIFT, nullptr, 304, "", 0, InputEventModifiers::Shift | InputEventModifiers::FunctionKey},
        // A key neither table knows that types text: no key state, its text and first character.
        {0x40000200, "\xC3\xA9", 0, "\xC3\xA9", 0xE9, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sym);
        GetInputEventQueue()->Clear();
        // Remembers the length so that only text added by this case is compared, whatever was
        // there before.
        size_t before = input->GetInputString().size();
        Key(c.sym, true, c.text);
        PumpPlatformEvents();
        if (c.keyCode != 0)
        {
            EXPECT_TRUE(input->GetKey(c.keyCode));
        }
        EXPECT_EQ(std::string(input->GetInputString().c_str() + before), std::string(c.typed));
        // One event even when a text event was sent too, because the text is merged into its key
        // press.
        ASSERT_EQ(EventCount(), 1u);
        EXPECT_EQ(Event(0).type, uint64_t(kKeyDown));
        EXPECT_EQ(Event(0).keyCode, c.keyCode);
        EXPECT_EQ(Event(0).character, c.character);
        EXPECT_EQ(Event(0).modifiers, c.modifiers);
        if (c.keyCode != 0)
        {
            // Ends the frame so that the press and the release fall in separate frames.
            input->InputEndFrame();
            Key(c.sym, false);
            PumpPlatformEvents();
            EXPECT_TRUE(input->GetKeyUp(c.keyCode));
            EXPECT_FALSE(input->GetKey(c.keyCode));
        }
        input->InputEndFrame();
    }
}

TEST_F(PumpTest, TextFieldFocusEatsTheKeyButNotItsTextOrEvent)
{
    input->SetTextFieldInput(true);
    // Key eating needs the text field focus set above. It withholds only the key state: the text
    // still reaches the input string and the event still reaches the queue.
    input->SetEatKeyPressOnTextFieldFocus(true);
    Key(SDLK_b, true, "b");
    PumpPlatformEvents();
    EXPECT_FALSE(input->GetKey('b'));
    EXPECT_EQ(std::string(input->GetInputString().c_str()), "b");
    EXPECT_EQ(EventCount(), 1u);
}

TEST_F(PumpTest, MotionAccumulatesAndQueuesOnlyWholePixels)
{
    // Equal and opposite moves that report the same position: the deltas add up to 5 - 5 = 0, and
    // the two motions give a single event.
    Motion(400, 300, 5, 0);
    Motion(400, 300, -5, 0);
    PumpPlatformEvents();
    EXPECT_EQ(EventCount(), 1u);
    EXPECT_EQ(input->GetMouseDelta().x, 0.0f);
    EXPECT_EQ(input->GetMouseDelta().y, 0.0f);
    // Bottom-left origin in the input manager, top-left in the event.
    EXPECT_FLOAT_EQ(input->GetMousePosition().x, 400.0f);
    // Halfway down a 600 pixel window both origins give 300; the next motion is the one that shows
    // the flip.
    EXPECT_FLOAT_EQ(input->GetMousePosition().y, 300.0f);

    Motion(10, 20, 0, 4, kMouseMaskRight | kMouseMaskMiddle);
    PumpPlatformEvents();
    // Window y grows downwards and the input manager's grows upwards, so a move of 4 becomes -4.
    EXPECT_EQ(input->GetMouseDelta().y, -4.0f);
    ASSERT_EQ(EventCount(), 2u);
    // Held buttons turn the motion into a drag. Right and middle together give 3, outside the
    // single button numbers 0 to 2.
    EXPECT_EQ(Event(1).type, uint64_t(kMouseDrag));
    EXPECT_EQ(Event(1).button, 3);
    EXPECT_FLOAT_EQ(Event(1).mousePosition.y, 20.0f);

    // A pass without events hands over nothing and leaves the position.
    PumpPlatformEvents();
    EXPECT_EQ(input->GetMouseDelta().y, 0.0f);
    // The delta lasts for one pass, the position stays: 600 - 20 = 580.
    EXPECT_FLOAT_EQ(input->GetMousePosition().y, 580.0f);
}

TEST_F(PumpTest, WheelStepsAccumulateInTheirEvents)
{
    Wheel(0, 1);
    Wheel(0, 1);
    // A wheel event without movement queues nothing, hence two events for three calls.
    Wheel(0, 0);
    PumpPlatformEvents();
    ASSERT_EQ(EventCount(), 2u);
    // A step is worth 0.5 and each event carries the running total, 0.5 and then 1.0. The input
    // manager gets the final total once, and the next pass brings it back to 0.
    EXPECT_FLOAT_EQ(Event(0).delta.y, 0.5f);
    EXPECT_FLOAT_EQ(Event(1).delta.y, 1.0f);
    EXPECT_FLOAT_EQ(input->GetMouseScrollDelta().y, 1.0f);
    PumpPlatformEvents();
    EXPECT_FLOAT_EQ(input->GetMouseScrollDelta().y, 0.0f);
}

TEST_F(PumpTest, ButtonsSetMouseKeysAndCountClicks)
{
    Button(1, true, 100);
    Button(1, true, 1000);
    Button(1, true, 1200);
    Button(1, true, 1400);
    Button(3, true, 1500);
    Button(2, true, 1600);
    PumpPlatformEvents();
    ASSERT_EQ(EventCount(), 6u);
    // From the second press on, the gaps are 900, 200, 200, 100 and 100. 900 is too long and gives
    // 1; 200 gives 2, and another 200 stays at 2 instead of rising to 3. The last two are quick
    // enough, but a change of button starts again at 1.
    const int32_t expectedClicks[] = {2, 1, 2, 2, 1, 1};
    // Window buttons 1, 3 and 2 become 0, 1 and 2: right comes before middle in the engine's
    // numbering.
    const int32_t expectedButtons[] = {0, 0, 0, 0, 1, 2};
    for (int32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(Event(i).clickCount, expectedClicks[i]) << i;
        EXPECT_EQ(Event(i).button, expectedButtons[i]) << i;
    }
    // Mouse keys are 323 plus the engine's button number. No release was sent, so all three are
    // still down.
    EXPECT_TRUE(input->GetKey(323));
    EXPECT_TRUE(input->GetKey(324));
    EXPECT_TRUE(input->GetKey(325));
}

TEST_F(PumpTest, QuitIsHonouredInEveryPauseStateWhileOtherInputWaits)
{
    s_PumpPauseState = kPlayerPaused;
    Key(SDLK_a, true, "a");
    Quit();
    PumpPlatformEvents();
    // While paused the key press has no effect, though the quit queued behind it gets through.
    EXPECT_FALSE(input->GetKey('a'));
    EXPECT_TRUE(input->GetShouldQuit());
    EXPECT_TRUE(input->GetQuitPending());

    // Withdraws the first quit, so the check below can only pass if closing the window asks for a
    // new one. The player still counts as paused.
    input->CancelQuit();
    Window(WindowEventId::kClose);
    PumpPlatformEvents();
    EXPECT_TRUE(input->GetShouldQuit());
}

TEST_F(PumpTest, FocusChangesReachThePlayerAndTheScreen)
{
    Window(WindowEventId::kFocusLost);
    PumpPlatformEvents();
    // The order is part of the check: the player hears about the focus before it is paused.
    std::vector<std::string> expectedLost = {"focus 0", "pause 1 notify"};
    EXPECT_EQ(s_PumpPlayerCalls, expectedLost);
    EXPECT_FALSE(state->Screen().GetIsFocused());

    s_PumpPlayerCalls.clear();
    Window(WindowEventId::kFocusGained);
    PumpPlatformEvents();
    // The hooks never changed the pause state, which still reads as running, yet the resume is
    // requested: it does not wait for the player to report a pause.
    std::vector<std::string> expectedGained = {"focus 1", "pause 0 notify"};
    EXPECT_EQ(s_PumpPlayerCalls, expectedGained);
    EXPECT_TRUE(state->Screen().GetIsFocused());

    Window(WindowEventId::kResized, 1024, 768);
    PumpPlatformEvents();
    EXPECT_EQ(state->Screen().GetWidth(), 1024);
}

TEST_F(PumpTest, ControllerButtonsSetTheirKeyAtOnceAndTheAnyKeyAtPumpEnd)
{
    // Joystick numbers are the instance id plus one, so instance 0 is joystick 1. The name without
    // a number stands for that button on any pad.
    int32_t perPad = StringToKey("joystick 1 button 0");
    int32_t anyPad = StringToKey("joystick button 0");
    Plug(0, 0, "Pad A");
    PumpPlatformEvents();
    Controller(WindowEventKind::kControllerButtonDown, 0, kControllerButtonA);
    // Handles the press without the end of a pump. The event is then removed by hand, or the next
    // pump would handle it a second time.
    ProcessSDLEvent(Fake().events.front());
    Fake().events.clear();
    EXPECT_TRUE(input->GetKey(perPad));
    EXPECT_FALSE(input->GetKey(anyPad));
    // Has no events of its own; it only finishes the press above by setting the any key.
    PumpPlatformEvents();
    EXPECT_TRUE(input->GetKey(anyPad));

    // Two pads hold A; one releasing while the other presses keeps the any key down.
    Plug(1, 1, "Pad B");
    Controller(WindowEventKind::kControllerButtonDown, 1, kControllerButtonA);
    PumpPlatformEvents();
    input->InputEndFrame();
    // The release is queued ahead of the press, so the any key must depend on the whole pass and
    // not on the last release seen.
    Controller(WindowEventKind::kControllerButtonUp, 0, kControllerButtonA);
    Controller(WindowEventKind::kControllerButtonDown, 1, kControllerButtonA);
    PumpPlatformEvents();
    EXPECT_FALSE(input->GetKey(perPad));
    EXPECT_TRUE(input->GetKey(anyPad));
    input->InputEndFrame();
    // A release with no press in the same pump lets it go, though pad 2 still holds A.
    Controller(WindowEventKind::kControllerButtonUp, 0, kControllerButtonA);
    PumpPlatformEvents();
    EXPECT_FALSE(input->GetKey(anyPad));
}

TEST_F(PumpTest, ControllerAxesAndDPadMoveJoystickAxes)
{
    // Instance id 2 makes this joystick 3, although its device index is 0.
    Plug(0, 2, "Pad");
    Controller(WindowEventKind::kControllerButtonDown, 2, kControllerButtonDPadUp);
    Controller(WindowEventKind::kControllerAxisMotion, 2, kControllerAxisTriggerLeft, 32767);
    Controller(WindowEventKind::kControllerAxisMotion, 2, kControllerAxisLeftX, -32768);
    PumpPlatformEvents();
    // D-pad up drives axis 7 to -1. Stick and trigger values are divided by 32767, so full left
    // gives slightly less than -1 and is not clamped.
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(3, 7), -1.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(3, 2), 1.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(3, 0), -32768.0f / 32767.0f);
    Controller(WindowEventKind::kControllerButtonUp, 2, kControllerButtonDPadUp);
    PumpPlatformEvents();
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(3, 7), 0.0f);
}

TEST_F(PumpTest, PadsPastTheKeyTableMoveNoAxisAndSetNoKey)
{
    // Reconnected until its instance id is 11: joystick 12, which the tables do not have.
    Plug(0, 11, "Pad");
    Controller(WindowEventKind::kControllerAxisMotion, 11, kControllerAxisLeftX, 32767);
    Controller(WindowEventKind::kControllerButtonDown, 11, kControllerButtonY);
    // The first event is the one that adds the pad; it has to run before the axis and button
    // events so that the pad is known.
    ProcessSDLEvent(Fake().events[0]);
    ProcessSDLEvent(Fake().events[1]);
    ProcessSDLEvent(Fake().events[2]);
    Fake().events.clear();
    // Key 0 is what a symbol without a key gets, so it is checked to make sure a failed lookup did
    // not press it.
    EXPECT_FALSE(input->GetKey(0));
    EXPECT_FALSE(input->GetAnyKey());
    // Covers joysticks 1 to 11: an axis past the table must not spill into another joystick's
    // slot.
    for (int32_t joystick = 1; joystick <= 11; ++joystick)
        EXPECT_EQ(input->GetJoystickAxis(joystick, 0), 0.0f);
}

TEST_F(PumpTest, JoystickNamesFollowInstanceIdsAndTheRegistryCountsThem)
{
    Plug(0, 0, "Pad One");
    Plug(1, 1, "Pad Two");
    // A joystick that is not a game controller is not opened.
    Controller(WindowEventKind::kControllerDeviceAdded, 7);
    PumpPlatformEvents();
    EXPECT_TRUE(IsJoystickPreconfigured(core::string("Pad Two")));
    EXPECT_FALSE(IsJoystickPreconfigured(core::string("pad two")));

    // Static, so that the clock lambda needs no capture and the test can move the time by
    // assignment.
    static double clock = 0.0;
    SetJoystickRegistryClock([] { return clock; });
    JoystickNameRegistry registry;
    // Registry names are numbered after the platform's. With two pads plugged in, A gets 2 + 0 and
    // B gets 2 + 1. True adds a missing name; false only looks it up and gives -1.
    EXPECT_EQ(registry.GetIndex("A", true), 2);
    EXPECT_EQ(registry.GetIndex("B", true), 3);
    EXPECT_EQ(registry.GetIndex("A", false), 2);
    EXPECT_EQ(registry.GetIndex("C", false), -1);
    registry.SetConnected("A", false);
    dynamic_array<core::string> registered;
    registry.GetNames(registered);
    ASSERT_EQ(registered.size(), 2u);
    // A disconnected name leaves an empty slot instead of being removed, so B keeps its index.
    EXPECT_TRUE(registered[0].empty());
    EXPECT_EQ(registered[1], "B");

    // Here 0 is the instance id. The name is blanked in place, so Pad Two stays at position 1.
    Controller(WindowEventKind::kControllerDeviceRemoved, 0);
    PumpPlatformEvents();
    dynamic_array<core::string> names;
    GetJoystickNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].empty());
    EXPECT_EQ(names[1], "Pad Two");
    EXPECT_TRUE(Fake().devices[0].closed);

    // The platform names are asked again only once they are older than a second.
    Plug(2, 2, "Pad Three");
    PumpPlatformEvents();
    clock = 0.5;
    // The registry still works with the two names it fetched at time 0. At 1.6 they are over a
    // second old, the fresh count is three, and A moves to 3 + 0.
    EXPECT_EQ(registry.GetIndex("A", false), 2);
    clock = 1.6;
    EXPECT_EQ(registry.GetIndex("A", false), 3);
    // Takes the test clock out, so that time does not stay frozen at 1.6 for later tests.
    SetJoystickRegistryClock(nullptr);
}
