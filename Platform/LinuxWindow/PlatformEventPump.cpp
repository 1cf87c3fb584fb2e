/*
 * Drains the window system's events once per pump and turns them into input manager state and
 * queued input events. ProcessSDLEvent filters by pause state and hands each event to a handler
 * for its kind. The handlers share the platform input state: key events store the modifiers that
 * mouse events reuse, and motion and wheel events add to sums that PumpPlatformEvents passes on
 * and clears after the drain. Focus changes go out through hooks, which the player fills in and
 * which may be null.
 */
#include "Platform/LinuxWindow/PlatformEventPump.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <cstring>
#include "Platform/LinuxWindow/GameControllers.h"
#include "Platform/LinuxWindow/KeyTranslation.h"
#include "Platform/LinuxWindow/PlayerFocusHooks.h"
#include "Platform/LinuxWindow/ScreenManagerLinux.h"
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInputState.h"

namespace
{
PlayerFocusHooks s_FocusHooks = {};
const HookSlotName kPlayerFocusHooksSlots[] = {
    HOOK_SLOT(PlayerFocusHooks, getPlayerPauseState),
    HOOK_SLOT(PlayerFocusHooks, setPlayerPause),
    HOOK_SLOT(PlayerFocusHooks, setPlayerFocus),
    HOOK_SLOT(PlayerFocusHooks, shouldRunInBackground),
};
RegisterHookTable s_PlayerFocusHooksRegistration("PlayerFocusHooks", s_FocusHooks, kPlayerFocusHooksSlots);

// Click counting: two left presses (or releases) closer than this count as a double click.
constexpr uint32_t kDoubleClickMilliseconds = 250;

InputManager* PumpInput()
{
    return static_cast<InputManager*>(GetInputManagerPtr());
}

int32_t PauseState()
{
    // Without the hook the player counts as running, so input is not held back.
    return s_FocusHooks.getPlayerPauseState != nullptr ? s_FocusHooks.getPlayerPauseState() : kPlayerRunning;
}

void RequestQuit()
{
    if (InputManager* input = PumpInput())
        input->RequestQuit();
}

void QueueEvent(const InputEvent& event)
{
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->QueueEvent(event);
}

float ScreenHeight()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? float(screen->GetHeight()) : 0.0f;
}

