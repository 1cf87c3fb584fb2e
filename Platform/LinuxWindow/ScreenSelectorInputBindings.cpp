/*
 * Links the dialog's input rows to the input manager's axes: it supplies row texts, captures new
 * bindings and restores saved ones. Row numbers are not stored; FindInputRow counts them from the
 * axes on each call, so they shift when an axis gains or loses its negative button. A capture
 * opens its own window and passes events to HandleCaptureEvent until a BindingCapture is done,
 * then writes the result to the axis and the player prefs. LoadInputBindingsFromPrefs reads the
 * same keys back.
 */
#include "Platform/LinuxWindow/ScreenSelectorInputBindings.h"
#include <cstring>
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/LinuxWindow/GameControllers.h"
#include "Platform/LinuxWindow/KeyTranslation.h"
#include "Platform/LinuxWindow/WindowContexts.h"
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

namespace
{
// Excludes the terminator, so each buffer the dialog passes must hold 8192 bytes.
constexpr size_t kRowBufferChars = 8191;
constexpr int32_t kEscapeKey = 27;
constexpr int32_t kMouseButtonBase = 323;
constexpr int32_t kJoystickButtonBase = 330;
// About half of a stick's signed 16-bit travel each way. The comparisons are strict, so it takes
// -16385 or 16384 to bind.
constexpr int32_t kStickThresholdLow = -16384;
constexpr int32_t kStickThresholdHigh = 16383;

// The order must match the indexes of BindingKeyField, since saving and loading pair the two by
// position.
const char* const kKeyPrefixes[4] = {"__Input Key Pos", "__Input Key Neg", "__Input Key Alt Pos", "__Input Key Alt Neg"};
const char* const kJoystickNumberPrefix = "__Input Joystick Number ";
const char* const kJoystickAxisPrefix = "__Input Joystick Axis ";

// Bit 0 of the index picks the negative side and bit 1 the alternate key, so 3 is the alternate
// negative one.
int32_t* BindingKeyField(InputAxis& axis, int index)
{
    switch (index)
    {
        case 0: return &axis.positiveButton;
        case 1: return &axis.negativeButton;
        case 2: return &axis.altPositiveButton;
        default: return &axis.altNegativeButton;
    }
}

// Cuts longer text at the limit and terminates it in either case.
void CopyRowText(char* buffer, const core::string& text)
{
    size_t length = text.size() < kRowBufferChars ? text.size() : kRowBufferChars;
    memcpy(buffer, text.c_str(), length);
    buffer[length] = '\0';
}

// Prefix and axis name are joined without a separator: an axis named Jump gives "__Input Key
// PosJump". Axes with the same name therefore share one saved binding.
core::string BindingPrefKey(const char* prefix, const InputAxis& axis)
{
    core::string key(prefix);
    key += axis.GetName();
    return key;
}

// Decides which axes are shown at all; others are passed over without using up a row number.
bool IsRowAxis(const InputAxis& axis)
{
    return axis.type == kKeyOrMouseButtonAxis || axis.type == kJoystickAxis;
}

// Compares in 64 bits before narrowing, so 3000000000 becomes 2147483647 instead of wrapping.
int32_t ClampToInt32(int64_t value)
{
    if (value < INT32_MIN)
        return INT32_MIN;
    if (value > INT32_MAX)
        return INT32_MAX;
    return int32_t(value);
}

// Done without stored means the user cancelled. Key mode fills code; joystick mode fills axis and
// joystick.
struct BindingCapture
{
    bool done = false;
    bool stored = false;
    int32_t code = 0;
    int32_t axis = 0;
    int32_t joystick = 0;
};

// One event of the wait: decides whether it ends the capture and with what.
void HandleCaptureEvent(const WindowSystemEvent& event, bool joystickMode, BindingCapture& capture)
{
    switch (event.kind)
    {
        // Ends the wait with nothing stored, so closing the window keeps the old binding.
        case WindowEventKind::kQuit:
            capture.done = true;
            break;
        case WindowEventKind::kKeyDown:
        {
            // In key mode any key binds, escape included. In joystick mode only escape counts, and
            // it cancels.
            int32_t code = TranslateSDLKeyCode(event.keySym);
            if (!joystickMode)
            {
                capture.code = code;
                capture.done = capture.stored = true;
            }
            else if (code == kEscapeKey)
                capture.done = true;
            break;
        }
        case WindowEventKind::kMouseButtonDown:
            if (!joystickMode)
            {
                int32_t button = event.button;
                // SDL numbers the buttons left 1, middle 2, right 3, while the key codes put right
                // before middle: 1 gives 323, 3 gives 324 and 2 gives 325.
                capture.code = button == 1 ? kMouseButtonBase : button == 3 ? kMouseButtonBase + 1 : kMouseButtonBase + button;
                capture.done = capture.stored = true;
            }
            break;
        case WindowEventKind::kControllerButtonDown:
        {
            int32_t button = event.controllerAxisOrButton;
            // The directional pad reports buttons but is treated as an axis: its presses are
            // ignored in key mode and bind in joystick mode, where ordinary buttons are ignored.
            if (!joystickMode && !IsDPadButton(button))
            {
                capture.code = kJoystickButtonBase + ControllerButtonToJoystickButton(button);
                capture.done = capture.stored = true;
            }
            else if (joystickMode && IsDPadButton(button))
            {
                capture.axis = ControllerAxisToJoystickAxis(button);
                // Stored one higher than the event's number: 0 becomes joystick 1.
                capture.joystick = event.which + 1;
                capture.done = capture.stored = true;
            }
            break;
        }
        case WindowEventKind::kControllerAxisMotion:
            // The threshold keeps a slightly off-centre or drifting stick from binding by itself.
            if (joystickMode && (event.controllerAxisValue < kStickThresholdLow || event.controllerAxisValue > kStickThresholdHigh))
            {
                capture.axis = ControllerAxisToJoystickAxis(event.controllerAxisOrButton);
                capture.joystick = event.which + 1;
                capture.done = capture.stored = true;
            }
            break;
        // Handled even during the wait, so a controller plugged in now is not missed.
        case WindowEventKind::kControllerDeviceAdded:
            OnControllerAdded(event);
            break;
        default:
            break;
    }
}
}

