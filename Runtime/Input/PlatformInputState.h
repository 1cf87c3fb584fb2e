#pragma once
// The Linux player's input between passes of the main loop: the mouse position, the mouse and
// scroll motion not yet handed to the input manager, the current key modifiers and the times of
// the last left-button press and release. The event pump writes it while it drains the window
// system's queue and hands the accumulators to the input manager at the end of each pump.
// It sits with the input manager rather than in the platform layer because ResetInputAxes, which
// every part of the engine calls when input must start afresh, resets the manager too.
// Threads: main thread only, no lock.
#include <cstdint>
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

struct Touch;

struct PlatformInputState
{
    // Render-resolution pixels, origin bottom-left.
    Vector2f mousePosition;
    // Window pixels since the last hand-over; y grows upwards.
    Vector2f mouseDelta;
    Vector2f scrollDelta;
    // InputEventModifiers of the last key event.
    int32_t modifiers = 0;
    // Where the last mouse or scroll event was built; the next mouse event's delta starts here.
    Vector2f lastEventPosition;
    // Window-system time stamps in milliseconds.
    uint64_t lastLeftPressTime = 0;
    uint64_t lastLeftReleaseTime = 0;
};

PlatformInputState& GetPlatformInputState();

// Zeroes the mouse position, the mouse delta and the scroll delta.
void InitPlatformInput();
// Called when a quit is accepted; nothing to release here.
void ShutdownPlatformInput();
// Empties the pending mouse delta (not the scroll delta or the position), then resets the input
// manager's axes when it exists.
void ResetInputAxes();

// The touch, stylus and acceleration queries: a desktop has no source for them.
int32_t GetActiveTouchCount();
// False; the record is not written.
bool GetActiveTouch(int32_t index, Touch& touch);
bool IsMultiTouchEnabled();
bool IsStylusTouchSupported();
bool IsTouchPressureSupported();
Vector3f GetAcceleration();
bool IsMousePresent();
