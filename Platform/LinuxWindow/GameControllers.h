#pragma once
// Game controllers: the open controllers by instance id, their buttons and sticks turned into
// the input manager's joystick keys and axes, the any-joystick buttons of one pump, and the
// controller names scripts read. A controller's joystick number is its instance id + 1, so a
// controller plugged in again gets a new number; the numbers are what scripts' key names use.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

struct WindowSystemEvent;

void OnControllerAdded(const WindowSystemEvent& event);
void OnControllerRemoved(const WindowSystemEvent& event);
void OnControllerButton(const WindowSystemEvent& event, bool pressed);
void OnControllerAxis(const WindowSystemEvent& event);
// Sets the any-joystick button keys collected during the pump, then forgets them.
void ApplyAnyJoystickButtons();

// Entry i belongs to joystick i + 1; ids without an open controller give an empty name.
void GetJoystickNames(dynamic_array<core::string>& names);
bool IsJoystickPreconfigured(const core::string& name);
core::string FormatJoystickAxisName(int32_t joystick, int32_t axis);
// The window system's controller numbering to the engine's.
int32_t ControllerButtonToJoystickButton(int32_t button);
int32_t ControllerAxisToJoystickAxis(int32_t axisOrDPadButton);
bool IsDPadButton(int32_t button);
// Drops every open controller without closing it (process exit and tests).
void ForgetGameControllers();