// Each shown axis takes one row, and a second right after it if it has a negative button. With
// Jump (no negative) followed by Horizontal (with one), row 0 is Jump, row 1 Horizontal's positive
// side, row 2 its negative side, and row 3 gives null.
InputAxis* FindInputRow(int32_t row, bool* negativeSide)
{
    *negativeSide = false;
    InputManager* input = GetInputManager();
    if (input == nullptr || row < 0)
        return nullptr;
    int32_t current = 0;
    for (InputAxis& axis : input->GetAxes())
    {
        if (!IsRowAxis(axis))
            continue;
        if (current == row)
            return &axis;
        ++current;
        if (axis.negativeButton != 0)
        {
            if (current == row)
            {
                *negativeSide = true;
                return &axis;
            }
            ++current;
        }
    }
    return nullptr;
}

// An unknown row yields three empty strings, so the buffers are terminated whatever the dialog
// asks for.
void GetInputBindingRow(int32_t row, char* name, char* primary, char* secondary)
{
    bool negative = false;
    InputAxis* axis = FindInputRow(row, &negative);
    if (axis == nullptr)
    {
        name[0] = primary[0] = secondary[0] = '\0';
        return;
    }
    CopyRowText(name, axis->GetDescriptiveName(negative));
    // Both sides of a joystick axis show the same stick, as the axis has only one.
    if (axis->type == kJoystickAxis)
        CopyRowText(primary, FormatJoystickAxisName(axis->joyNum, axis->axis));
    else
        CopyRowText(primary, GetKeyDisplayName(negative ? axis->negativeButton : axis->positiveButton));
    CopyRowText(secondary, GetKeyDisplayName(negative ? axis->altNegativeButton : axis->altPositiveButton));
}

