/*
 * Holds the process's single platform input record, which other code reaches and changes through
 * GetPlatformInputState; the touch and acceleration queries ignore it and answer constants.
 */
#include "Runtime/Input/PlatformInputState.h"
#include "Runtime/Input/InputManager.h"

namespace
{
PlatformInputState s_State;
}

PlatformInputState& GetPlatformInputState()
{
    return s_State;
}

void InitPlatformInput()
{
    s_State.mousePosition = Vector2f();
    s_State.mouseDelta = Vector2f();
    s_State.scrollDelta = Vector2f();
}

void ShutdownPlatformInput() {}

void ResetInputAxes()
{
    // Done even without a manager, so motion gathered earlier is not handed over later.
    s_State.mouseDelta = Vector2f();
    if (InputManager* input = GetInputManager())
        input->ResetInputAxes();
}

int32_t GetActiveTouchCount() { return 0; }
bool GetActiveTouch(int32_t, Touch&) { return false; }
bool IsMultiTouchEnabled() { return false; }
bool IsStylusTouchSupported() { return false; }
bool IsTouchPressureSupported() { return false; }
Vector3f GetAcceleration() { return Vector3f(0, 0, 0); }
bool IsMousePresent() { return true; }