// The first code point of UTF-8 text, cut to 16 bits; 0 when the text does not start with a
// valid sequence.
uint16_t FirstCharacter(const char* text)
{
    // Read as unsigned, since a plain char may be signed and bytes from 0x80 up would then compare
    // as negative.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    uint32_t lead = bytes[0];
    int count = 0;
    uint32_t value = 0;
    if (lead < 0x80)
        return uint16_t(lead);
    // The lead byte's high bits tell how many continuation bytes follow, and its low bits start
    // the value. For the bytes C3 A9 the lead leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0)
        count = 1, value = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        count = 2, value = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        count = 3, value = lead & 0x07;
    else
        return 0;
    for (int i = 1; i <= count; ++i)
    {
        // The terminating zero fails this test too, so a sequence cut short is never read past its
        // end.
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    return uint16_t(value);
}

// Fills in and queues one mouse event. The position counts y from the top, unlike the
// mousePosition in the shared state, and the delta is measured from the last event's position, so
// that is updated only after the subtraction.
void MakeMouseEvent(InputEventType type, const Vector2f& position, int32_t button, int32_t modifiers, uint32_t timestamp)
{
    PlatformInputState& state = GetPlatformInputState();
    InputEvent event;
    event.type = type;
    event.button = type == kMouseMove ? 0 : button;
    event.modifiers = modifiers;
    event.mousePosition = position;
    if (type == kMouseDown || type == kMouseUp)
    {
        event.clickCount = 1;
        if (button == 0)
        {
            // Presses and releases keep separate times, so the release of a single click is not
            // taken for its second press.
            uint64_t& last = type == kMouseDown ? state.lastLeftPressTime : state.lastLeftReleaseTime;
            // The 32-bit subtraction stays right when the millisecond counter wraps: a press at
            // 4294967200 and one at 50 are 146 ms apart, a double click. A third quick press also
            // counts 2, as the time is renewed on each press.
            if (uint32_t(timestamp - uint32_t(last)) < kDoubleClickMilliseconds)
                event.clickCount = 2;
            last = timestamp;
        }
    }
    event.delta = Vector2f(position.x - state.lastEventPosition.x, position.y - state.lastEventPosition.y);
    state.lastEventPosition = position;
    QueueEvent(event);
}

int32_t ModifiersOf(uint32_t keyModifiers)
{
    int32_t modifiers = 0;
    if (keyModifiers & kKeyModControl)
        modifiers |= InputEventModifiers::Control;
    if (keyModifiers & kKeyModShift)
        modifiers |= InputEventModifiers::Shift;
    if (keyModifiers & kKeyModCaps)
        modifiers |= InputEventModifiers::CapsLock;
    if (keyModifiers & kKeyModAlt)
        modifiers |= InputEventModifiers::Alt;
    if (keyModifiers & kKeyModGui)
        modifiers |= InputEventModifiers::Command;
    return modifiers;
}

// The modifier a key stands for by itself. OnKey adds it to the event's modifiers, so that
// pressing or releasing Left Shift (304) carries Shift whatever the window system's mask says at
// that moment.
int32_t ModifierOfKey(int32_t keyCode)
{
    switch (keyCode)
    {
        case 303:
        case 304: return InputEventModifiers::Shift;
        case 305:
        case 306: return InputEventModifiers::Control;
        case 301: return InputEventModifiers::CapsLock;
        case 307:
        case 308: return InputEventModifiers::Alt;
        case 311:
        case 312: return InputEventModifiers::Command;
        default: return 0;
    }
}

// Handles a key in three steps: text for the input string, the key's held state, then the queued
// event. Each has its own condition, so a key may take part in one and not in another.
void OnKey(const WindowSystemEvent& sdl, bool down)
{
    PlatformInputState& state = GetPlatformInputState();
    InputManager* input = PumpInput();
    int32_t keyCode = TranslateSDLKeyCode(sdl.keySym);
    int32_t character = TranslateSDLKeyCharacter(sdl.keySym);
    // Stored, not just used here, because mouse and wheel events take their modifiers from this
    // state.
    state.modifiers = ModifiersOf(sdl.keyModifiers);

    if (down)
    {
        WindowSystemEvent text;
        WindowSystem* system = GetWindowSystem();
        // Text that came with the press replaces the character derived from the key symbol, which
        // knows nothing of Shift: the A key alone would give 'a' even when 'A' was typed.
        if (system != nullptr && system->TakeTextInput(text))
        {
            if (input != nullptr)
                input->AppendInputString(core::string(text.text));
            character = FirstCharacter(text.text);
        }
        else if (input != nullptr && (keyCode == 8 || keyCode == 10 || keyCode == 13))
        {
            // Backspace (8) and Return (13) produce no text of their own, so their codes are
            // appended as control characters for readers of the input string.
            char typed[2] = {char(keyCode), '\0'};
            input->AppendInputString(core::string(typed));
        }
    }

    // While a text field has the focus and eats key presses, the key's state is left unchanged;
    // the event below is still queued, so the field can receive the key.
    if (keyCode != 0 && input != nullptr && !(input->GetEatKeyPressOnTextFieldFocus() && input->GetTextFieldInput()))
        input->SetKeyState(keyCode, down);

    InputEvent event;
    event.type = down ? kKeyDown : kKeyUp;
    event.keyCode = uint16_t(keyCode);
    event.character = uint16_t(character);
    event.modifiers = state.modifiers | ModifierOfKey(keyCode);
    // For a key without a character the translation falls back to the key code, so Up would carry
    // 273 as its character. Clearing it here keeps that code from being read as text.
    if (keyCode == 8 || keyCode == 127 || (keyCode >= 273 && keyCode <= 314))
    {
        event.modifiers |= InputEventModifiers::FunctionKey;
        event.character = 0;
    }
    else if (event.character == 13)
    {
        // Return's carriage return becomes a line feed, the character keypad Enter already has.
        event.character = 10;
    }
    event.mousePosition = state.mousePosition;
    // A key unknown to the table but with typed text still goes out, with key code 0; one with
    // neither is dropped.
    if (event.keyCode != 0 || event.character != 0)
        QueueEvent(event);
}

void OnMouseMotion(const WindowSystemEvent& sdl)
{
    PlatformInputState& state = GetPlatformInputState();
    Vector2f point(float(sdl.x), float(sdl.y));
    // Window coordinates are converted to render coordinates first, because the flip below uses
    // the screen manager's height.
    if (ScreenManagerLinux* screen = GetScreenManagerLinuxPtr())
        point = screen->WindowToRenderPoint(point);
    // Window y grows downwards and the stored position's y upwards: at height 1080, a point 100
    // from the top is stored as 980. The vertical delta is subtracted below for the same reason.
    state.mousePosition = Vector2f(point.x, ScreenHeight() - point.y);
    state.mouseDelta.x += float(sdl.xrel);
    state.mouseDelta.y -= float(sdl.yrel);
    // The position and the sums are already up to date here, so returning early skips only the
    // queued event.
    if (int32_t(state.mouseDelta.x) == 0 && int32_t(state.mouseDelta.y) == 0)
        return;
    bool dragging = (sdl.motionState & (kMouseMaskLeft | kMouseMaskMiddle | kMouseMaskRight)) != 0;
    // Gives the held button in the engine's numbering: 0 for left, which adds nothing, 1 for right
    // and 2 for middle.
    int32_t button = 0;
    if (sdl.motionState & kMouseMaskRight)
        button += 1;
    if (sdl.motionState & kMouseMaskMiddle)
        button += 2;
    MakeMouseEvent(dragging ? kMouseDrag : kMouseMove, point, button, state.modifiers, sdl.timestamp);
}

void OnMouseButton(const WindowSystemEvent& sdl, bool down)
{
    PlatformInputState& state = GetPlatformInputState();
    int32_t button = sdl.button;
    // SDL counts left, middle, right as 1, 2, 3 and the engine counts left, right, middle as 0, 1,
    // 2, so middle needs no change.
    if (button == 1)
        button = 0;
    else if (button == 3)
        button = 1;
    // Mouse buttons share the key state table from code 323 on; the right button is 324.
    if (InputManager* input = PumpInput())
        input->SetKeyState(323 + button, down);
    // Undoes the flip made in OnMouseMotion, as MakeMouseEvent wants y from the top: at height
    // 1080, 980 becomes 100 again.
    Vector2f position(state.mousePosition.x, ScreenHeight() - state.mousePosition.y);
    MakeMouseEvent(down ? kMouseDown : kMouseUp, position, button, state.modifiers, sdl.timestamp);
}

void OnMouseWheel(const WindowSystemEvent& sdl)
{
    if (sdl.wheelX == 0 && sdl.wheelY == 0)
        return;
    PlatformInputState& state = GetPlatformInputState();
    // Each wheel step counts half a unit and adds up until the pump hands the sum over: three
    // steps make 1.5.
    state.scrollDelta.x += float(sdl.wheelX) * 0.5f;
    state.scrollDelta.y += float(sdl.wheelY) * 0.5f;
    InputEvent event;
    event.type = kScrollWheel;
    event.delta = state.scrollDelta;
    event.mousePosition = state.mousePosition;
    event.modifiers = state.modifiers;
    state.lastEventPosition = state.mousePosition;
    QueueEvent(event);
}

// Tells the player of the focus change even when there is no screen manager; the pause and screen
// updates need one. On a gain, the player is set running before the screen is marked focused.
void OnFocus(bool gained)
{
    if (s_FocusHooks.setPlayerFocus != nullptr)
        s_FocusHooks.setPlayerFocus(gained);
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    if (gained)
    {
        if (s_FocusHooks.setPlayerPause != nullptr)
            s_FocusHooks.setPlayerPause(kPlayerRunning, true);
        screen->SetIsFocused(true);
        return;
    }
    screen->SetIsFocused(false);
    // Without the hook the player is taken not to run in the background, so losing the focus asks
    // for a pause.
    bool runInBackground = s_FocusHooks.shouldRunInBackground != nullptr && s_FocusHooks.shouldRunInBackground();
    // This is a request and not yet kPlayerPaused, so ProcessSDLEvent goes on delivering input
    // until the player reports that state.
    if (!runInBackground && s_FocusHooks.setPlayerPause != nullptr)
        s_FocusHooks.setPlayerPause(kPlayerPauseRequested, true);
}

void OnWindowEvent(const WindowSystemEvent& sdl)
{
    ScreenManagerLinux* screen = GetScreenManagerLinuxPtr();
    switch (sdl.windowEvent)
    {
        case WindowEventId::kMoved:
            // A move may take the window to another display, so its display index is read again.
            if (screen != nullptr)
                if (WindowSystem* system = GetWindowSystem())
                    screen->OnWindowDisplayChanged(system->GetWindowDisplayIndex(screen->GetWindow()));
            break;
        case WindowEventId::kResized:
            if (screen != nullptr)
                screen->OnWindowResized(sdl.data1, sdl.data2);
            break;
        case WindowEventId::kFocusGained:
            OnFocus(true);
            break;
        case WindowEventId::kFocusLost:
            OnFocus(false);
            break;
        case WindowEventId::kClose:
            // Closing the window only asks for a quit, by the same path as a termination request;
            // nothing is torn down here.
            RequestQuit();
            break;
        case WindowEventId::kOther:
            break;
    }
}
}