// Blocks until the user binds something or cancels; true means the axis and the prefs were
// changed.
bool CaptureInputBinding(int32_t row, bool alternate)
{
    bool negative = false;
    InputAxis* axis = FindInputRow(row, &negative);
    WindowSystem* system = GetWindowSystem();
    // The dialog passes only rows it was shown; anything else stores nothing.
    if (axis == nullptr || system == nullptr)
        return false;
    bool joystickMode = axis->type == kJoystickAxis;

    core::string prompt = FormatTempString(joystickMode ? "Move the joystick axis for %s or press escape" : "Press a button or key for %s",
                                           axis->GetDescriptiveName(negative).c_str());
    WindowSystemWindow* window = CreateCenteredSDLWindow(prompt.c_str(), 640, 480);
    WindowSystemRenderer renderer = window != nullptr ? system->CreateRenderer(window) : nullptr;
    if (renderer != nullptr)
        system->ClearAndPresent(renderer, 255, 0, 255, 255);

    // Presses made before the window appeared (the click that opened it) must not bind.
    system->PumpEvents();
    // PumpEvents has moved waiting input into the queue, where these calls can drop it. The four
    // kinds are the ones that can bind; a pending quit is kept and still ends the capture.
    system->FlushEvents(WindowEventKind::kKeyDown);
    system->FlushEvents(WindowEventKind::kMouseButtonDown);
    system->FlushEvents(WindowEventKind::kControllerButtonDown);
    system->FlushEvents(WindowEventKind::kControllerAxisMotion);

    // Sleep between events rather than spin: the user may think for a long time.
    BindingCapture capture;
    WindowSystemEvent event;
    // A wait that returns no event leaves the capture as it was and simply goes round again.
    while (!capture.done)
    {
        if (system->WaitEvent(event, kCaptureWaitMs))
            HandleCaptureEvent(event, joystickMode, capture);
    }

    // The renderer draws into the window, so it goes first. Either may be null if its creation
    // failed.
    if (renderer != nullptr)
        system->DestroyRenderer(renderer);
    if (window != nullptr)
        system->DestroyWindow(window);
    // A cancelled capture leaves both the axis and the prefs untouched.
    if (!capture.stored)
        return false;

    if (!joystickMode)
    {
        *BindingKeyField(*axis, (negative ? 1 : 0) + (alternate ? 2 : 0)) = capture.code;
        // Saves all four keys, not just the changed one, so the prefs hold the axis's complete
        // set. An unbound key is saved as an empty string.
        for (int i = 0; i < 4; ++i)
        {
            int32_t code = *BindingKeyField(*axis, i);
            PlayerPrefs::SetString(BindingPrefKey(kKeyPrefixes[i], *axis), code != 0 ? KeyToString(code) : core::string());
        }
        return true;
    }
    // The alternate flag plays no part here: an axis has one stick, so binding from either of its
    // rows replaces the same pair.
    axis->axis = capture.axis;
    axis->joyNum = capture.joystick;
    PlayerPrefs::SetString(BindingPrefKey(kJoystickNumberPrefix, *axis), IntToString(axis->joyNum));
    PlayerPrefs::SetString(BindingPrefKey(kJoystickAxisPrefix, *axis), IntToString(axis->axis));
    return true;
}

// Overwrites the axes in place with what CaptureInputBinding saved, and skips axes that have no
// rows.
void LoadInputBindingsFromPrefs()
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    for (InputAxis& axis : input->GetAxes())
    {
        if (axis.type == kKeyOrMouseButtonAxis)
        {
            for (int i = 0; i < 4; ++i)
            {
                // A missing pref reads as empty text, and a code of 0 keeps the key the axis
                // already has.
                int32_t code = StringToKey(PlayerPrefs::GetString(BindingPrefKey(kKeyPrefixes[i], axis), core::string()));
                if (code != 0)
                    *BindingKeyField(axis, i) = code;
            }
        }
        else if (axis.type == kJoystickAxis)
        {
            // Number and axis are checked separately, so if one is missing or not numeric, that
            // field keeps its value while the other is still restored.
            core::string number = PlayerPrefs::GetString(BindingPrefKey(kJoystickNumberPrefix, axis), core::string());
            if (IsNumber(number))
                axis.joyNum = ClampToInt32(StringToInt(number.c_str()));
            core::string axisText = PlayerPrefs::GetString(BindingPrefKey(kJoystickAxisPrefix, axis), core::string());
            if (IsNumber(axisText))
                axis.axis = ClampToInt32(StringToInt(axisText.c_str()));
        }
    }
}
