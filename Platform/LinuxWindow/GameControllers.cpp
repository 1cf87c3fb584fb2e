/*
 * Turns the window system's controller events into joystick keys and axes of the input manager.
 * Adding and removing events maintain a map from instance id to open controller, which the name
 * queries read. Button events set the key of their own joystick at once, but only collect the key
 * shared by all joysticks, which ApplyAnyJoystickButtons sets after the pump. The d-pad arrives as
 * buttons and leaves as two axes.
 */
#include "Platform/LinuxWindow/GameControllers.h"
#include <cstdio>
#include <map>
#include <string>
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

namespace
{
// Created on first use and never deleted, so the map stays usable while static objects are
// destroyed at exit.
std::map<int32_t, WindowSystemController>& Controllers()
{
    static std::map<int32_t, WindowSystemController>* controllers = new std::map<int32_t, WindowSystemController>;
    return *controllers;
}

std::map<std::string, bool>& AnyJoystickButtonStates()
{
    static std::map<std::string, bool>* states = new std::map<std::string, bool>;
    return *states;
}

// Index: the window system's button number.
constexpr int32_t kButtonTable[] = {0, 1, 2, 3, 6, 8, 7, 9, 10, 4, 5};
constexpr int32_t kButtonTableSize = int32_t(sizeof(kButtonTable) / sizeof(kButtonTable[0]));
// Index: the window system's axis number.
constexpr int32_t kAxisTable[] = {0, 1, 3, 4, 2, 5};
constexpr int32_t kAxisTableSize = int32_t(sizeof(kAxisTable) / sizeof(kAxisTable[0]));


InputManager* Input()
{
    return static_cast<InputManager*>(GetInputManagerPtr());
}
}

// Button 5 becomes 8, for example. Numbers outside the table, negative ones included, become 0.
int32_t ControllerButtonToJoystickButton(int32_t button)
{
    return button >= 0 && button < kButtonTableSize ? kButtonTable[button] : 0;
}

// Takes stick axes and d-pad buttons alike, testing for the d-pad first: left and right share axis
// 6, up and down axis 7. Other numbers go through the table, so axis 2 becomes 3, and unknown ones
// become 0.
int32_t ControllerAxisToJoystickAxis(int32_t axisOrDPadButton)
{
    if (axisOrDPadButton == kControllerButtonDPadLeft || axisOrDPadButton == kControllerButtonDPadRight)
        return 6;
    if (axisOrDPadButton == kControllerButtonDPadUp || axisOrDPadButton == kControllerButtonDPadDown)
        return 7;
    return axisOrDPadButton >= 0 && axisOrDPadButton < kAxisTableSize ? kAxisTable[axisOrDPadButton] : 0;
}

bool IsDPadButton(int32_t button)
{
    // Relies on the d-pad constants being consecutive, with up the lowest and right the highest.
    return button >= kControllerButtonDPadUp && button <= kControllerButtonDPadRight;
}

void OnControllerAdded(const WindowSystemEvent& event)
{
    WindowSystem* system = GetWindowSystem();
    if (system == nullptr || !system->IsGameController(event.which))
        return;
    WindowSystemController controller = system->OpenController(event.which);
    if (controller == nullptr)
        return;
    // On this event the number names a device to open, while the other events carry the instance
    // id. The map must be keyed by the latter for removal to find the entry.
    Controllers()[system->GetControllerInstanceId(controller)] = controller;
}

void OnControllerRemoved(const WindowSystemEvent& event)
{
    // Devices that were never opened as controllers have no entry and are ignored.
    auto found = Controllers().find(event.which);
    if (found == Controllers().end())
        return;
    if (WindowSystem* system = GetWindowSystem())
        system->CloseController(found->second);
    Controllers().erase(found);
}

void OnControllerButton(const WindowSystemEvent& event, bool pressed)
{
    InputManager* input = Input();
    if (input == nullptr)
        return;
    int32_t button = event.controllerAxisOrButton;
    int32_t joystick = event.which + 1;
    if (IsDPadButton(button))
    {
        // Up and left give -1, down and right 1. A release gives 0.
        float value = 0.0f;
        if (pressed)
            value = button == kControllerButtonDPadUp || button == kControllerButtonDPadLeft ? -1.0f : 1.0f;
        input->SetJoystickAxis(joystick, ControllerAxisToJoystickAxis(button), value);
        return;
    }
    int32_t engineButton = ControllerButtonToJoystickButton(button);
    char name[100];
    // Instance 0 with button 5 gives "joystick 1 button 8" here and "joystick button 8" below.
    snprintf(name, sizeof(name), "joystick %d button %d", joystick, engineButton);
    // Names of joysticks past the key table give no key; key 0 is never set.
    if (int32_t key = StringToKey(name))
        input->SetKeyState(key, pressed);
    snprintf(name, sizeof(name), "joystick button %d", engineButton);
    // A new entry starts as false, so a lone release is recorded too and lets the key go. Once
    // pressed, the entry stays true for this pump, so one controller's release does not undo
    // another's press.
    bool& state = AnyJoystickButtonStates()[name];
    state = state || pressed;
}

void OnControllerAxis(const WindowSystemEvent& event)
{
    InputManager* input = Input();
    if (input == nullptr)
        return;
    // A full deflection of 32767 gives exactly 1.0, and 16384 about 0.5.
    input->SetJoystickAxis(event.which + 1, ControllerAxisToJoystickAxis(event.controllerAxisOrButton), float(event.controllerAxisValue) / 32767.0f);
}

void ApplyAnyJoystickButtons()
{
    InputManager* input = Input();
    if (input != nullptr)
        for (const auto& entry : AnyJoystickButtonStates())
            if (int32_t key = StringToKey(entry.first.c_str()))
                input->SetKeyState(key, entry.second);
    // Cleared even without an input manager, so that old presses do not carry over into the next
    // pump.
    AnyJoystickButtonStates().clear();
}

void GetJoystickNames(dynamic_array<core::string>& names)
{
    names.clear_dealloc();
    if (Controllers().empty())
        return;
    WindowSystem* system = GetWindowSystem();
    // The map is ordered, so its last key is the highest id. With ids 0 and 2 open the list has
    // three entries, the middle one empty, which keeps position and joystick number in step.
    int32_t highest = Controllers().rbegin()->first;
    for (int32_t id = 0; id <= highest; ++id)
    {
        auto found = Controllers().find(id);
        const char* name = found != Controllers().end() && system != nullptr ? system->GetControllerName(found->second) : nullptr;
        names.push_back(core::string(name != nullptr ? name : ""));
    }
}

bool IsJoystickPreconfigured(const core::string& name)
{
    WindowSystem* system = GetWindowSystem();
    if (system == nullptr)
        return false;
    // Only controllers open now are compared, by exact name.
    for (const auto& entry : Controllers())
    {
        const char* controllerName = system->GetControllerName(entry.second);
        if (controllerName != nullptr && name == controllerName)
            return true;
    }
    return false;
}

core::string FormatJoystickAxisName(int32_t joystick, int32_t axis)
{
    return FormatString("joystick %d axis %d", joystick, axis);
}

void ForgetGameControllers()
{
    Controllers().clear();
    AnyJoystickButtonStates().clear();
}