PlayerFocusHooks& GetPlayerFocusHooks()
{
    return s_FocusHooks;
}

void ProcessSDLEvent(const WindowSystemEvent& event)
{
    // A termination request (the window system turns SIGTERM into a quit event) is honoured
    // even while paused, so that a paused player still saves its prefs on log-out.
    if (event.kind == WindowEventKind::kQuit)
    {
        RequestQuit();
        return;
    }
    // Window events must pass during a pause because the focus gain among them is what sets the
    // player running again.
    if (PauseState() == kPlayerPaused && event.kind != WindowEventKind::kWindow)
        return;
    switch (event.kind)
    {
        case WindowEventKind::kWindow: OnWindowEvent(event); break;
        case WindowEventKind::kKeyDown: OnKey(event, true); break;
        case WindowEventKind::kKeyUp: OnKey(event, false); break;
        case WindowEventKind::kMouseMotion: OnMouseMotion(event); break;
        case WindowEventKind::kMouseButtonDown: OnMouseButton(event, true); break;
        case WindowEventKind::kMouseButtonUp: OnMouseButton(event, false); break;
        case WindowEventKind::kMouseWheel: OnMouseWheel(event); break;
        case WindowEventKind::kControllerAxisMotion: OnControllerAxis(event); break;
        case WindowEventKind::kControllerButtonDown: OnControllerButton(event, true); break;
        case WindowEventKind::kControllerButtonUp: OnControllerButton(event, false); break;
        case WindowEventKind::kControllerDeviceAdded: OnControllerAdded(event); break;
        case WindowEventKind::kControllerDeviceRemoved: OnControllerRemoved(event); break;
        default: break;
    }
}

void PumpPlatformEvents()
{
    WindowSystem* system = GetWindowSystem();
    if (system != nullptr)
    {
        WindowSystemEvent event;
        // The queue is emptied before the input manager is updated, so it gets one total per pump
        // instead of a value per event.
        while (system->PollEvent(event))
            ProcessSDLEvent(event);
    }
    PlatformInputState& state = GetPlatformInputState();
    if (InputManager* input = PumpInput())
    {
        input->SetMouseDelta(state.mouseDelta);
        input->SetMouseScrollDelta(state.scrollDelta);
        input->SetMousePosition(state.mousePosition);
    }
    // Cleared even when there was no input manager to take them, so old movement doesn't show up
    // in a later pump. The position is absolute and stays.
    state.mouseDelta = Vector2f(0.0f, 0.0f);
    state.scrollDelta = Vector2f(0.0f, 0.0f);
    // Runs after the drain, so this pump's controller events have been handled by then.
    if (PumpInput() != nullptr)
        ApplyAnyJoystickButtons();
}
